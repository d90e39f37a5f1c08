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

}  // namespace cellvet
