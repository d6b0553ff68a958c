// The shortest decimal text against this toolchain's std::to_chars, for the Windows build: run under Wine, it
// prints the values that differ and exits 1 if any does.
#include "shortest_decimal.hpp"
#include "shortest_decimal_corpus.hpp"

#include <cstdint>
#include <cstdio>

int main()
{
    std::uint64_t checked = 0, differing = 0;
    velunor::decimal_corpus::for_each_value(1'000'000, [&](double value) {
        ++checked;
        const std::string text = velunor::shortest_decimal(value);
        const std::string expected = velunor::decimal_corpus::reference_text(value);
        if (text != expected && ++differing <= 20)
            std::printf("%a: %s where to_chars writes %s\n", value, text.c_str(), expected.c_str());
    });
    std::printf("shortest decimal text against std::to_chars: %llu values, %llu differ\n",
                static_cast<unsigned long long>(checked), static_cast<unsigned long long>(differing));
    return differing == 0 && checked > 1'000'000 ? 0 : 1;
}
