// Days between 1970-01-01 and a proleptic Gregorian date, the one calendar
// step both the reader (ISO dates in cells) and the evaluator (date serials)
// need.
#pragma once

#include <cstdint>

namespace cellvet {

// H. Hinnant's days_from_civil: exact for any year, no tables.
inline int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace cellvet
