// The fuzz targets' one assertion: a broken property stops the run with a line saying which.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velunor::fuzz {

inline void require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

} // namespace velunor::fuzz
