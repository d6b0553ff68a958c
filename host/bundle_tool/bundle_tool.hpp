// The build step's pieces: staging the page with its contact handle, bundle keys, and the generated table.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::tools {

// The text as it may stand in HTML markup: &, <, > and " replaced by their character references.
std::string escape_html(std::string_view text);

// The entry document with the handle written, escaped, directly after the contact line's label;
// the document unchanged for an empty handle; nothing when a handle is given but the label is missing.
std::optional<std::string> with_contact_handle(std::string_view document, std::string_view handle);

// "/" and the path relative to the page directory, its segments joined by "/", in UTF-8.
std::string bundle_key(const std::filesystem::path& relative);

struct page_file {
    std::string key;
    std::vector<unsigned char> stream; // the file's bytes as one Brotli stream
    std::size_t size = 0;              // the file's own size, for the generated source's comments
};

// The file's bytes as one Brotli stream; nothing when the encoder fails.
std::optional<std::vector<unsigned char>> compress(std::string_view bytes);

// The C++ source of the read-only table, `velunor::FUNCTION()` returning it; `files` sorted by key.
std::string bundle_source(std::span<const page_file> files, std::string_view function);

} // namespace velunor::tools
