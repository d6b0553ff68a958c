// libFuzzer target for velunor-cli's CSV column reader: written back with the column's values as they are, any
// input is its own bytes, however the reads split it; with the values' digits changed, only those bytes change,
// one for one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "csv_input.hpp"
#include "fuzz_check.hpp"
#include "output.hpp"

using namespace velunor;

namespace {

// The input written back, each value of the column with its digits moved on by `shift`.
struct rewriting_sink : cli::csv_sink {
    cli::writer out;
    int shift = 0;
    void pass(std::string_view bytes) override { out.put(bytes); }
    void field(const cli::csv_field& f) override
    {
        fuzz::require(f.at.size() == f.value.size(), "one place in the field's bytes for each character");
        std::string changed = f.value;
        for (char& c : changed)
            if (c >= '0' && c <= '9')
                c = static_cast<char>('0' + (c - '0' + shift) % 10);
        cli::put_csv_field(out, f, changed);
    }
    void no_field(std::uint64_t) override {}
};

// The run's output, or nothing with `ok` false when the reader refused the input.
std::string rewritten(std::string_view text, const cli::csv_column& column, int shift, std::size_t chunk, bool& ok)
{
    rewriting_sink sink;
    sink.shift = shift;
    cli::csv_reader reader(-1, column);
    ok = reader.run_text(text, sink, chunk);
    fuzz::require(ok || !reader.message().empty(), "a refusal says why");
    return std::string(sink.out.text());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const cli::csv_column column{"", 1 + data[0] % 4u};
    const std::size_t chunk = 1 + (data[0] >> 2) % 9u;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    bool ok = false;
    const std::string same = rewritten(text, column, 0, 0, ok);
    if (!ok)
        return 0;
    fuzz::require(same == text, "values written as they are give back every byte");
    bool chunked_ok = false;
    fuzz::require(rewritten(text, column, 0, chunk, chunked_ok) == same && chunked_ok,
                  "reads of any size give the same bytes");
    const std::string shifted = rewritten(text, column, 3, chunk, ok);
    fuzz::require(ok && shifted.size() == text.size(), "values of the same length keep the input's length");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shifted[i] == text[i])
            continue;
        const bool digits = text[i] >= '0' && text[i] <= '9' && shifted[i] >= '0' && shifted[i] <= '9';
        fuzz::require(digits && shifted[i] == static_cast<char>('0' + (text[i] - '0' + 3) % 10),
                      "only the column's digits change, each in its place");
    }
    return 0;
}
