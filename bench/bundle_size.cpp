// Prints the compressed size of each page bundle stream and their sum, in bytes.
#include "bundle.hpp"

#include <cstdio>

int main()
{
    std::size_t total = 0;
    for (const auto& entry : velunor::page_bundle()) {
        std::printf("%-24.*s %8zu bytes compressed\n", static_cast<int>(entry.key.size()), entry.key.data(),
                    entry.stream.size());
        total += entry.stream.size();
    }
    std::printf("%-24s %8zu bytes compressed\n", "bundle", total);
}
