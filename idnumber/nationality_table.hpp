// The shape of the generated nationality table (nationality_table.cpp): ISO 3166-1 codes and names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velunor::idnumber::table {

struct nationality {
    std::uint16_t numeric; // ISO 3166-1 numeric (GB/T 2659 uses the same numbers)
    char alpha_3[4];       // three capitals and a terminating zero
    const char* english;
    const char* chinese;
};

// Rising by numeric code.
extern const nationality nationalities[];
extern const std::size_t nationality_count;

} // namespace velunor::idnumber::table
