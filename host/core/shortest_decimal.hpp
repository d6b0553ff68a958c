// The shortest decimal text of a double, as the invalid-type reason writes a floating point value.
#pragma once

#include <string>

namespace velunor {

// The shortest decimal text that reads back as exactly `value` (reading rounds to nearest, ties to even);
// among texts of that length the one nearest to `value`, a tie going to the even last digit. Written like
// printf's %f or %e in the "C" locale, whichever is shorter (%f on a tie), with an exponent of at least two
// digits; a %f text that needs more digits than the shortest ones holds the value's exact integer digits.
// "inf", "-inf", "nan" and "-nan" for the values that have no digits. Needs no locale and no allocation but
// the result's.
std::string shortest_decimal(double value);

} // namespace velunor
