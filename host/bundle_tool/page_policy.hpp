// The Content-Security-Policy of the page's origin, made from the entry document: its inline code by hash.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::tools {

// SHA-256 of the bytes.
std::array<unsigned char, 32> sha256(std::string_view bytes);

// Standard base64 with padding.
std::string base64(const unsigned char* bytes, std::size_t size);

// What a document runs or styles from its own markup, each text as the browser hashes it: line breaks
// normalized to LF, attribute values with their character references decoded.
struct inline_code {
    std::vector<std::string> scripts;          // <script> bodies of elements without src
    std::vector<std::string> handlers;         // on* attribute values
    std::vector<std::string> styles;           // <style> bodies
    std::vector<std::string> style_attributes; // style attribute values
};

// The document's inline code; nothing with a reason when an attribute that would be hashed holds a character
// reference this reader does not decode (the hash would not be the browser's).
struct inline_code_result {
    std::optional<inline_code> code;
    std::string error;
};
inline_code_result find_inline_code(std::string_view document);

// The policy for every response of the origin: only the origin itself, scripts and styles of the document's
// markup allowed by their hashes, and nothing of any other origin for any kind of request.
std::string content_security_policy(const inline_code& code);

} // namespace velunor::tools
