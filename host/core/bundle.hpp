// The asset bundle: the page files, compiled in as Brotli streams and looked up by key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velunor {

// One page file: its key ("/" and its path under the page directory) and its Brotli stream.
struct bundle_entry {
    std::string_view key;
    std::span<const unsigned char> stream;
};

// A read-only table of entries, sorted by key in byte order.
using bundle = std::span<const bundle_entry>;

// The page's own bundle, generated from the page directory at build time.
bundle page_bundle() noexcept;

// Decodes one Brotli stream into a buffer of its own; nothing when the stream is not whole and valid.
std::optional<std::string> decompress(std::span<const unsigned char> stream);

// The decompressed bytes of the entry under `key`, compared byte for byte; nothing when the key is
// absent or its stream does not decode.
std::optional<std::string> lookup(bundle files, std::string_view key);

} // namespace velunor
