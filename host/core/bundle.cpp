// The asset bundle's lookup: binary search over the sorted table and a streaming Brotli decode.
#include "bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace velunor {

namespace {

struct decoder_deleter {
    void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
using decoder = std::unique_ptr<BrotliDecoderState, decoder_deleter>;

} // namespace

std::optional<std::string> decompress(std::span<const unsigned char> stream)
{
    const decoder state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state)
        return std::nullopt;

    // Room for as many bytes as the stream has to begin with; the decoder's own window is drained into it,
    // so the decoder never stops for want of output space and nothing is written twice.
    std::string buffer;
    buffer.reserve(stream.size());
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    for (;;) {
        std::size_t available_out = 0;
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
        while (BrotliDecoderHasMoreOutput(state.get())) {
            std::size_t size = 0;
            const std::uint8_t* bytes = BrotliDecoderTakeOutput(state.get(), &size);
            buffer.append(reinterpret_cast<const char*>(bytes), size);
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            continue;
        // Anything but a stream that ends exactly where its bytes end is not a whole, valid stream:
        // an error, a cut-off stream (needs more input) or bytes after the end.
        if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
            return std::nullopt;
        return buffer;
    }
}

std::optional<std::string> lookup(bundle files, std::string_view key)
{
    const auto entry = std::lower_bound(files.begin(), files.end(), key,
                                        [](const bundle_entry& e, std::string_view k) { return e.key < k; });
    if (entry == files.end() || entry->key != key)
        return std::nullopt;
    return decompress(entry->stream);
}

} // namespace velunor
