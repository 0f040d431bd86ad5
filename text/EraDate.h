#pragma once

#include <ctime>
#include <string>

namespace sonorite {

// The local date in the Japanese imperial era, e.g. 令和8年12月15日. An era's first year reads 1.
// Falls back to the Gregorian year where the era calendar is unavailable.
std::u16string FormatEraDate(std::time_t when);

} // namespace sonorite
