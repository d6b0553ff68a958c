// The masker per number on one core: valid numbers of the default keep, a near miss, and unmasking; and the
// making of a masker, its time and the heap it keeps.
#include <malloc.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "make.hpp"
#include "mask.hpp"

using namespace velunor::idnumber;

namespace {

// Plans 4096 numbers from a fixed seed, so that each run times the same input. `invalid` names the
// fault the numbers are to have; left empty, the numbers are valid ones.
std::vector<std::string> numbers(std::optional<std::string> invalid = {})
{
    make_request request;
    request.count = 4096;
    request.seed = 2027;
    request.invalid = invalid;
    const auto plan = plan_make(request, {2024, 12, 31}, registry::instance());
    std::vector<std::string> out;
    for (std::uint64_t i = 0; i < request.count; ++i)
        out.emplace_back(plan.value().number(i).text());
    return out;
}

masker made_masker()
{
    // The key is a fixed pattern, byte i holding i * 7 cut to 8 bits, so pseudonyms repeat from
    // run to run.
    mask_key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7);
    mask_options options;
    options.as_of = {2027, 1, 3};
    return masker::create(key, options, registry::instance()).value();
}

// Times one call per iteration, walking `input` in a circle: the index is taken modulo its size,
// so `input` must not be empty. The masker is made before the timed loop and is not part of the
// figure.
void run(benchmark::State& state, const std::vector<std::string>& input, bool forward)
{
    const masker m = made_masker();
    char out[64];
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& n = input[i++ % input.size()];
        benchmark::DoNotOptimize(forward ? m.mask_to(n, out) : m.unmask_to(n, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void mask_valid(benchmark::State& state)
{
    run(state, numbers(), true);
}
void unmask_valid(benchmark::State& state)
{
    // Static, so the numbers are masked once however often the benchmark library calls this
    // function while it settles on an iteration count.
    static const std::vector<std::string> masked = [] {
        const masker m = made_masker();
        std::vector<std::string> out;
        std::string one;
        for (const std::string& n : numbers()) {
            m.mask(n, one);
            out.push_back(one);
        }
        return out;
    }();
    run(state, masked, false);
}
void mask_near_miss_check(benchmark::State& state)
{
    run(state, numbers("check"), true);
}
void mask_near_miss_region(benchmark::State& state)
{
    run(state, numbers("region"), true);
}

} // namespace

BENCHMARK(mask_valid);
BENCHMARK(unmask_valid);
BENCHMARK(mask_near_miss_check);
BENCHMARK(mask_near_miss_region);
// A masker made under the keep (empty: each kind's default); "heap_MB" is what the masker keeps of the heap.
void make(benchmark::State& state, const char* keep)
{
    mask_options options;
    options.as_of = {2027, 1, 3};
    // Lets region,date,sex through: without it, that keep is refused because its classes hold only
    // 500 numbers.
    options.allow_small_domain = true;
    if (*keep != '\0')
        options.keep = parse_keep(keep).value();
    double kept = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto m = masker::create(mask_key{}, options, registry::instance());
        // Read while m is still alive. m is destroyed at the end of each iteration, so the counter
        // shows the last masker alone and not a running sum, in units of 1e6 bytes.
        kept = static_cast<double>(mallinfo2().uordblks - before) / 1e6;
        benchmark::DoNotOptimize(m);
    }
    state.counters["heap_MB"] = kept;
}
BENCHMARK_CAPTURE(make, default_keep, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make, region_date_sex, "region,date,sex")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
