#include "recalc/evaluator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "formula/parser.h"
#include "bind/structured_ref.h"
#include "formula/translate.h"
#include "recalc/coercions.h"
#include "recalc/functions.h"
#include "recalc/reference_args.h"
#include "util/text.h"

// The evaluation recursion (evaluate -> evaluate_cell -> evaluate) may be
// 2048 calls deep, so each frame on that path stays small: big or rare work
// lives in helpers that are never inlined into the recursive frames.
#define CELLVET_NOINLINE [[gnu::noinline]]

namespace cellvet {
namespace {

// Holds one unit of a depth counter for the lifetime of a scope.
class DepthUnit {
public:
    explicit DepthUnit(int& depth) : depth_(depth) { ++depth_; }
    ~DepthUnit() { --depth_; }
    DepthUnit(const DepthUnit&) = delete;
    DepthUnit& operator=(const DepthUnit&) = delete;

private:
    int& depth_;
};

// Comparison class: numbers and blanks, then texts, then booleans.
int value_class(const EvalValue& v) {
    switch (v.kind) {
        case EvalValue::Kind::Text: return 1;
        case EvalValue::Kind::Bool: return 2;
        case EvalValue::Kind::Error: return 3;
        case EvalValue::Kind::Number:
        case EvalValue::Kind::Blank:
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;
    }
    return 0;
}

int three_way(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

// A blank compared with a text or a boolean stands for "" or FALSE, as it
// does in the spreadsheet application.
const EvalValue& blank_as(const EvalValue& blank, const EvalValue& other) {
    static const EvalValue empty_text = EvalValue::make_text("");
    static const EvalValue false_value = EvalValue::make_bool(false);
    if (blank.kind != EvalValue::Kind::Blank) return blank;
    if (other.kind == EvalValue::Kind::Text) return empty_text;
    if (other.kind == EvalValue::Kind::Bool) return false_value;
    return blank;
}

// Orders two values (neither an error): -1, 0 or 1.
CELLVET_NOINLINE int compare_values(const EvalValue& left, const EvalValue& right) {
    const EvalValue& a = blank_as(left, right);
    const EvalValue& b = blank_as(right, left);
    int ca = value_class(a), cb = value_class(b);
    if (ca != cb) return three_way(ca, cb);
    if (ca == 1) return three_way(to_lower_full(a.text.str()), to_lower_full(b.text.str()));
    if (ca == 2) return three_way(int(a.boolean), int(b.boolean));
    double x = a.kind == EvalValue::Kind::Number ? a.number : 0;
    double y = b.kind == EvalValue::Kind::Number ? b.number : 0;
    if (std::isnan(x) || std::isnan(y)) return 0;
    return three_way(x, y);
}

CELLVET_NOINLINE EvalValue concat_values(const EvalValue& a, const EvalValue& b) {
    std::string left = to_text(a), right = to_text(b);
    if (left.size() + right.size() > kTextByteCap)
        return EvalValue::unsupported(fmt::format("concatenated text over the {}-byte cap", kTextByteCap));
    left += right;
    return EvalValue::make_text(std::move(left));
}

CELLVET_NOINLINE EvalValue arithmetic(BinaryOp op, const EvalValue& a, const EvalValue& b) {
    if (EvalValue problem = day_first_date_problem(a); problem.is_abort()) return problem;
    auto x = to_number(a);
    if (!x) return EvalValue::make_error(x.error());
    if (EvalValue problem = day_first_date_problem(b); problem.is_abort()) return problem;
    auto y = to_number(b);
    if (!y) return EvalValue::make_error(y.error());
    double r = 0;
    switch (op) {
        case BinaryOp::Add: r = *x + *y; break;
        case BinaryOp::Sub: r = *x - *y; break;
        case BinaryOp::Mul: r = *x * *y; break;
        case BinaryOp::Div:
            if (*y == 0) return EvalValue::make_error("#DIV/0!");
            r = *x / *y;
            break;
        case BinaryOp::Pow: return power(*x, *y);
        // Only arithmetic reaches here; reference operators are unsupported
        // before evaluation starts.
        case BinaryOp::Concat: case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt: case BinaryOp::Le:
        case BinaryOp::Gt: case BinaryOp::Ge: case BinaryOp::Range: case BinaryOp::Union: case BinaryOp::Intersect:
            return EvalValue::make_error("#VALUE!");
    }
    if (!std::isfinite(r)) return EvalValue::make_error("#NUM!");
    return EvalValue::make_number(r);
}

// Applies an operator to two evaluated operands (no aborts).
CELLVET_NOINLINE EvalValue apply_binary(BinaryOp op, const EvalValue& a, const EvalValue& b) {
    if (a.kind == EvalValue::Kind::Error) return a;
    if (b.kind == EvalValue::Kind::Error) return b;
    switch (op) {
        case BinaryOp::Eq: return EvalValue::make_bool(compare_values(a, b) == 0);
        case BinaryOp::Ne: return EvalValue::make_bool(compare_values(a, b) != 0);
        case BinaryOp::Lt: return EvalValue::make_bool(compare_values(a, b) < 0);
        case BinaryOp::Le: return EvalValue::make_bool(compare_values(a, b) <= 0);
        case BinaryOp::Gt: return EvalValue::make_bool(compare_values(a, b) > 0);
        case BinaryOp::Ge: return EvalValue::make_bool(compare_values(a, b) >= 0);
        case BinaryOp::Concat: return concat_values(a, b);
        case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::Div: case BinaryOp::Pow:
        case BinaryOp::Range: case BinaryOp::Union: case BinaryOp::Intersect: break;
    }
    return arithmetic(op, a, b);
}

// The work units of the text an operator reads: one per sixteen bytes, as
// for formula text, of the texts a comparison or a concatenation takes in
// (a unit of the work budget beside those listed in util/work_budget.h).
uint64_t text_units(BinaryOp op, const EvalValue& a, const EvalValue& b) {
    switch (op) {
        case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt: case BinaryOp::Le: case BinaryOp::Gt:
        case BinaryOp::Ge: case BinaryOp::Concat: break;
        case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::Div: case BinaryOp::Pow:
        case BinaryOp::Range: case BinaryOp::Union: case BinaryOp::Intersect: return 0;
    }
    const auto bytes = [](const EvalValue& v) { return v.kind == EvalValue::Kind::Text ? uint64_t(v.text.size()) : 0; };
    return (bytes(a) + bytes(b)) / 16;
}

CELLVET_NOINLINE EvalValue eval_binary(EvalContext& ctx, const Expr::Binary& node, size_t sheet) {
    EvalValue left = evaluate(ctx, node.left, sheet);
    if (left.is_abort()) return left;
    EvalValue right = evaluate(ctx, node.right, sheet);
    if (right.is_abort()) return right;
    // Comparing or joining texts costs their length: a formula copied down
    // thousands of times over one huge text must meet the budget.
    if (!ctx.budget.spend(text_units(node.op, left, right))) return budget_exhausted(ctx);
    return apply_binary(node.op, left, right);
}

// Unary signs and percent: a number, or the error the operand carries.
CELLVET_NOINLINE EvalValue numeric_unary(const EvalValue& operand, double factor) {
    if (EvalValue problem = day_first_date_problem(operand); problem.is_abort()) return problem;
    auto x = to_number(operand);
    if (!x) return EvalValue::make_error(x.error());
    return EvalValue::make_number(factor == -1 ? -*x : (factor == 1 ? *x : *x / 100));
}

CELLVET_NOINLINE EvalValue ref_error() { return EvalValue::make_error("#REF!"); }

CELLVET_NOINLINE EvalValue eval_cell_ref(EvalContext& ctx, const Expr::CellRef& ref, size_t sheet) {
    if (ref.sheet && is_external_sheet(*ref.sheet)) return external_reference();
    size_t target = ref.sheet ? sheet_of_ref(ctx, *ref.sheet) : sheet;
    if (target == SIZE_MAX) return ref_error();
    return evaluate_cell(ctx, target, ref.row, ref.col);
}

CELLVET_NOINLINE EvalValue name_constant(std::string_view name, bool& found) {
    found = true;
    std::string upper = ascii_upper(name);
    if (upper == "PI") return EvalValue::make_number(kPi);
    if (upper == "TRUE") return EvalValue::make_bool(true);
    if (upper == "FALSE") return EvalValue::make_bool(false);
    found = false;
    return {};
}

CELLVET_NOINLINE EvalValue name_problem(const char* pattern, std::string_view name) {
    return EvalValue::unsupported(fmt::format(fmt::runtime(pattern), name));
}

// The cell whose formula is being computed: relative parts of a defined name
// are relative to it. A1 when an expression is evaluated on its own.
CellAddr using_cell(const EvalContext& ctx) {
    if (ctx.in_progress.empty()) return CellAddr{1, 1};
    return unpack_sheet_cell_key(ctx.in_progress.back()).addr;
}

bool in_array_formula(const EvalContext& ctx) {
    if (ctx.in_progress.empty()) return false;
    const SheetCell at = unpack_sheet_cell_key(ctx.in_progress.back());
    const Cell* cell = ctx.workbook.sheets[at.sheet].cells.find(at.addr);
    return cell && cell->formula_kind == FormulaKind::Array;
}

// The text a defined name stands for at the using cell.
// Only for a name with relative parts: a name without them reads its bound
// tree in every cell.
CELLVET_NOINLINE Result<std::string> name_text_at(EvalContext& ctx, const BoundName& name) {
    ++ctx.relative_name_uses;
    CellAddr at = using_cell(ctx);
    return translate_name_formula(name.text, at.row, at.col);
}

// A range where one value is wanted (functions that read ranges take the
// node before it gets here) is the cell in the using cell's row of a
// one-column range, in its column of a one-row range, or where both cross:
// the application's implicit intersection. Elsewhere it is #VALUE!.
// Inside an array formula the application works on the whole range, cell by
// cell, which this evaluator does not do.
CELLVET_NOINLINE EvalValue eval_range_value(EvalContext& ctx, const Expr::Range& range, size_t sheet) {
    if (in_array_formula(ctx)) return EvalValue::unsupported("ranges inside array formulas are not evaluated");
    if (range.sheet && is_external_sheet(*range.sheet)) return external_reference();
    size_t target = range.sheet ? sheet_of_ref(ctx, *range.sheet) : sheet;
    if (target == SIZE_MAX) return ref_error();
    auto cell = CellRange{range.row1, range.col1, range.row2, range.col2}.meeting(using_cell(ctx));
    if (!cell) return EvalValue::make_error("#VALUE!");
    return evaluate_cell(ctx, target, cell->row, cell->col);
}

// The defined name a formula on `sheet` means; none shows #NAME?.
CELLVET_NOINLINE std::optional<uint32_t> bound_name(EvalContext& ctx, const Expr::Name& name, size_t sheet) {
    return ctx.binding.find_name(name.name, uint32_t(sheet), name.sheet);
}

// A name with relative parts, parsed as it reads at the using cell.
CELLVET_NOINLINE EvalValue eval_relative_name(EvalContext& ctx, const BoundName& bound, std::string_view name,
                                              size_t sheet) {
    // Moved and parsed again in every cell, so it costs what a formula of
    // its length does.
    if (!ctx.budget.spend(bound.text.size() / 16)) return budget_exhausted(ctx);
    Result<std::string> text = name_text_at(ctx, bound);
    if (!text) return name_problem("defined name '{}' is not evaluable", name);
    const ExprArena::Mark mark = ctx.scratch.mark();
    Result<ExprId> root = parse_formula(ctx.scratch, *text);
    if (!root) return name_problem("defined name '{}' is not evaluable", name);
    EvalValue result = evaluate(ctx, Expr(ctx.scratch, *root), sheet);
    ctx.scratch.rollback(mark);
    return result;
}

CELLVET_NOINLINE EvalValue eval_name(EvalContext& ctx, const Expr::Name& node, size_t sheet) {
    const std::string_view name = node.name;
    bool constant = false;
    EvalValue value = name_constant(name, constant);
    if (constant) return value;
    if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
    const std::optional<uint32_t> index = bound_name(ctx, node, sheet);
    if (!index) return EvalValue::make_error("#NAME?");
    if (ctx.name_depth >= kNameDepthCap) return name_problem("defined-name reference cycle at '{}'", name);
    DepthUnit unit(ctx.name_depth);
    const BoundName& bound = ctx.binding.name(*index);
    if (bound.relative) return eval_relative_name(ctx, bound, name, sheet);
    const std::optional<Expr> tree = ctx.binding.name_tree(*index);
    if (!tree) return name_problem("defined name '{}' is not evaluable", name);
    // A name for one cell is that cell, whose value is kept with the cell.
    if (tree->is<Expr::CellRef>()) return evaluate(ctx, *tree, sheet);
    // A value does not depend on the path that reached the name (cycles and
    // caps end in aborts, which are not kept), so it can be reused, unless a
    // name with relative parts was met on the way: that means something else
    // in every cell.
    uint64_t relative_before = ctx.relative_name_uses;
    uint64_t key = (uint64_t(*index) << 32) | uint64_t(sheet);
    if (auto it = ctx.name_memo.find(key); it != ctx.name_memo.end()) return it->second;
    EvalValue result = evaluate(ctx, *tree, sheet);
    bool reusable = ctx.relative_name_uses == relative_before;
    if (reusable && !result.is_abort()) ctx.name_memo.emplace(key, result);
    return result;
}

CELLVET_NOINLINE EvalValue unsupported_node(const Expr& expr) {
    if (auto node = expr.get<Expr::Unsupported>())
        return EvalValue::unsupported(fmt::format("unsupported construct: {}", node->text));
    if (expr.is<Expr::Missing>()) return EvalValue::unsupported("unsupported construct: empty argument");
    if (auto local = expr.get<Expr::Local>())
        return EvalValue::unsupported(fmt::format("unsupported construct: LET/LAMBDA parameter {}", local->name));
    if (auto bin = expr.get<Expr::Binary>())
        return EvalValue::unsupported(
            fmt::format("unsupported construct: reference operator '{}'", binary_op_text(bin->op)));
    if (expr.is<Expr::SheetRange>())
        return EvalValue::unsupported("3-D / external references are not evaluated");
    return external_reference();
}

// `node` is a Unary or a Percent.
CELLVET_NOINLINE EvalValue eval_sign(EvalContext& ctx, const Expr& node, size_t sheet) {
    double factor = 100;
    Expr operand = node;
    if (const auto unary = node.get<Expr::Unary>()) {
        factor = unary->plus ? 1 : -1;
        operand = unary->operand;
    } else if (const auto percent = node.get<Expr::Percent>()) {
        operand = percent->operand;
    }
    EvalValue value = evaluate(ctx, operand, sheet);
    // A leading + changes nothing, not even a text: =+"a" is the text a.
    if (value.is_abort() || factor == 1) return value;
    return numeric_unary(value, factor);
}

// Literals, ranges and the constructs outside the subset: no recursion.
CELLVET_NOINLINE EvalValue leaf_value(const Expr& expr) {
    if (auto num = expr.get<Expr::Number>()) return EvalValue::make_number(num->value);
    if (auto text = expr.get<Expr::Text>()) return EvalValue::make_text(std::string(text->text));
    if (auto boolean = expr.get<Expr::Bool>()) return EvalValue::make_bool(boolean->value);
    if (auto error = expr.get<Expr::Error>()) return EvalValue::make_error(std::string(error->code));
    return unsupported_node(expr);
}

// A structured reference is the cell or the range it stands for; a range
// used as a value meets the formula's row or column, as Table1[Col] written
// beside the table gives that row's entry.
CELLVET_NOINLINE EvalValue eval_struct_ref(EvalContext& ctx, const Expr::StructRef& ref, size_t sheet) {
    std::optional<Expr::Range> range = struct_ref_range(ctx, ref, sheet);
    if (!range) return ref_error();
    if (range->row1 != range->row2 || range->col1 != range->col2) return eval_range_value(ctx, *range, sheet);
    size_t target = sheet_of_ref(ctx, *range->sheet);
    if (target == SIZE_MAX) return ref_error();
    return evaluate_cell(ctx, target, range->row1, range->col1);
}

bool is_reference_op(BinaryOp op) {
    return op == BinaryOp::Range || op == BinaryOp::Union || op == BinaryOp::Intersect;
}

// Each kind's payload is decoded in the frame of its own helper, so the
// frames on the recursion path of a chain of formulas stay small.
CELLVET_NOINLINE EvalValue eval_cell_ref_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    return eval_cell_ref(ctx, *expr.get<Expr::CellRef>(), sheet);
}

// The space operator where one value is wanted: the cell the intersection
// holds, or the one it meets in the formula's row or column, as for a range.
CELLVET_NOINLINE EvalValue intersection_value(EvalContext& ctx, const Expr& expr, size_t sheet) {
    const RefResult ref = reference_of(ctx, expr, sheet);
    if (!ref.area) return ref.problem;
    if (ref.area->cells() > 1 && in_array_formula(ctx))
        return EvalValue::unsupported("ranges inside array formulas are not evaluated");
    return area_value(ctx, *ref.area);
}

CELLVET_NOINLINE EvalValue eval_binary_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    const auto bin = expr.get<Expr::Binary>();
    if (bin->op == BinaryOp::Intersect) return intersection_value(ctx, expr, sheet);
    if (is_reference_op(bin->op)) return unsupported_node(expr);
    return eval_binary(ctx, *bin, sheet);
}

CELLVET_NOINLINE EvalValue eval_struct_ref_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    return eval_struct_ref(ctx, *expr.get<Expr::StructRef>(), sheet);
}

CELLVET_NOINLINE EvalValue eval_call_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    const auto call = expr.get<Expr::Call>();
    return call_function(ctx, call->name, call->args, sheet);
}

// A name LET bound: its value, or the range it stands for read as one value.
CELLVET_NOINLINE EvalValue let_bound_value(EvalContext& ctx, const LetBinding& binding, size_t sheet) {
    if (!binding.reference) return binding.value;
    const Expr range(ctx.scratch, *binding.reference);
    return evaluate(ctx, range, sheet);
}

CELLVET_NOINLINE EvalValue eval_name_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    // A LET name shadows a defined name of the same text.
    if (const LetBinding* binding = find_let_binding(ctx, expr)) return let_bound_value(ctx, *binding, sheet);
    return eval_name(ctx, *expr.get<Expr::Name>(), sheet);
}

CELLVET_NOINLINE EvalValue eval_local_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    if (const LetBinding* binding = find_let_binding(ctx, expr)) return let_bound_value(ctx, *binding, sheet);
    return unsupported_node(expr);
}

CELLVET_NOINLINE EvalValue eval_range_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    return eval_range_value(ctx, *expr.get<Expr::Range>(), sheet);
}

// Dispatch only: every case is a call, so this frame stays small.
CELLVET_NOINLINE EvalValue eval_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    switch (expr.kind()) {
        case ExprKind::CellRef: return eval_cell_ref_node(ctx, expr, sheet);
        case ExprKind::Binary: return eval_binary_node(ctx, expr, sheet);
        case ExprKind::StructRef: return eval_struct_ref_node(ctx, expr, sheet);
        case ExprKind::Call: return eval_call_node(ctx, expr, sheet);
        case ExprKind::Name: return eval_name_node(ctx, expr, sheet);
        case ExprKind::Unary:
        case ExprKind::Percent: return eval_sign(ctx, expr, sheet);
        case ExprKind::Range: return eval_range_node(ctx, expr, sheet);
        case ExprKind::Local: return eval_local_node(ctx, expr, sheet);
        case ExprKind::Number:
        case ExprKind::Text:
        case ExprKind::Bool:
        case ExprKind::Error:
        case ExprKind::SheetRange:
        case ExprKind::ExternalCell:
        case ExprKind::ExternalRange:
        case ExprKind::Unsupported:
        case ExprKind::ExternalName:
        case ExprKind::Missing: break;
    }
    return leaf_value(expr);
}

CELLVET_NOINLINE EvalValue depth_cap_reached(const char* what) {
    return EvalValue::unsupported(fmt::format("{} over the {}-level cap", what, kEvalDepthCap));
}

CELLVET_NOINLINE void remember(EvalContext& ctx, size_t slot, const EvalValue& value) { ctx.memo.put(slot, value); }

CELLVET_NOINLINE EvalValue memoised(EvalContext& ctx, size_t slot) {
    if (!ctx.on_cached_inputs.empty() && ctx.on_cached_inputs[slot]) ++ctx.cached_input_reads;
    return ctx.memo.get(slot);
}

CELLVET_NOINLINE void mark_on_cached_inputs(EvalContext& ctx, size_t slot) {
    if (ctx.on_cached_inputs.empty()) ctx.on_cached_inputs.assign(ctx.memo.slot_count(), false);
    ctx.on_cached_inputs[slot] = true;
}

// A precedent that cannot be computed (outside the subset, volatile, in
// another book) gives the formula reading it the value the application
// cached for it, so that formula is still checked; the reader is marked as
// resting on cached inputs. A run out of budget or a precedent with nothing
// cached stays an abort.
CELLVET_NOINLINE EvalValue cached_instead(EvalContext& ctx, const CellValue& cached, EvalValue&& value) {
    if (ctx.in_progress.empty() || value.cause == EvalValue::Cause::Budget || cached.kind == CellValue::Kind::Empty)
        return std::move(value);
    ++ctx.cached_input_reads;
    return from_cached(cached);
}

CELLVET_NOINLINE bool in_progress(const EvalContext& ctx, uint64_t key) {
    return std::find(ctx.in_progress.begin(), ctx.in_progress.end(), key) != ctx.in_progress.end();
}

CELLVET_NOINLINE const Cell* stored_cell(const EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col) {
    return ctx.workbook.sheets[sheet].cells.find(CellAddr{row, col});
}

CELLVET_NOINLINE EvalValue stored_value(EvalContext& ctx, size_t slot, const CellValue& cached) {
    if (cached.kind != CellValue::Kind::Text) return from_cached(cached);
    // Texts are kept once so that every reader shares one copy.
    if (ctx.memo.contains(slot)) return memoised(ctx, slot);
    EvalValue value = from_cached(cached);
    remember(ctx, slot, value);
    return value;
}

CELLVET_NOINLINE void cap_text_result(EvalValue& result) {
    if (result.kind == EvalValue::Kind::Text && result.text.size() > kTextByteCap)
        result = EvalValue::unsupported(fmt::format("evaluated text over the {}-byte cap", kTextByteCap));
}

CELLVET_NOINLINE EvalValue unparsable_cell(EvalContext& ctx, size_t slot, const std::string& why) {
    // The application stored the formula, so it is valid: a text this parser
    // cannot read is outside the subset, not an error value that formulas
    // reading the cell would pass on. Kept like any result.
    EvalValue result = EvalValue::unsupported("formula could not be parsed: " + why);
    remember(ctx, slot, result);
    return result;
}

// An array formula whose whole result is a reference (a range, OFFSET,
// INDEX, INDIRECT) shows the reference's top-left cell in its own cell, the
// first of the block it fills; the rest of the block is stored as plain
// values. Any other array formula is computed as an ordinary one.
CELLVET_NOINLINE EvalValue array_formula_value(EvalContext& ctx, const Expr& tree, size_t sheet) {
    RefResult ref = reference_of(ctx, tree, sheet);
    if (ref.area) return area_cell(ctx, *ref.area, 0, 0);
    if (ref.problem.kind != EvalValue::Kind::Blank) return ref.problem;
    return evaluate(ctx, tree, sheet);
}

// Computes a parsed formula with the cell marked as in progress, and keeps
// the result.
CELLVET_NOINLINE EvalValue run_formula(EvalContext& ctx, uint64_t key, size_t slot, const Expr& tree, size_t sheet) {
    const uint64_t cached_before = ctx.cached_input_reads;
    ctx.in_progress.push_back(key);
    EvalValue result = in_array_formula(ctx) ? array_formula_value(ctx, tree, sheet) : evaluate(ctx, tree, sheet);
    ctx.in_progress.pop_back();
    if (ctx.cached_input_reads != cached_before && !result.is_abort()) mark_on_cached_inputs(ctx, slot);
    // A formula cell always holds a value: one that yields an empty cell
    // shows, stores and passes on 0.
    if (result.kind == EvalValue::Kind::Blank) result = EvalValue::make_number(0);
    cap_text_result(result);
    remember(ctx, slot, result);
    return result;
}

// Parses and computes a formula cell that is neither memoised nor in progress.
CELLVET_NOINLINE EvalValue compute_formula_cell(EvalContext& ctx, uint64_t key, size_t slot, std::string_view formula,
                                                size_t sheet) {
    if (!ctx.budget.spend(1 + formula.size() / 16)) {
        EvalValue out_of_budget = budget_exhausted(ctx);
        remember(ctx, slot, out_of_budget);
        return out_of_budget;
    }
    if (ctx.parsed)
        if (std::optional<Expr> tree = ctx.parsed->find(key)) {
            if (ctx.eval_depth >= kEvalDepthCap) return depth_cap_reached("formula dependency chain");
            return run_formula(ctx, key, slot, *tree, sheet);
        }
    const ExprArena::Mark mark = ctx.scratch.mark();
    Result<ExprId> root = parse_formula(ctx.scratch, formula);
    if (!root) return unparsable_cell(ctx, slot, root.error());
    if (ctx.eval_depth >= kEvalDepthCap) {
        ctx.scratch.rollback(mark);
        return depth_cap_reached("formula dependency chain");
    }
    EvalValue result = run_formula(ctx, key, slot, Expr(ctx.scratch, *root), sheet);
    ctx.scratch.rollback(mark);
    return result;
}

CELLVET_NOINLINE EvalValue blank_or_circular(bool circular) {
    return circular ? EvalValue::circular() : EvalValue::blank();
}

// Inlined into both callers: every level of a chain of formulas passes
// through here, and a frame more per level would shorten the chains that fit.
[[gnu::always_inline]] inline EvalValue formula_cell_value(EvalContext& ctx, uint64_t key, size_t slot,
                                                          const Cell& cell, size_t sheet) {
    EvalValue value;
    if (ctx.memo.contains(slot)) value = memoised(ctx, slot);
    else if (in_progress(ctx, key)) return blank_or_circular(true);
    else value = compute_formula_cell(ctx, key, slot, *cell.formula, sheet);
    if (value.kind == EvalValue::Kind::Unsupported) [[unlikely]]
        return cached_instead(ctx, cell.value, std::move(value));
    return value;
}

}  // namespace

bool is_external_sheet(std::string_view name) { return !name.empty() && name.front() == '['; }

EvalValue external_reference() {
    return EvalValue::unverifiable(EvalValue::Cause::External, "3-D / external references are not evaluated");
}

bool computed_from_cached_inputs(EvalContext& ctx, size_t sheet, const Cell& cell) {
    if (ctx.on_cached_inputs.empty()) return false;
    return ctx.on_cached_inputs[ctx.memo.slot(sheet, cell)];
}

void mark_circular(EvalContext& ctx, size_t sheet, const Cell& cell) {
    ctx.memo.put(ctx.memo.slot(sheet, cell), EvalValue::circular());
}

size_t sheet_of_ref(const EvalContext& ctx, std::string_view name) {
    // Widened before the fallback: value_or would narrow SIZE_MAX to 32 bits.
    const std::optional<uint32_t> found = ctx.binding.find_sheet(name);
    return found ? size_t(*found) : SIZE_MAX;
}

std::shared_ptr<const ParsedFormula> name_as_reference(EvalContext& ctx, const Expr::Name& name, size_t sheet) {
    const std::optional<uint32_t> index = bound_name(ctx, name, sheet);
    if (!index) return nullptr;
    const BoundName& bound = ctx.binding.name(*index);
    // A name without relative parts stands for the same reference in every
    // cell, so SUM(Sales) down a column parses Sales once.
    const bool absolute = !bound.relative;
    if (absolute)
        if (auto it = ctx.name_references.find(*index); it != ctx.name_references.end()) return it->second;
    std::shared_ptr<const ParsedFormula> reference;
    if (Result<std::string> text = absolute ? Result<std::string>(std::string(bound.text)) : name_text_at(ctx, bound)) {
        Result<ParsedFormula> tree = parse_formula(*text);
        // A table column (End_Bal = Schedule[Ending balance]) is a reference too.
        if (tree && (tree->is<Expr::Range>() || tree->is<Expr::SheetRange>() || tree->is<Expr::CellRef>() ||
                     tree->is<Expr::StructRef>()))
            reference = std::make_shared<const ParsedFormula>(std::move(*tree));
    }
    if (absolute) ctx.name_references.emplace(*index, reference);
    return reference;
}

std::optional<Expr::Range> struct_ref_range(const EvalContext& ctx, const Expr::StructRef& ref, size_t sheet) {
    // The formula being computed is the innermost cell in progress; [@Col]
    // outside any formula cell (a name evaluated on its own) resolves nowhere.
    CellAddr at;
    if (!ctx.in_progress.empty()) {
        const SheetCell cell = unpack_sheet_cell_key(ctx.in_progress.back());
        sheet = cell.sheet;
        at = cell.addr;
    }
    auto area = resolve_struct_ref(ctx.binding, ref, uint32_t(sheet), at);
    if (!area || area->sheet >= ctx.workbook.sheets.size()) return std::nullopt;
    const CellRange& a = area->area;
    return Expr::Range{a.first_row, a.first_col, a.last_row, a.last_col, ctx.workbook.sheets[area->sheet].name};
}

EvalValue evaluate(EvalContext& ctx, const Expr& expr, size_t sheet) {
    if (ctx.eval_depth >= kEvalDepthCap) return depth_cap_reached("evaluation depth");
    DepthUnit unit(ctx.eval_depth);
    return eval_node(ctx, expr, sheet);
}

EvalValue evaluate_cell(EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col) {
    // Only stored cells are ever memoised or in progress, so finding the
    // cell first answers the same as looking in the memo first, and gives
    // the memo slot, which is the cell's place in its sheet.
    uint64_t key = sheet_cell_key(sheet, row, col);
    if (sheet >= ctx.workbook.sheets.size()) return ref_error();
    const Cell* cell = stored_cell(ctx, sheet, row, col);
    if (!cell) return blank_or_circular(false);
    const size_t slot = ctx.memo.slot(sheet, *cell);
    if (!cell->formula) return stored_value(ctx, slot, cell->value);
    return formula_cell_value(ctx, key, slot, *cell, sheet);
}

EvalValue evaluate_formula_cell(EvalContext& ctx, size_t sheet, CellAddr addr, const Cell& cell) {
    return formula_cell_value(ctx, sheet_cell_key(sheet, addr.row, addr.col), ctx.memo.slot(sheet, cell), cell, sheet);
}

EvalValue budget_exhausted(const EvalContext& ctx) {
    return EvalValue::unverifiable(
        EvalValue::Cause::Budget,
        fmt::format("not evaluated: the run's work budget of {} units is used up", ctx.budget.limit()));
}

EvalValue from_cached(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Number: return EvalValue::make_number(value.number);
        case CellValue::Kind::Text: return EvalValue::make_text(value.text.str());
        case CellValue::Kind::Bool: return EvalValue::make_bool(value.boolean);
        case CellValue::Kind::Error: return EvalValue::make_error(value.text.str());
        case CellValue::Kind::Empty: break;
    }
    return EvalValue::blank();
}

std::string value_text(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return display_text(CellValue::make_number(value.number));
        case EvalValue::Kind::Text: return display_text(CellValue::make_text(value.text));
        case EvalValue::Kind::Bool: return display_text(CellValue::make_bool(value.boolean));
        case EvalValue::Kind::Error: return display_text(CellValue::make_error(value.text));
        case EvalValue::Kind::Blank:
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;
    }
    return "";
}

EvalValue power(double base, double exponent) {
    if (base == 0 && exponent == 0) return EvalValue::make_error("#NUM!");
    if (base == 0 && exponent < 0) return EvalValue::make_error("#DIV/0!");
    const double r = std::pow(base, exponent);
    if (!std::isfinite(r)) return EvalValue::make_error("#NUM!");
    return EvalValue::make_number(r);
}

}  // namespace cellvet
