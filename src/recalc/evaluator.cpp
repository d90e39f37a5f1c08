#include "recalc/evaluator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "formula/parser.h"
#include "recalc/coercions.h"
#include "recalc/functions.h"
#include "recalc/name_lookup.h"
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

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

EvalValue from_cached(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Number: return EvalValue::make_number(value.number);
        case CellValue::Kind::Text: return EvalValue::make_text(value.text);
        case CellValue::Kind::Bool: return EvalValue::make_bool(value.boolean);
        case CellValue::Kind::Error: return EvalValue::make_error(value.text);
        case CellValue::Kind::Empty: break;
    }
    return EvalValue::blank();
}

// Comparison class: numbers and blanks, then texts, then booleans.
int value_class(const EvalValue& v) {
    switch (v.kind) {
        case EvalValue::Kind::Text: return 1;
        case EvalValue::Kind::Bool: return 2;
        case EvalValue::Kind::Error: return 3;
        default: return 0;
    }
}

int three_way(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Orders two values (neither an error): -1, 0 or 1.
CELLVET_NOINLINE int compare_values(const EvalValue& a, const EvalValue& b) {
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
    auto x = to_number(a);
    if (!x) return EvalValue::make_error(x.error());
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
        default: r = std::pow(*x, *y); break;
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
        default: return arithmetic(op, a, b);
    }
}

CELLVET_NOINLINE EvalValue eval_binary(EvalContext& ctx, const Expr::Binary& node, size_t sheet) {
    EvalValue left = evaluate(ctx, *node.left, sheet);
    if (left.is_abort()) return left;
    EvalValue right = evaluate(ctx, *node.right, sheet);
    if (right.is_abort()) return right;
    return apply_binary(node.op, left, right);
}

// Unary signs and percent: a number, or the error the operand carries.
CELLVET_NOINLINE EvalValue numeric_unary(const EvalValue& operand, double factor) {
    auto x = to_number(operand);
    if (!x) return EvalValue::make_error(x.error());
    return EvalValue::make_number(factor == -1 ? -*x : (factor == 1 ? *x : *x / 100));
}

CELLVET_NOINLINE EvalValue ref_error() { return EvalValue::make_error("#REF!"); }

CELLVET_NOINLINE size_t sheet_of_ref(const Workbook& workbook, const std::string& name) {
    return find_sheet(workbook, name).value_or(SIZE_MAX);
}

CELLVET_NOINLINE EvalValue eval_cell_ref(EvalContext& ctx, const Expr::CellRef& ref, size_t sheet) {
    size_t target = ref.sheet ? sheet_of_ref(ctx.workbook, *ref.sheet) : sheet;
    if (target == SIZE_MAX) return ref_error();
    return evaluate_cell(ctx, target, ref.row, ref.col);
}

// What a defined name's text stands for: a cell, or a formula to parse.
struct NameTarget {
    std::optional<size_t> sheet;  // set for a cell on a named sheet
    bool sheet_missing = false;
    std::optional<CellAddr> cell;
    std::string_view formula;
};

CELLVET_NOINLINE NameTarget resolve_name_text(const Workbook& workbook, std::string_view text) {
    NameTarget target;
    text = trim_ws(text);
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    target.formula = text;
    auto trim_chars = [](std::string_view s, char c) {
        while (!s.empty() && s.front() == c) s.remove_prefix(1);
        while (!s.empty() && s.back() == c) s.remove_suffix(1);
        return s;
    };
    if (size_t bang = text.find('!'); bang != std::string_view::npos) {
        if (auto cell = parse_cell_ref(trim_chars(text.substr(bang + 1), '$'))) {
            target.cell = cell;
            target.sheet = find_sheet(workbook, trim_chars(text.substr(0, bang), '\''));
            target.sheet_missing = !target.sheet;
            return target;
        }
    }
    target.cell = parse_cell_ref(trim_chars(text, '$'));
    return target;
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

CELLVET_NOINLINE const DefinedName* find_defined_name(EvalContext& ctx, std::string_view name) {
    if (ctx.workbook.defined_names.empty()) return nullptr;
    if (!ctx.names) ctx.names = std::make_shared<const NameLookup>(ctx.workbook.defined_names);
    auto index = ctx.names->find(name);
    return index ? &ctx.workbook.defined_names[*index] : nullptr;
}

CELLVET_NOINLINE EvalValue name_problem(const char* pattern, const std::string& name) {
    return EvalValue::unsupported(fmt::format(fmt::runtime(pattern), name));
}

CELLVET_NOINLINE EvalValue eval_name(EvalContext& ctx, const std::string& name, size_t sheet) {
    bool constant = false;
    EvalValue value = name_constant(name, constant);
    if (constant) return value;
    const DefinedName* defined = find_defined_name(ctx, name);
    if (!defined) return EvalValue::make_error("#NAME?");
    if (ctx.name_depth >= kNameDepthCap) return name_problem("defined-name reference cycle at '{}'", name);
    DepthUnit unit(ctx.name_depth);
    NameTarget target = resolve_name_text(ctx.workbook, defined->refers_to);
    if (target.sheet_missing) return EvalValue::make_error("#REF!");
    if (target.cell) return evaluate_cell(ctx, target.sheet.value_or(sheet), target.cell->row, target.cell->col);
    // A value does not depend on the path that reached the name (cycles and
    // caps end in aborts, which are not kept), so it can be reused.
    uint64_t key = (uint64_t(defined - ctx.workbook.defined_names.data()) << 32) | uint64_t(sheet);
    if (auto it = ctx.name_memo.find(key); it != ctx.name_memo.end()) return it->second;
    Result<Expr> tree = parse_formula(target.formula);
    if (!tree) return name_problem("defined name '{}' is not evaluable", name);
    EvalValue result = evaluate(ctx, *tree, sheet);
    if (!result.is_abort()) ctx.name_memo.emplace(key, result);
    return result;
}

CELLVET_NOINLINE EvalValue unsupported_node(const Expr& expr) {
    if (auto* node = expr.get<Expr::Unsupported>())
        return EvalValue::unsupported(fmt::format("unsupported construct: {}", node->text));
    return EvalValue::unsupported("3-D / external references are not evaluated");
}

CELLVET_NOINLINE EvalValue eval_sign(EvalContext& ctx, const Expr& operand, double factor, size_t sheet) {
    EvalValue value = evaluate(ctx, operand, sheet);
    if (value.is_abort()) return value;
    return numeric_unary(value, factor);
}

// Literals, ranges and the constructs outside the subset: no recursion.
CELLVET_NOINLINE EvalValue leaf_value(const Expr& expr) {
    if (auto* num = expr.get<Expr::Number>()) return EvalValue::make_number(num->value);
    if (auto* text = expr.get<Expr::Text>()) return EvalValue::make_text(text->text);
    if (auto* boolean = expr.get<Expr::Bool>()) return EvalValue::make_bool(boolean->value);
    if (auto* error = expr.get<Expr::Error>()) return EvalValue::make_error(error->code);
    // A range on its own is no value; functions that read ranges take the
    // node before it gets here.
    if (expr.is<Expr::Range>()) return EvalValue::make_error("#VALUE!");
    return unsupported_node(expr);
}

// Dispatch only: every case is a call, so this frame stays small.
CELLVET_NOINLINE EvalValue eval_node(EvalContext& ctx, const Expr& expr, size_t sheet) {
    if (auto* ref = expr.get<Expr::CellRef>()) return eval_cell_ref(ctx, *ref, sheet);
    if (auto* bin = expr.get<Expr::Binary>()) return eval_binary(ctx, *bin, sheet);
    if (auto* call = expr.get<Expr::Call>()) return call_function(ctx, call->name, call->args, sheet);
    if (auto* name = expr.get<Expr::Name>()) return eval_name(ctx, name->name, sheet);
    if (auto* unary = expr.get<Expr::Unary>()) return eval_sign(ctx, *unary->operand, unary->plus ? 1 : -1, sheet);
    if (auto* percent = expr.get<Expr::Percent>()) return eval_sign(ctx, *percent->operand, 100, sheet);
    return leaf_value(expr);
}

CELLVET_NOINLINE EvalValue depth_cap_reached(const char* what) {
    return EvalValue::unsupported(fmt::format("{} over the {}-level cap", what, kEvalDepthCap));
}

CELLVET_NOINLINE void remember(EvalContext& ctx, uint64_t key, const EvalValue& value) {
    ctx.memo.emplace(key, value);
}

CELLVET_NOINLINE const EvalValue* memoised(const EvalContext& ctx, uint64_t key) {
    auto it = ctx.memo.find(key);
    return it == ctx.memo.end() ? nullptr : &it->second;
}

CELLVET_NOINLINE bool in_progress(const EvalContext& ctx, uint64_t key) {
    return std::find(ctx.in_progress.begin(), ctx.in_progress.end(), key) != ctx.in_progress.end();
}

CELLVET_NOINLINE const Cell* stored_cell(const EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col) {
    return ctx.workbook.sheets[sheet].cells.find(CellAddr{row, col});
}

CELLVET_NOINLINE EvalValue stored_value(EvalContext& ctx, uint64_t key, const CellValue& cached) {
    if (cached.kind != CellValue::Kind::Text) return from_cached(cached);
    // Texts are kept once so that every reader shares one copy.
    if (const EvalValue* kept = memoised(ctx, key)) return *kept;
    EvalValue value = from_cached(cached);
    remember(ctx, key, value);
    return value;
}

CELLVET_NOINLINE void cap_text_result(EvalValue& result) {
    if (result.kind == EvalValue::Kind::Text && result.text.size() > kTextByteCap)
        result = EvalValue::unsupported(fmt::format("evaluated text over the {}-byte cap", kTextByteCap));
}

CELLVET_NOINLINE EvalValue unparsable_cell(EvalContext& ctx, uint64_t key) {
    // Always the same answer for the same text, so it is kept like any result.
    EvalValue error = EvalValue::make_error("#NAME?");
    remember(ctx, key, error);
    return error;
}

// Computes a parsed formula with the cell marked as in progress, and keeps
// the result.
CELLVET_NOINLINE EvalValue run_formula(EvalContext& ctx, uint64_t key, const Expr& tree, size_t sheet) {
    ctx.in_progress.push_back(key);
    EvalValue result = evaluate(ctx, tree, sheet);
    ctx.in_progress.pop_back();
    cap_text_result(result);
    remember(ctx, key, result);
    return result;
}

// Parses and computes a formula cell that is neither memoised nor in progress.
CELLVET_NOINLINE EvalValue compute_formula_cell(EvalContext& ctx, uint64_t key, const std::string& formula,
                                                size_t sheet) {
    if (!ctx.budget.spend(1 + formula.size() / 16)) {
        EvalValue out_of_budget = budget_exhausted(ctx);
        remember(ctx, key, out_of_budget);
        return out_of_budget;
    }
    Result<Expr> tree = parse_formula(formula);
    if (!tree) return unparsable_cell(ctx, key);
    if (ctx.eval_depth >= kEvalDepthCap) return depth_cap_reached("formula dependency chain");
    return run_formula(ctx, key, *tree, sheet);
}

CELLVET_NOINLINE EvalValue blank_or_circular(bool circular) {
    return circular ? EvalValue::circular() : EvalValue::blank();
}

}  // namespace

std::optional<size_t> find_sheet(const Workbook& workbook, std::string_view name) {
    for (size_t i = 0; i < workbook.sheets.size(); ++i)
        if (ascii_iequal(workbook.sheets[i].name, name)) return i;
    return std::nullopt;
}

EvalValue evaluate(EvalContext& ctx, const Expr& expr, size_t sheet) {
    if (ctx.eval_depth >= kEvalDepthCap) return depth_cap_reached("evaluation depth");
    DepthUnit unit(ctx.eval_depth);
    return eval_node(ctx, expr, sheet);
}

EvalValue evaluate_cell(EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col) {
    // Only formula cells are ever memoised or in progress, so finding the
    // cell first answers the same as looking in the memo first, and saves
    // a hash look-up for every stored value read.
    uint64_t key = EvalContext::cell_key(sheet, row, col);
    if (sheet >= ctx.workbook.sheets.size()) return ref_error();
    const Cell* cell = stored_cell(ctx, sheet, row, col);
    if (!cell) return blank_or_circular(false);
    if (!cell->formula) return stored_value(ctx, key, cell->value);
    if (const EvalValue* done = memoised(ctx, key)) return *done;
    if (in_progress(ctx, key)) return blank_or_circular(true);
    return compute_formula_cell(ctx, key, *cell->formula, sheet);
}

EvalValue budget_exhausted(const EvalContext& ctx) {
    return EvalValue::unsupported(
        fmt::format("not evaluated: the run's work budget of {} units is used up", ctx.budget.limit()));
}

std::string value_text(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return display_text(CellValue::make_number(value.number));
        case EvalValue::Kind::Text: return display_text(CellValue::make_text(value.text));
        case EvalValue::Kind::Bool: return display_text(CellValue::make_bool(value.boolean));
        case EvalValue::Kind::Error: return display_text(CellValue::make_error(value.text));
        default: return "";
    }
}

}  // namespace cellvet
