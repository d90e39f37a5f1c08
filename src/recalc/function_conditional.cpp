// SUMIF(S), COUNTIF(S), AVERAGEIF(S), MAXIFS, MINIFS, COUNTBLANK, SUMPRODUCT,
// SUBTOTAL and AGGREGATE: functions that read ranges position by position
// and take some cells only.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/criteria.h"
#include "recalc/function_groups.h"
#include "recalc/functions.h"
#include "recalc/statistics_math.h"
#include "util/text.h"

namespace cellvet {
namespace {

using K = EvalValue::Kind;

// The conditional aggregates read at most this many positions a range, as
// the other range readers do.
constexpr uint64_t kConditionalCellCap = 1048576;

EvalValue value_error() { return EvalValue::make_error("#VALUE!"); }

// The area an argument must be; a value or an array is outside the subset.
std::optional<Area> range_arg(EvalContext& ctx, const Expr& arg, size_t sheet, std::string_view fn,
                              EvalValue& stop) {
    RefResult ref = reference_of(ctx, arg, sheet);
    if (ref.area) {
        if (ref.area->cells() > kConditionalCellCap && ref.area->rows() != kMaxRow) {
            stop = EvalValue::unsupported(fmt::format("function {} over {} cells is not evaluated", fn, ref.area->cells()));
            return std::nullopt;
        }
        return ref.area;
    }
    if (ref.problem.kind != K::Blank) return stop = std::move(ref.problem), std::nullopt;
    EvalValue value = evaluate(ctx, arg, sheet);
    if (value.kind == K::Error || value.is_abort()) stop = std::move(value);
    else stop = EvalValue::unsupported(fmt::format("function {} over an array or a value is not evaluated", fn));
    return std::nullopt;
}

// How many rows from the top of `area` the sheet has anything in: the rows
// below are blank in every range of the same shape.
uint32_t used_rows(const EvalContext& ctx, const Area& area) {
    const CellMap& cells = ctx.workbook.sheets[area.sheet].cells;
    if (cells.empty()) return 0;
    const uint32_t last = std::prev(cells.end())->first.row;
    if (last < area.row1) return 0;
    return std::min(area.rows(), last - area.row1 + 1);
}

struct Condition {
    Area area;
    Criterion criterion;
};

// What the matched positions add up to.
struct Sums {
    double sum = 0;
    uint64_t count = 0;  // positions matched
    uint64_t numbers = 0;  // numbers among the matched cells of the summed range
    double min = 0, max = 0;
};

// Reads every position of the conditions' shape; `summed` (may be null) is
// the range whose matched cells are added. An error in a matched summed
// cell, or an abort anywhere, is the result; Blank means done.
EvalValue run_conditions(EvalContext& ctx, const std::vector<Condition>& conditions, const Area* summed, Sums& sums,
                         bool count_blank_rows) {
    const Area& shape = conditions.front().area;
    uint32_t rows = 0;
    for (const Condition& c : conditions) rows = std::max(rows, used_rows(ctx, c.area));
    if (summed) rows = std::max(rows, std::min(shape.rows(), used_rows(ctx, *summed)));
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t col = 0; col < shape.cols(); ++col) {
            bool all = true;
            for (const Condition& c : conditions) {
                EvalValue v = area_cell(ctx, c.area, r, col);
                if (v.is_abort()) return v;
                if (!c.criterion.matches(v)) {
                    all = false;
                    break;
                }
            }
            if (!all) continue;
            ++sums.count;
            if (!summed) continue;
            EvalValue v = area_cell(ctx, *summed, r, col);
            if (v.is_abort() || v.kind == K::Error) return v;
            if (v.kind != K::Number) continue;
            sums.min = sums.numbers == 0 ? v.number : std::min(sums.min, v.number);
            sums.max = sums.numbers == 0 ? v.number : std::max(sums.max, v.number);
            sums.sum += v.number;
            ++sums.numbers;
        }
    // Rows below everything the sheets hold are blank in every range.
    if (count_blank_rows && rows < shape.rows()) {
        const EvalValue blank = EvalValue::blank();
        bool all = true;
        for (const Condition& c : conditions) all = all && c.criterion.matches(blank);
        if (all) sums.count += uint64_t(shape.rows() - rows) * shape.cols();
    }
    return EvalValue::blank();
}

bool same_shape(const Area& a, const Area& b) { return a.rows() == b.rows() && a.cols() == b.cols(); }

// SUMIF, COUNTIF, AVERAGEIF: (range, criterion, [summed range]), the summed
// range taking the shape of the first from its top-left cell.
EvalValue single_condition(EvalContext& ctx, ConditionalFn fn, const Args& args, size_t sheet, std::string_view name) {
    EvalValue stop;
    std::optional<Area> range = range_arg(ctx, args[0], sheet, name, stop);
    if (!range) return stop;
    EvalValue criterion = evaluate(ctx, args[1], sheet);
    if (criterion.is_abort()) return criterion;
    std::optional<Area> summed;
    if (fn != ConditionalFn::CountIf) {
        if (args.size() > 2 && !args[2].is<Expr::Missing>()) {
            summed = range_arg(ctx, args[2], sheet, name, stop);
            if (!summed) return stop;
            summed->row2 = summed->row1 + range->rows() - 1;
            summed->col2 = summed->col1 + range->cols() - 1;
            if (summed->row2 > kMaxRow || summed->col2 > kMaxCol) return EvalValue::make_error("#REF!");
        } else {
            summed = range;
        }
    }
    std::vector<Condition> conditions{{*range, Criterion(criterion)}};
    Sums sums;
    EvalValue end = run_conditions(ctx, conditions, summed ? &*summed : nullptr, sums, fn == ConditionalFn::CountIf);
    if (end.kind != K::Blank) return end;
    switch (fn) {
        case ConditionalFn::SumIf: return EvalValue::make_number(sums.sum);
        case ConditionalFn::CountIf: return EvalValue::make_number(double(sums.count));
        default: break;
    }
    if (sums.numbers == 0) return EvalValue::make_error("#DIV/0!");
    return EvalValue::make_number(sums.sum / double(sums.numbers));
}

// SUMIFS, AVERAGEIFS, MAXIFS, MINIFS (summed range first) and COUNTIFS:
// pairs of range and criterion, every range of one shape.
EvalValue many_conditions(EvalContext& ctx, ConditionalFn fn, const Args& args, size_t sheet, std::string_view name) {
    EvalValue stop;
    const bool counting = fn == ConditionalFn::CountIfs;
    const size_t first = counting ? 0 : 1;
    if ((args.size() - first) % 2 != 0) return value_error();
    std::optional<Area> summed;
    if (!counting) {
        summed = range_arg(ctx, args[0], sheet, name, stop);
        if (!summed) return stop;
    }
    std::vector<Condition> conditions;
    for (size_t i = first; i + 1 < args.size(); i += 2) {
        std::optional<Area> range = range_arg(ctx, args[i], sheet, name, stop);
        if (!range) return stop;
        EvalValue criterion = evaluate(ctx, args[i + 1], sheet);
        if (criterion.is_abort()) return criterion;
        if (!same_shape(*range, summed ? *summed : conditions.empty() ? *range : conditions.front().area))
            return value_error();
        conditions.push_back({*range, Criterion(criterion)});
    }
    Sums sums;
    EvalValue end = run_conditions(ctx, conditions, summed ? &*summed : nullptr, sums, counting);
    if (end.kind != K::Blank) return end;
    switch (fn) {
        case ConditionalFn::SumIfs: return EvalValue::make_number(sums.sum);
        case ConditionalFn::CountIfs: return EvalValue::make_number(double(sums.count));
        case ConditionalFn::MaxIfs: return EvalValue::make_number(sums.numbers ? sums.max : 0);
        case ConditionalFn::MinIfs: return EvalValue::make_number(sums.numbers ? sums.min : 0);
        default: break;
    }
    if (sums.numbers == 0) return EvalValue::make_error("#DIV/0!");
    return EvalValue::make_number(sums.sum / double(sums.numbers));
}

EvalValue count_blank(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    std::optional<Area> range = range_arg(ctx, args[0], sheet, "COUNTBLANK", stop);
    if (!range) return stop;
    // A text of no characters counts as blank here.
    std::vector<Condition> conditions{{*range, Criterion(EvalValue::make_text(""))}};
    Sums sums;
    EvalValue end = run_conditions(ctx, conditions, nullptr, sums, true);
    if (end.kind != K::Blank) return end;
    return EvalValue::make_number(double(sums.count));
}

// Whether an expression reads a range somewhere inside: as a SUMPRODUCT
// argument it would be an array operation, which this evaluator does not do.
bool reads_range(const Expr& expr) {
    switch (expr.kind()) {
        case ExprKind::Range:
        case ExprKind::SheetRange:
        case ExprKind::StructRef:
        case ExprKind::Name:
        case ExprKind::ExternalRange: return true;
        case ExprKind::Binary: {
            const auto bin = *expr.get<Expr::Binary>();
            return reads_range(bin.left) || reads_range(bin.right);
        }
        case ExprKind::Unary: return reads_range(expr.get<Expr::Unary>()->operand);
        case ExprKind::Percent: return reads_range(expr.get<Expr::Percent>()->operand);
        case ExprKind::Call: {
            // Kept in a variable: a range-for over a temporary's member would
            // outlive the temporary.
            const auto call = expr.get<Expr::Call>();
            // The references these build may span many cells, or, from an
            // array of texts, many references.
            const std::string_view name = bare_function_name(call->name);
            if (name == "INDIRECT" || name == "OFFSET") return true;
            for (const Expr& arg : call->args)
                if (reads_range(arg)) return true;
            return false;
        }
        default: return false;
    }
}

// Areas of different shapes: the first error in them, area by area, comes
// before the mismatch (formulas/test.xlsx MATH & TRIG!AE75:AF75).
EvalValue first_error_or_value_error(EvalContext& ctx, const std::vector<Area>& areas) {
    for (const Area& a : areas)
        for (uint32_t r = 0; r < used_rows(ctx, a); ++r)
            for (uint32_t c = 0; c < a.cols(); ++c) {
                EvalValue v = area_cell(ctx, a, r, c);
                if (v.is_abort() || v.kind == K::Error) return v;
            }
    return value_error();
}

EvalValue sum_product(EvalContext& ctx, const Args& args, size_t sheet) {
    std::vector<Area> areas;
    std::vector<double> scalars;
    for (const Expr& arg : args) {
        RefResult ref = reference_of(ctx, arg, sheet);
        if (ref.area) {
            if (ref.area->cells() > kConditionalCellCap)
                return EvalValue::unsupported("function SUMPRODUCT over more than 1048576 cells is not evaluated");
            areas.push_back(*ref.area);
            continue;
        }
        if (ref.problem.kind != K::Blank) return ref.problem;
        if (reads_range(arg))
            return EvalValue::unsupported("array operations inside SUMPRODUCT are not evaluated");
        EvalValue v = evaluate(ctx, arg, sheet);
        if (v.is_abort() || v.kind == K::Error) return v;
        scalars.push_back(v.kind == K::Number ? v.number : 0);
    }
    // Single cells with values written in the call are one product, where a
    // text is #VALUE! (apache-poi/FormulaEvalTestData_Copy.xlsx
    // EverythingTests!G1328:J1328).
    const bool single_cells =
        std::all_of(areas.begin(), areas.end(), [](const Area& a) { return a.cells() == 1; });
    if (single_cells) {
        double product = 1;
        for (double x : scalars) product *= x;
        for (const Area& a : areas) {
            EvalValue v = area_cell(ctx, a, 0, 0);
            if (v.is_abort() || v.kind == K::Error) return v;
            if (v.kind != K::Number && v.kind != K::Blank) return value_error();
            product *= v.kind == K::Number ? v.number : 0;
        }
        return EvalValue::make_number(product);
    }
    if (!scalars.empty()) return value_error();
    for (const Area& a : areas)
        if (!same_shape(a, areas.front())) return first_error_or_value_error(ctx, areas);
    uint32_t rows = 0;
    for (const Area& a : areas) rows = std::max(rows, used_rows(ctx, a));
    double total = 0;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < areas.front().cols(); ++c) {
            double product = 1;
            for (const Area& a : areas) {
                EvalValue v = area_cell(ctx, a, r, c);
                if (v.is_abort() || v.kind == K::Error) return v;
                product *= v.kind == K::Number ? v.number : 0;  // texts and booleans count as 0
            }
            total += product;
        }
    return EvalValue::make_number(total);
}

// ---- SUBTOTAL and AGGREGATE ---------------------------------------------

// Whether a formula is itself a SUBTOTAL or AGGREGATE, which the two pass
// over so that subtotals are not counted twice.
bool is_subtotal_formula(const Cell& cell) {
    if (!cell.formula) return false;
    const std::string upper = ascii_upper(std::string_view(*cell.formula));
    return upper.find("SUBTOTAL(") != std::string::npos || upper.find("AGGREGATE(") != std::string::npos;
}

struct Collected {
    std::vector<double> numbers;
    uint64_t non_blank = 0;
};

// What SUBTOTAL and AGGREGATE do with hidden rows: count them (AGGREGATE's
// even options), pass them over (SUBTOTAL 101-111, AGGREGATE's odd
// options), or count those hidden by hand and pass over those a filter hid
// (SUBTOTAL 1-11). The file marks both alike, so a hidden row met there
// leaves the result unknown: a filtered table's subtotal is the common case,
// and a guess would call its cached value stale.
enum class HiddenRows : uint8_t { Count, Skip, ByHandOnly };

bool row_hidden(const Sheet& sheet, uint32_t row) {
    return std::binary_search(sheet.hidden_rows.begin(), sheet.hidden_rows.end(), row);
}

// The cells of the reference arguments from `first` on: numbers, and the
// non-blank count; an error is the result unless `skip_errors`.
EvalValue collect(EvalContext& ctx, const Args& args, size_t first, size_t end, size_t sheet, bool skip_nested,
                  bool skip_errors, HiddenRows hidden, std::string_view fn, Collected& out) {
    EvalValue stop;
    for (size_t i = first; i < end; ++i) {
        std::optional<Area> area = range_arg(ctx, args[i], sheet, fn, stop);
        if (!area) return stop;
        const Sheet& area_sheet = ctx.workbook.sheets[area->sheet];
        const uint32_t rows = used_rows(ctx, *area);
        for (uint32_t r = 0; r < rows; ++r) {
            if (hidden != HiddenRows::Count && row_hidden(area_sheet, area->row1 + r)) {
                if (hidden == HiddenRows::Skip) continue;
                return EvalValue::unsupported(fmt::format("{} 1-11 over a hidden row, which a filter or a hand may "
                                                          "have hidden",
                                                          fn));
            }
            for (uint32_t c = 0; c < area->cols(); ++c) {
                const Cell* cell = ctx.workbook.sheets[area->sheet].cells.find(CellAddr{area->row1 + r, area->col1 + c});
                if (!cell) continue;
                if (skip_nested && is_subtotal_formula(*cell)) continue;
                EvalValue v = area_cell(ctx, *area, r, c);
                if (v.is_abort()) return v;
                if (v.kind == K::Error) {
                    if (skip_errors) continue;
                    return v;
                }
                if (v.kind != K::Blank) ++out.non_blank;
                if (v.kind == K::Number) out.numbers.push_back(v.number);
            }
        }
    }
    return EvalValue::blank();
}

// The statistic `code` (1-13 of AGGREGATE, 1-11 of SUBTOTAL) of the
// collected cells; nullopt for a code this evaluator does not know.
std::optional<EvalValue> statistic(int code, Collected& c) {
    std::vector<double>& xs = c.numbers;
    const size_t n = xs.size();
    auto div0 = [] { return EvalValue::make_error("#DIV/0!"); };
    switch (code) {
        case 1: {
            if (n == 0) return div0();
            double s = 0;
            for (double x : xs) s += x;
            return EvalValue::make_number(s / double(n));
        }
        case 2: return EvalValue::make_number(double(n));
        case 3: return EvalValue::make_number(double(c.non_blank));
        case 4: return EvalValue::make_number(n ? *std::max_element(xs.begin(), xs.end()) : 0);
        case 5: return EvalValue::make_number(n ? *std::min_element(xs.begin(), xs.end()) : 0);
        case 6: {
            double p = n ? 1 : 0;
            for (double x : xs) p *= x;
            return EvalValue::make_number(p);
        }
        case 7: return n < 2 ? div0() : EvalValue::make_number(std::sqrt(variance(xs, true)));
        case 8: return n < 1 ? div0() : EvalValue::make_number(std::sqrt(variance(xs, false)));
        case 9: {
            double s = 0;
            for (double x : xs) s += x;
            return EvalValue::make_number(s);
        }
        case 10: return n < 2 ? div0() : EvalValue::make_number(variance(xs, true));
        case 11: return n < 1 ? div0() : EvalValue::make_number(variance(xs, false));
        case 12: {
            if (n == 0) return EvalValue::make_error("#NUM!");
            std::sort(xs.begin(), xs.end());
            return EvalValue::make_number(n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2);
        }
        default: break;
    }
    return std::nullopt;
}

EvalValue subtotal(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue code_value = evaluate(ctx, args[0], sheet);
    if (code_value.is_abort()) return code_value;
    auto code = to_number(code_value);
    if (!code) return EvalValue::make_error(code.error());
    int fn = int(std::trunc(*code));
    const HiddenRows hidden = fn > 100 ? HiddenRows::Skip : HiddenRows::ByHandOnly;
    if (fn > 100) fn -= 100;
    if (fn < 1 || fn > 11) return value_error();
    Collected cells;
    EvalValue end = collect(ctx, args, 1, args.size(), sheet, true, false, hidden, "SUBTOTAL", cells);
    if (end.kind != K::Blank) return end;
    return *statistic(fn, cells);
}

EvalValue aggregate(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    double code = 0, options = 0;
    for (size_t i = 0; i < 2; ++i) {
        EvalValue v = evaluate(ctx, args[i], sheet);
        if (v.is_abort()) return v;
        auto x = to_number(v);
        if (!x) return EvalValue::make_error(x.error());
        (i == 0 ? code : options) = std::trunc(*x);
    }
    if (options < 0 || options > 7 || code < 1 || code > 19) return value_error();
    const int fn = int(code);
    const int opt = int(options);
    const bool skip_nested = opt == 0 || opt == 1 || opt == 2 || opt == 3;
    const bool skip_errors = opt == 2 || opt == 3 || opt == 6 || opt == 7;
    const HiddenRows hidden = opt % 2 == 1 ? HiddenRows::Skip : HiddenRows::Count;
    if (fn <= 12) {
        Collected cells;
        EvalValue end = collect(ctx, args, 2, args.size(), sheet, skip_nested, skip_errors, hidden, "AGGREGATE", cells);
        if (end.kind != K::Blank) return end;
        return *statistic(fn, cells);
    }
    if (fn == 13) {
        Collected cells;
        EvalValue end = collect(ctx, args, 2, args.size(), sheet, skip_nested, skip_errors, hidden, "AGGREGATE", cells);
        if (end.kind != K::Blank) return end;
        const std::optional<double> mode = most_frequent(cells.numbers);
        return mode ? EvalValue::make_number(*mode) : EvalValue::make_error("#N/A");
    }
    if (fn >= 14) {
        if (args.size() != 4) return value_error();
        EvalValue kv = evaluate(ctx, args[3], sheet);
        if (kv.is_abort()) return kv;
        auto k = to_number(kv);
        if (!k) return EvalValue::make_error(k.error());
        Collected cells;
        // The last argument is k, not a reference.
        EvalValue end = collect(ctx, args, 2, 3, sheet, skip_nested, skip_errors, hidden, "AGGREGATE", cells);
        if (end.kind != K::Blank) return end;
        std::vector<double>& xs = cells.numbers;
        // 16-19: PERCENTILE.INC, QUARTILE.INC, PERCENTILE.EXC, QUARTILE.EXC.
        std::optional<double> result;
        if (fn == 16 || fn == 18) result = percentile(xs, *k, fn == 18);
        if (fn == 17 || fn == 19) result = quartile(xs, *k, fn == 19);
        if (fn >= 16) return result ? EvalValue::make_number(*result) : EvalValue::make_error("#NUM!");
        const double kk = std::ceil(*k);
        if (kk < 1 || kk > double(xs.size())) return EvalValue::make_error("#NUM!");
        std::sort(xs.begin(), xs.end());
        return EvalValue::make_number(fn == 15 ? xs[size_t(kk) - 1] : xs[xs.size() - size_t(kk)]);
    }
    return EvalValue::blank();  // not reached: the code is checked to be 1-19 above
}

}  // namespace

EvalValue conditional_function(EvalContext& ctx, ConditionalFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case ConditionalFn::SumIf: return single_condition(ctx, fn, args, sheet, "SUMIF");
        case ConditionalFn::CountIf: return single_condition(ctx, fn, args, sheet, "COUNTIF");
        case ConditionalFn::AverageIf: return single_condition(ctx, fn, args, sheet, "AVERAGEIF");
        case ConditionalFn::SumIfs: return many_conditions(ctx, fn, args, sheet, "SUMIFS");
        case ConditionalFn::CountIfs: return many_conditions(ctx, fn, args, sheet, "COUNTIFS");
        case ConditionalFn::AverageIfs: return many_conditions(ctx, fn, args, sheet, "AVERAGEIFS");
        case ConditionalFn::MaxIfs: return many_conditions(ctx, fn, args, sheet, "MAXIFS");
        case ConditionalFn::MinIfs: return many_conditions(ctx, fn, args, sheet, "MINIFS");
        case ConditionalFn::CountBlank: return count_blank(ctx, args, sheet);
        case ConditionalFn::SumProduct: return sum_product(ctx, args, sheet);
        case ConditionalFn::Subtotal: return subtotal(ctx, args, sheet);
        case ConditionalFn::Aggregate: return aggregate(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
