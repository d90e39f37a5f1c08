// The number formats TEXT understands: digits with an optional fraction,
// each optionally ending in "%".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "recalc/evaluator.h"

namespace cellvet {

// The text of x in a format of an integer part "0", "#", "#,##0" or "#,###"
// ("#" shows no zero before the point), optionally "." and up to 30 "0"s,
// optionally "%" (scales by 100 and appends "%"); the empty format gives
// only the sign ("-" for a negative number, else ""). An infinite or NaN
// number gives "#NUM!". nullopt for any other format.
std::optional<EvalValue> format_number(double x, std::string_view format);

// x with `places` (0 or more) fraction digits as the application shows it,
// rounded half away from zero after cutting to 15 significant digits, with
// thousands separators when `grouped`; "-" only before a non-zero result.
std::string decimal_text(double x, int places, bool grouped);

}  // namespace cellvet
