// The groups of the function library, each in its own file; functions.cpp
// looks a name up and hands the call to its group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/expr.h"
#include "recalc/evaluator.h"

namespace cellvet {

enum class Fn : uint8_t {
    Sum, Average, Min, Max, Count, CountA,
    If, IfError, And, Or, Not,
    Abs, Int, Sqrt, Exp, Ln, Log10, Sin, Cos, Tan,
    Len, Upper, Lower, Trim, Value,
    Mod, Power, Log, Round, RoundUp, RoundDown,
    Left, Right, Mid, Text, Concat, Concatenate,
    IsBlank, IsNumber, IsText, IsError, IsNa,
    True, False, Pi,
};

using Args = std::vector<Expr>;

// SUM, AVERAGE, MIN, MAX, COUNT, COUNTA, AND, OR.
EvalValue aggregate_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet);
// ABS ... TAN and MOD ... ROUNDDOWN.
EvalValue math_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet);
// LEN ... VALUE, LEFT, RIGHT, MID, TEXT, CONCAT, CONCATENATE.
EvalValue text_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet);

}  // namespace cellvet
