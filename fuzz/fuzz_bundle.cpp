// Fuzz target for the bundle lookup over corrupted copies of the real page streams.
//
// Input: one byte choosing the entry (low bits) and whether to cut the stream short (top bit), two bytes
// giving the cut's position when it is cut, then edits of three bytes each: a position (two bytes) and a
// value xored into the stream there. An input without cut or edits is the real stream unchanged.
#include "bundle.hpp"
#include "fuzz_check.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using velunor::fuzz::require;

namespace {

// What Brotli's own streaming decoder makes of a stream: its output when the stream is whole and valid,
// and whether bytes follow the stream's end.
struct reference {
    std::optional<std::string> output;
    bool trailing_bytes = false;
};

reference reference_decode(const std::vector<unsigned char>& stream)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string output;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::array<std::uint8_t, 65536> chunk;
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        output.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return {};
    return {std::move(output), available_in != 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const velunor::bundle files = velunor::page_bundle();
    if (size == 0 || files.empty())
        return 0;
    const velunor::bundle_entry& real = files[(data[0] & 0x7f) % files.size()];
    std::vector<unsigned char> stream(real.stream.begin(), real.stream.end());
    std::size_t at = 1;
    if ((data[0] & 0x80) && size >= 3) {
        stream.resize((data[1] | data[2] << 8) % (stream.size() + 1));
        at = 3;
    }
    for (; at + 3 <= size && !stream.empty(); at += 3)
        stream[(data[at] | data[at + 1] << 8) % stream.size()] ^= data[at + 2];

    const velunor::bundle_entry corrupted[] = {{real.key, stream}};
    const auto found = velunor::lookup(corrupted, real.key);
    const auto expected = reference_decode(stream);
    if (std::equal(stream.begin(), stream.end(), real.stream.begin(), real.stream.end()))
        require(found.has_value(), "the real stream gives its file");
    if (!expected.output)
        require(!found, "a stream Brotli rejects gives nothing");
    else if (!expected.trailing_bytes)
        require(found == expected.output, "a valid stream gives Brotli's output");
    else // bytes after a complete stream are the lookup's to judge, but never other output
        require(!found || found == expected.output, "a stream with trailing bytes gives nothing or its output");
    return 0;
}
