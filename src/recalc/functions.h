// The function library of the evaluator: functions with fixed rules;
// every other name is outside the recalc subset.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "formula/expr.h"
#include "recalc/evaluator.h"

namespace cellvet {

inline constexpr uint64_t kRangeCellCap = 100000;

// Evaluates a call; `args` are the unevaluated argument trees, evaluated
// left to right on demand in the context of `sheet`.
EvalValue call_function(EvalContext& ctx, std::string_view name, const ExprList& args, size_t sheet);

// The name without the prefixes the application writes before newer
// functions in the file: _xlfn.CONCAT is CONCAT, _xlfn._xlws.SORT is SORT.
std::string_view bare_function_name(std::string_view name);

}  // namespace cellvet
