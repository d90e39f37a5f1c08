// The arguments of the library functions, evaluated and converted as the
// application converts them. Each helper gives the converted value, or the
// value that ends the call: an abort, an error, or "#VALUE!" when the
// conversion fails; callers return it when its kind is not the one asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "formula/expr.h"
#include "recalc/evaluator.h"

namespace cellvet {

using Args = ExprList;

// Argument `i` as a value; an empty argument (f(1,,2)) is Blank.
EvalValue value_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet);
// Argument `i` as a Number, Text or Bool; `fallback` when there is no argument `i`.
EvalValue number_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, double fallback = 0);
EvalValue text_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet);
// The functions that came from the Analysis ToolPak add-in (EDATE, WEEKNUM,
// YEARFRAC, GCD, MROUND, ...) take no truth values: TRUE is "#VALUE!" there,
// as a cell or written in the call. Otherwise as number_argument.
EvalValue toolpak_number_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, double fallback = 0);
EvalValue bool_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, bool fallback = false);
// Arguments 0 .. count - 1 as numbers, into `out`; the first that is no
// number ends the reading with `stop` holding the value to return.
bool read_numbers(EvalContext& ctx, const Args& args, size_t sheet, size_t count, double* out, EvalValue& stop);

// Charges `bytes` of text scanned to the run's work budget (one unit per
// sixteen bytes, as for formula text), so a long text cannot make every call
// cost unbounded time. False once the budget is spent.
bool charge_text(EvalContext& ctx, size_t bytes);

// Calls `visit` with every value an argument stands for: each cell of a
// reference (range, cell, name or table reference), in rows then columns,
// empty ones too when `with_blanks`, with `from_reference` true; or the one
// value written into the list. `visit` returns false to stop early. Gives
// Blank when every value was visited, else the abort that ended the walk.
using ValueVisitor = std::function<bool(const EvalValue& value, bool from_reference)>;
EvalValue visit_values(EvalContext& ctx, const Expr& arg, size_t sheet, bool with_blanks, const ValueVisitor& visit);

// Range helpers shared with the aggregates. The cells of a range; the sheet a range reads
// (SIZE_MAX for an unknown sheet or a range over the cap); why it refused;
// and a whole-column range cut to the rows its sheet uses.
uint64_t range_cells(const Expr::Range& range);
size_t range_sheet(const EvalContext& ctx, const Expr::Range& range, size_t sheet);
EvalValue range_problem(const EvalContext& ctx, const Expr::Range& range);
Expr::Range used_rows(const EvalContext& ctx, const Expr::Range& range, size_t sheet);

}  // namespace cellvet
