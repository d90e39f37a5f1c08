// Parsers for the small value texts found in package parts: decimal floats
// and "A1:B2" range texts (unsigned indexes: util/integer_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/model.h"
#include "util/integer_text.h"

namespace cellvet {

// A decimal floating-point number: optional sign, digits with an optional
// fraction and exponent, or the words inf, infinity and nan in any letter case.
// No surrounding white space is accepted.
std::optional<double> parse_decimal_float(std::string_view text);

// "A1:B2" (anything after a second ':' ignored) or a single cell "A1",
// normalized; nullopt when a side is not a cell reference.
std::optional<CellRange> parse_range_text(std::string_view text);

}  // namespace cellvet
