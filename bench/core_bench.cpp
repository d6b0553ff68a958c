// Micro-benchmarks of the core: bundle lookup against a bare Brotli decode, the command handler, serve().
#include "bundle.hpp"
#include "greet.hpp"
#include "serving.hpp"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::string_view region_table = "/assets/citys.js";

// The still compressed bytes of the region table, for the bare decode. A bundle without that entry
// throws instead of letting an empty input be timed.
std::span<const unsigned char> region_table_stream()
{
    const auto files = velunor::page_bundle();
    const auto entry = std::find_if(files.begin(), files.end(), [](const auto& e) { return e.key == region_table; });
    if (entry == files.end())
        throw std::runtime_error("the page bundle has no region table");
    return entry->stream;
}

// Times the whole way from key to result, with the call that fetches the bundle inside the loop.
void region_table_lookup(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(velunor::lookup(velunor::page_bundle(), region_table));
}
BENCHMARK(region_table_lookup);

// The floor for the lookup: one Brotli call into a fresh buffer already of the decoded size.
void region_table_bare_decode(benchmark::State& state)
{
    const auto stream = region_table_stream();
    // The decoded size comes from one lookup before the loop, so that lookup is not part of the
    // measured time.
    const std::size_t decoded_size = velunor::lookup(velunor::page_bundle(), region_table).value().size();
    for (auto _ : state) {
        // The buffer is left uninitialised, since filling it with zeros would add work that is not
        // decoding.
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(decoded_size);
        // Brotli reads the capacity from this variable and writes the decoded length back, so it
        // is set anew on each pass.
        std::size_t size = decoded_size;
        if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, buffer.get()) != BROTLI_DECODER_RESULT_SUCCESS)
            state.SkipWithError("the region table stream does not decode");
        benchmark::DoNotOptimize(buffer.get());
    }
}
BENCHMARK(region_table_bare_decode);

void command_greet(benchmark::State& state)
{
    // The arguments are built once outside the loop, so only the handler is timed.
    const nlohmann::json args = {{"name", "Velunor"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(velunor::handle_greet("greet", args));
}
BENCHMARK(command_greet);

void command_greet_bad_name(benchmark::State& state)
{
    // A number where command_greet passes a string.
    const nlohmann::json args = {{"name", 5}};
    for (auto _ : state)
        benchmark::DoNotOptimize(velunor::handle_greet("greet", args));
}
BENCHMARK(command_greet_bad_name);

void command_unknown(benchmark::State& state)
{
    const nlohmann::json args = nlohmann::json::object();
    // The command differs from "greet" in its capital letter alone, and the arguments are an empty
    // object.
    for (auto _ : state)
        benchmark::DoNotOptimize(velunor::handle_greet("Greet", args));
}
BENCHMARK(command_unknown);

void serve_root(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(velunor::serve(velunor::page_bundle(), "/"));
}
BENCHMARK(serve_root);

} // namespace

BENCHMARK_MAIN();
