// How a request target becomes a bundle key, and which content type and headers each key is served with.
#include "serving.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace velunor {

namespace {

constexpr std::string_view entry_document = "/index.html";

int hex_value(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path with every "%XX" turned into its byte; nothing for a "%" without two hex digits after it.
std::optional<std::string> percent_decode(std::string_view path)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        if (i + 2 >= path.size())
            return std::nullopt;
        const int high = hex_value(path[i + 1]);
        const int low = hex_value(path[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// The path, which starts with "/", with its "." and ".." segments resolved as a URL's path is; ".." at the
// root stays at the root, and a path ending in a dot segment names a directory.
std::string without_dot_segments(std::string_view path)
{
    std::vector<std::string_view> segments;
    for (std::size_t start = 1;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        if (end == path.size()) {
            if (segment == "." || segment == "..")
                segments.push_back({}); // the trailing "/"
            break;
        }
        start = end + 1;
    }
    std::string resolved;
    for (const auto segment : segments) {
        resolved += '/';
        resolved += segment;
    }
    return resolved;
}

// The bundle key a request target names; empty when it names none (a malformed escape).
std::string key_of(std::string_view target)
{
    target = target.substr(0, target.find_first_of("?#"));
    auto path = percent_decode(target);
    if (!path)
        return {};
    if (path->empty() || path->front() != '/')
        path->insert(0, 1, '/');
    std::string key = without_dot_segments(*path);
    // A directory is served by its own "index.html", the root by the entry document.
    if (key.back() == '/')
        key += "index.html";
    return key;
}

char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != b[i])
            return false;
    return true;
}

} // namespace

std::string_view content_type_of(std::string_view key) noexcept
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> types{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
    }};
    const std::string_view name = key.substr(key.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return "application/octet-stream";
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, type] : types)
        if (equals_ignoring_case(extension, known))
            return type;
    return "application/octet-stream";
}

std::array<header, 2> response::headers() const noexcept
{
    return {{{"Content-Type", content_type}, {"Content-Security-Policy", content_security_policy()}}};
}

bool has_entry(bundle files, std::string_view target)
{
    const std::string key = key_of(target);
    const auto found = std::lower_bound(files.begin(), files.end(), key,
                                        [](const bundle_entry& entry, std::string_view k) { return entry.key < k; });
    return !key.empty() && found != files.end() && found->key == key;
}

std::optional<response> serve(bundle files, std::string_view target)
{
    const std::string key = key_of(target);
    if (!key.empty()) {
        if (auto body = lookup(files, key))
            return response{std::move(*body), content_type_of(key)};
    }
    if (auto body = lookup(files, entry_document))
        return response{std::move(*body), content_type_of(entry_document)};
    return std::nullopt;
}

} // namespace velunor
