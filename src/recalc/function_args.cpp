/*
 * Evaluates library-function arguments and converts them to the kind a function asks for, or walks
 * every value an argument stands for. value_argument evaluates one argument, and the number, text
 * and bool helpers build on it, passing aborts through unconverted. visit_values resolves ranges,
 * table references, LET bindings, names and reference-giving calls to one range. That range goes
 * through visit_range: whole columns are cut by used_rows, the sheet is checked by range_sheet and
 * explained by range_problem, and the cells are read one budget unit per position.
 */
#include "recalc/function_args.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/functions.h"
#include "recalc/reference_args.h"

namespace cellvet {

EvalValue value_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet) {
    // The Missing check comes before evaluation, so an empty slot such as the middle of f(1,,2) is
    // Blank. The function indexes args[i] unchecked, so `i` must be below args.size().
    if (args[i].is<Expr::Missing>()) return EvalValue::blank();
    return evaluate(ctx, args[i], sheet);
}

namespace {

// The value as a number, or unsupported for a date only a day-first locale
// reads (see day_first_date_problem).
[[gnu::noinline]] void coerce_argument_to_number(EvalValue& value) {
    if (EvalValue problem = day_first_date_problem(value); problem.is_abort()) {
        value = std::move(problem);
        return;
    }
    coerce_to_number(value);
}

}  // namespace

EvalValue number_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, double fallback) {
    // Only an argument past the end takes `fallback`; an empty one inside the list is Blank and is
    // coerced like any other value.
    if (i >= args.size()) return EvalValue::make_number(fallback);
    EvalValue value = value_argument(ctx, args, i, sheet);
    if (!value.is_abort()) coerce_argument_to_number(value);
    return value;
}

EvalValue toolpak_number_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, double fallback) {
    if (i >= args.size()) return EvalValue::make_number(fallback);
    EvalValue value = value_argument(ctx, args, i, sheet);
    // Tested before coercion, which would turn TRUE into 1, so a TRUE from a cell and one written
    // in the call both fail.
    if (value.kind == EvalValue::Kind::Bool) return EvalValue::make_error("#VALUE!");
    if (!value.is_abort()) coerce_argument_to_number(value);
    return value;
}

EvalValue text_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet) {
    EvalValue value = value_argument(ctx, args, i, sheet);
    // An error is handed back as it is, never turned into its text.
    if (value.is_abort() || value.kind == EvalValue::Kind::Error) return value;
    coerce_to_text(value);
    return value;
}

EvalValue bool_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, bool fallback) {
    if (i >= args.size()) return EvalValue::make_bool(fallback);
    EvalValue value = value_argument(ctx, args, i, sheet);
    if (!value.is_abort()) coerce_to_bool(value);
    return value;
}

bool read_numbers(EvalContext& ctx, const Args& args, size_t sheet, size_t count, double* out, EvalValue& stop) {
    for (size_t i = 0; i < count; ++i) {
        stop = number_argument(ctx, args, i, sheet);
        // Entries of `out` before `i` are filled; later ones are left untouched.
        if (stop.kind != EvalValue::Kind::Number) return false;
        out[i] = stop.number;
    }
    return true;
}

// 100 bytes cost 100 / 16 + 1 = 7 units; even 0 bytes costs 1.
bool charge_text(EvalContext& ctx, size_t bytes) { return ctx.budget.spend(bytes / 16 + 1); }

uint64_t range_cells(const Expr::Range& range) {
    // Multiplied in 64 bits so a huge area cannot wrap: B2:C4 gives 3 * 2 = 6.
    return uint64_t(range.row2 - range.row1 + 1) * uint64_t(range.col2 - range.col1 + 1);
}

// The sheet a range reads; SIZE_MAX for an unknown sheet or a range over the cap.
[[gnu::noinline]] size_t range_sheet(const EvalContext& ctx, const Expr::Range& range, size_t sheet) {
    // The cap is tested before the sheet, so an over-cap range on an unknown sheet also gives
    // SIZE_MAX.
    if (range_cells(range) > kRangeCellCap) return SIZE_MAX;
    if (!range.sheet) return sheet;
    return sheet_of_ref(ctx, *range.sheet);
}

// Why range_sheet refused: "#REF!" for an unknown sheet, Unsupported for a
// range over the cap (the sheet is looked up first).
[[gnu::noinline]] EvalValue range_problem(const EvalContext& ctx, const Expr::Range& range) {
    if (range.sheet && sheet_of_ref(ctx, *range.sheet) == SIZE_MAX) return EvalValue::make_error("#REF!");
    return EvalValue::unsupported(fmt::format("range {}:{} has {} cells, over the {} cap",
                                              a1_text({range.row1, range.col1}), a1_text({range.row2, range.col2}),
                                              range_cells(range), kRangeCellCap));
}

// Whole columns read only the rows the sheet uses, so A:A costs what its
// stored cells cost, not a million positions.
[[gnu::noinline]] Expr::Range used_rows(const EvalContext& ctx, const Expr::Range& range, size_t sheet) {
    const Workbook& workbook = ctx.workbook;
    Expr::Range used = range;
    // Marked as plain cells, so the cut range is not cut again.
    used.span = Expr::Span::Cells;
    size_t target = range.sheet ? sheet_of_ref(ctx, *range.sheet) : sheet;
    // An unknown sheet leaves the range uncut for range_sheet to refuse.
    if (target >= workbook.sheets.size()) return used;
    const CellMap& cells = workbook.sheets[target].cells;
    // The map's last key holds the highest used row. With cells down to row 40, A:A ends at row
    // 40; an empty sheet leaves one row. The max keeps row2 at or after row1.
    used.row2 = cells.empty() ? used.row1 : std::max(used.row1, std::prev(cells.end())->first.row);
    return used;
}


namespace {

// The cells of a resolved range on `sheet`, stored ones computed, empty ones
// given as Blank when asked for.
[[gnu::noinline]] EvalValue visit_range_cells(EvalContext& ctx, const Expr::Range& range, size_t sheet,
                                              bool with_blanks, const ValueVisitor& visit) {
    const CellMap& cells = ctx.workbook.sheets[sheet].cells;
    const EvalValue blank = EvalValue::blank();
    for (uint32_t row = range.row1; row <= range.row2; ++row) {
        // Blanks are made for the gaps between stored cells. For columns 0..3 with one stored cell
        // in column 2, columns 0 and 1 are visited as blanks, then the cell, then column 3 in the
        // loop after.
        uint32_t next_col = range.col1;  // the first column not yet visited
        for (auto it = cells.lower_bound({row, range.col1});
             it != cells.end() && it->first.row == row && it->first.col <= range.col2; ++it) {
            for (; with_blanks && next_col < it->first.col; ++next_col) {
                // Every position costs one unit, stored or blank.
                if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
                // A visitor that stops ends the walk with Blank, as a finished walk does.
                if (!visit(blank, true)) return blank;
            }
            next_col = it->first.col + 1;
            if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
            // Only an abort ends the walk; an error value is handed to the visitor.
            EvalValue value = evaluate_cell(ctx, sheet, row, it->first.col);
            if (value.is_abort()) return value;
            if (!visit(value, true)) return blank;
        }
        for (; with_blanks && next_col <= range.col2; ++next_col) {
            if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
            if (!visit(blank, true)) return blank;
        }
    }
    return blank;
}

[[gnu::noinline]] EvalValue visit_range(EvalContext& ctx, Expr::Range range, size_t sheet, bool with_blanks,
                                        const ValueVisitor& visit) {
    // External sheets are refused before any sheet lookup.
    if (range.sheet && is_external_sheet(*range.sheet)) return external_reference();
    // Cut before the cap test, so A:A passes when its sheet uses few rows.
    if (range.span == Expr::Span::Columns) range = used_rows(ctx, range, sheet);
    size_t target = range_sheet(ctx, range, sheet);
    if (target == SIZE_MAX) return range_problem(ctx, range);
    return visit_range_cells(ctx, range, target, with_blanks, visit);
}

}  // namespace

EvalValue visit_values(EvalContext& ctx, const Expr& arg, size_t sheet, bool with_blanks, const ValueVisitor& visit) {
    if (auto range = arg.get<Expr::Range>()) return visit_range(ctx, *range, sheet, with_blanks, visit);
    if (auto ref = arg.get<Expr::StructRef>()) {
        std::optional<Expr::Range> resolved = struct_ref_range(ctx, *ref, sheet);
        if (!resolved) return EvalValue::make_error("#REF!");
        return visit_range(ctx, *resolved, sheet, with_blanks, visit);
    }
    if (const LetBinding* bound = find_let_binding(ctx, arg)) {
        // A binding with no reference, like a name that is no reference, falls through to plain
        // evaluation below.
        if (bound->reference) return visit_values(ctx, Expr(ctx.scratch, *bound->reference), sheet, with_blanks, visit);
    } else if (auto name = arg.get<Expr::Name>()) {
        if (std::shared_ptr<const ParsedFormula> target = name_as_reference(ctx, *name, sheet))
            return visit_values(ctx, *target, sheet, with_blanks, visit);
    }
    if (arg.is<Expr::Missing>()) {
        // The visitor's answer is ignored: there is only the one value.
        visit(EvalValue::blank(), false);
        return EvalValue::blank();
    }
    // OFFSET, INDEX, INDIRECT, CHOOSE or A1:INDEX(...) standing for a range
    // is read as that range, not as one value.
    if (arg.is<Expr::Call>() || arg.is<Expr::Binary>()) {
        RefResult ref = reference_of(ctx, arg, sheet);
        if (ref.area) return visit_range(ctx, area_range(ctx, *ref.area), sheet, with_blanks, visit);
        // A problem that is no abort is dropped, and the expression is evaluated as one value.
        if (ref.problem.is_abort()) return ref.problem;
    }
    EvalValue value = evaluate(ctx, arg, sheet);
    if (value.is_abort()) return value;
    visit(value, arg.is<Expr::CellRef>());
    return EvalValue::blank();
}

}  // namespace cellvet
