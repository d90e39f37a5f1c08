// The numbers a statistical or financial function reads from its arguments,
// as the application reads them: references give their numbers, values
// written into the list are converted, and the first error is the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/expr.h"
#include "recalc/evaluator.h"

namespace cellvet {

// What a reference's texts and truth values count as.
enum class ListRule : uint8_t {
    NumbersOnly,  // passed over, as SUM and AVERAGE pass them over
    TextAsZero,   // AVERAGEA and its kin: a text counts 0, a truth value 1 or 0
    // MODE is stricter than the rest where values are written into the list:
    // any text there, and an empty cell named alone, is "#VALUE!"; MODE.SNGL
    // passes over the texts written there instead.
    NoWrittenText,
    WrittenTextSkipped,
};

// Appends the numbers of args[first, end) to `out`. A value written into the
// list (not read from a cell) is converted: a truth value is 1 or 0, a text
// that reads as a number is that number, any other text is "#VALUE!".
// Gives Blank when every argument was read, else the error or abort that
// ends the call.
EvalValue collect_numbers(EvalContext& ctx, const ExprList& args, size_t first, size_t end, size_t sheet,
                          ListRule rule, std::vector<double>& out);

// Every position of one argument, empty cells included, in rows then
// columns: the functions that pair two lists position by position. An
// error that is the argument itself, not a cell's, ends the call.
EvalValue collect_positions(EvalContext& ctx, const Expr& arg, size_t sheet, std::vector<EvalValue>& out);

}  // namespace cellvet
