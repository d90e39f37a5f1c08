// The digit formats of TEXT: digits with an optional fraction, optionally
// ending in "%" (format_sections.h reads whole formats).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "recalc/evaluator.h"

namespace cellvet {

// The text of x in a digit format: an integer part of "0"s (digits always
// shown), "#"s (shown when they count) and "," (thousands separators),
// optionally "." with "0"s then "#"s (up to 30), optionally "%" (scales by
// 100 and appends "%"); the empty format gives only the sign ("-" for a
// negative number, else ""). An infinite or NaN number gives "#NUM!".
// nullopt for any other format.
std::optional<EvalValue> format_number(double x, std::string_view format);

// x with `places` (0 or more) fraction digits as the application shows it,
// rounded half away from zero after cutting to 15 significant digits, with
// thousands separators when `grouped`; "-" only before a non-zero result.
std::string decimal_text(double x, int places, bool grouped);

}  // namespace cellvet
