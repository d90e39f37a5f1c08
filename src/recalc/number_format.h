// The five number formats TEXT understands, each optionally ending in "%".
#pragma once

#include <optional>
#include <string_view>

#include "recalc/evaluator.h"

namespace cellvet {

// The text of x in "0", "0.0", "0.00", "#,##0" or "#,##0.00"; a trailing "%"
// scales by 100 and appends "%"; the empty format gives only the sign ("-"
// for a negative number, else ""). An infinite or NaN number gives "#NUM!".
// nullopt for any other format.
std::optional<EvalValue> format_number(double x, std::string_view format);

}  // namespace cellvet
