// Parsers for the small value texts found in package parts: dates and
// "A1:B2" range texts (decimal floats: util/float_text.h; unsigned indexes:
// util/integer_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/model.h"
#include "util/float_text.h"
#include "util/integer_text.h"

namespace cellvet {

// How a workbook counts dates: from 1900 with the phantom 29 February 1900
// of old spreadsheet programs (the usual), from 1900 without it
// (workbookPr dateCompatibility="0"), or from 1 January 1904 (date1904).
enum class DateSystem : uint8_t { From1900, From1900Plain, From1904 };

// The date serial number of an ISO 8601 date ("2024-02-29"), date-time
// ("2024-02-29T13:45:30.5", a trailing "Z" or offset ignored) or time
// ("13:45:30", a fraction of a day).
std::optional<double> parse_iso8601_serial(std::string_view text, DateSystem system);

// "A1:B2" (anything after a second ':' ignored) or a single cell "A1",
// normalized; nullopt when a side is not a cell reference.
std::optional<CellRange> parse_range_text(std::string_view text);

}  // namespace cellvet
