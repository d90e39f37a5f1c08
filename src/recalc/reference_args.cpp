/*
 * Resolves expressions that may name a reference into an Area on one sheet, or says why they do
 * not. reference_of dispatches on the expression's kind. Cells, ranges and table references go
 * through sheet_area to bind a sheet, names and LET locals are resolved and re-entered, reference
 * functions are delegated, and the range and intersection operators combine both sides' areas. A
 * RefResult without an area whose problem is Blank means the argument is a value; any other
 * problem is handed back as the result. area_cell and area_value then read cells of an area
 * through evaluate_cell.
 */
#include "recalc/reference_args.h"

#include <algorithm>

#include "recalc/function_groups.h"
#include "recalc/functions.h"

namespace cellvet {
namespace {

RefResult not_a_reference() { return {std::nullopt, EvalValue::blank()}; }
RefResult failed(EvalValue why) { return {std::nullopt, std::move(why)}; }

// An explicit sheet name overrides the context sheet: an external name fails before any lookup, an
// unknown name gives #REF!, and the resulting index must lie within the workbook. Areas arrive
// with sheet 0 and get their sheet here.
RefResult sheet_area(EvalContext& ctx, std::optional<std::string_view> sheet_name, size_t sheet, Area area) {
    if (sheet_name) {
        if (is_external_sheet(*sheet_name)) return failed(external_reference());
        std::optional<size_t> found = ctx.binding.find_sheet(*sheet_name);
        if (!found) return failed(EvalValue::make_error("#REF!"));
        sheet = *found;
    }
    if (sheet >= ctx.workbook.sheets.size()) return failed(EvalValue::make_error("#REF!"));
    area.sheet = sheet;
    return {area, EvalValue::blank()};
}

// A1:INDEX(...) and the like: the smallest rectangle holding both ends.
RefResult range_between(EvalContext& ctx, const Expr::Binary& node, size_t sheet) {
    RefResult left = reference_of(ctx, node.left, sheet);
    // A side that is no reference becomes #VALUE!, while a side that failed keeps its own error.
    // Example: A1:INDEX(B1:B5,3) joins A1 (row 1, col 1) and B3 (row 3, col 2) into A1:B3.
    if (!left.area) return left.problem.kind == EvalValue::Kind::Blank ? failed(EvalValue::make_error("#VALUE!")) : left;
    RefResult right = reference_of(ctx, node.right, sheet);
    if (!right.area) return right.problem.kind == EvalValue::Kind::Blank ? failed(EvalValue::make_error("#VALUE!")) : right;
    if (left.area->sheet != right.area->sheet) return failed(EvalValue::make_error("#VALUE!"));
    Area area = *left.area;
    area.row1 = std::min(area.row1, right.area->row1);
    area.col1 = std::min(area.col1, right.area->col1);
    area.row2 = std::max(area.row2, right.area->row2);
    area.col2 = std::max(area.col2, right.area->col2);
    return {area, EvalValue::blank()};
}

// A1:C3 B2:D4, the space operator: the cells both areas hold, #NULL! when
// none. An operand that is no single area (a union, a value) is left
// unsupported, as are areas of two sheets.
RefResult intersection(EvalContext& ctx, const Expr::Binary& node, size_t sheet) {
    // Both sides are resolved before either is checked; when both fail, the left side's problem is
    // returned.
    RefResult sides[2] = {reference_of(ctx, node.left, sheet), reference_of(ctx, node.right, sheet)};
    for (RefResult& side : sides)
        if (!side.area)
            return side.problem.kind == EvalValue::Kind::Blank
                       ? failed(EvalValue::unsupported("unsupported construct: reference operator ' '"))
                       : side;
    const Area& a = *sides[0].area;
    const Area& b = *sides[1].area;
    if (a.sheet != b.sheet)
        return failed(EvalValue::unsupported("an intersection of two sheets' areas is not evaluated"));
    std::optional<Area> both = shared_area(a, b);
    if (!both) return failed(EvalValue::make_error("#NULL!"));
    return {*both, EvalValue::blank()};
}

}  // namespace

// Starts take the larger, ends the smaller. Example: A1:C3 and B2:D4 give rows 2 to 3 and cols 2
// to 3, i.e. B2:C3; A1:A2 and A5:A6 give a start row 5 past the end row 2, so none.
std::optional<Area> shared_area(const Area& a, const Area& b) {
    const Area shared{a.sheet, std::max(a.row1, b.row1), std::max(a.col1, b.col1), std::min(a.row2, b.row2),
                      std::min(a.col2, b.col2)};
    if (a.sheet != b.sheet || shared.row1 > shared.row2 || shared.col1 > shared.col2) return std::nullopt;
    return shared;
}

CellAddr formula_cell(const EvalContext& ctx) {
    // The top of the in-progress stack is the cell being computed; A1 when nothing is.
    if (ctx.in_progress.empty()) return CellAddr{1, 1};
    return unpack_sheet_cell_key(ctx.in_progress.back()).addr;
}

bool is_reference_function(std::string_view name) {
    name = bare_function_name(name);
    return name == "OFFSET" || name == "INDEX" || name == "INDIRECT" || name == "CHOOSE";
}

RefResult reference_of(EvalContext& ctx, const Expr& expr, size_t sheet) {
    switch (expr.kind()) {
        case ExprKind::CellRef: {
            const auto ref = *expr.get<Expr::CellRef>();
            // Sheet 0 is replaced by sheet_area with the named or context sheet.
            return sheet_area(ctx, ref.sheet, sheet, Area{0, ref.row, ref.col, ref.row, ref.col});
        }
        case ExprKind::Range: {
            const auto range = *expr.get<Expr::Range>();
            return sheet_area(ctx, range.sheet, sheet, Area{0, range.row1, range.col1, range.row2, range.col2});
        }
        case ExprKind::StructRef: {
            std::optional<Expr::Range> range = struct_ref_range(ctx, *expr.get<Expr::StructRef>(), sheet);
            if (!range) return failed(EvalValue::make_error("#REF!"));
            return sheet_area(ctx, range->sheet, sheet, Area{0, range->row1, range->col1, range->row2, range->col2});
        }
        case ExprKind::Name:
        case ExprKind::Local: {
            // A LET name is its range, or no reference, before any defined name.
            if (std::optional<Expr> bound = let_reference(ctx, expr)) return reference_of(ctx, *bound, sheet);
            // A LET name bound to a value, or any local without a binding, is a value and must not
            // fall through to the defined names.
            if (find_let_binding(ctx, expr) || expr.is<Expr::Local>()) return not_a_reference();
            std::shared_ptr<const ParsedFormula> target = name_as_reference(ctx, *expr.get<Expr::Name>(), sheet);
            // A name that resolves to nothing, or to a range across sheets, is treated as a value.
            if (!target || target->is<Expr::SheetRange>()) return not_a_reference();
            return reference_of(ctx, *target, sheet);
        }
        case ExprKind::Call: {
            const auto call = expr.get<Expr::Call>();
            if (!is_reference_function(call->name)) return not_a_reference();
            return reference_function(ctx, bare_function_name(call->name), call->args, sheet);
        }
        case ExprKind::Binary: {
            const auto bin = *expr.get<Expr::Binary>();
            if (bin.op == BinaryOp::Intersect) return intersection(ctx, bin, sheet);
            // Every other binary operator produces a value.
            if (bin.op != BinaryOp::Range) return not_a_reference();
            return range_between(ctx, bin, sheet);
        }
        case ExprKind::ExternalCell:
        case ExprKind::ExternalRange: return failed(external_reference());
        case ExprKind::Number:
        case ExprKind::Text:
        case ExprKind::Bool:
        case ExprKind::Error:
        case ExprKind::SheetRange:
        case ExprKind::Unary:
        case ExprKind::Percent:
        case ExprKind::Unsupported:
        case ExprKind::ExternalName:
        // These kinds always produce values, never areas.
        case ExprKind::Missing: break;
    }
    return not_a_reference();
}

Expr::Range area_range(const EvalContext& ctx, const Area& area) {
    Expr::Range range{area.row1, area.col1, area.row2, area.col2, ctx.workbook.sheets[area.sheet].name};
    // Only a full-height area is marked whole-column, so readers cut it to the rows in use instead
    // of reading all rows.
    if (area.row1 == 1 && area.row2 == kMaxRow) range.span = Expr::Span::Columns;
    return range;
}

EvalValue area_cell(EvalContext& ctx, const Area& area, uint32_t row, uint32_t col) {
    // One unit is spent before each read; once spending fails, the budget-exhausted value is
    // returned instead of the cell.
    if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
    return evaluate_cell(ctx, area.sheet, area.row1 + row, area.col1 + col);
}

EvalValue area_value(EvalContext& ctx, const Area& area) {
    // Example: B1:B10 used in a formula at D4 meets row 4 and reads B4; used at D12 there is no
    // meeting cell, so #VALUE!.
    if (area.cells() == 1) return evaluate_cell(ctx, area.sheet, area.row1, area.col1);
    auto cell = CellRange{area.row1, area.col1, area.row2, area.col2}.meeting(formula_cell(ctx));
    if (!cell) return EvalValue::make_error("#VALUE!");
    return evaluate_cell(ctx, area.sheet, cell->row, cell->col);
}

}  // namespace cellvet
