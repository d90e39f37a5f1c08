// SUM, AVERAGE, MIN, MAX, COUNT, COUNTA, AND and OR: references are read
// cell by cell, where only numbers are numbers (and truth values for AND
// and OR); values written as arguments are converted.
#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <optional>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/functions.h"

namespace cellvet {
namespace {

struct Tally {
    AggregateFn fn = AggregateFn::Sum;
    double sum = 0;
    double min = 0;
    double max = 0;
    uint64_t numbers = 0;
    uint64_t non_blank = 0;
    uint64_t logicals = 0;  // AND and OR: the truth values met
    bool all_true = true;
    bool any_true = false;
    std::optional<EvalValue> error;  // the first error met; it is the result

    void add_number(double x) {
        min = numbers == 0 ? x : std::min(min, x);
        max = numbers == 0 ? x : std::max(max, x);
        sum += x;
        ++numbers;
        ++non_blank;
    }
    bool is_logical() const { return fn == AggregateFn::And || fn == AggregateFn::Or; }
    void add_logical(bool b) {
        ++logicals;
        all_true = all_true && b;
        any_true = any_true || b;
    }
    // COUNT passes over errors and COUNTA counts them; the others stop there.
    void add_error(const EvalValue& code) {
        if (fn == AggregateFn::CountA) ++non_blank;
        else if (fn != AggregateFn::Count && !error) error = code;
    }
    bool is_fresh() const { return numbers == 0 && non_blank == 0 && logicals == 0 && !error; }
};

// A range read into a fresh tally gives the same tally every time once it
// has been read without an abort (formula results are memoised), so it is
// kept per function, top row and columns, with the last row it reached.
// Cells are read row by row, so a range that ends lower continues from the
// kept tally with the same additions in the same order: running totals
// (SUM($B$1:B9) down a column) cost one row each instead of the whole
// column above. Small ranges are cheap to read again.
constexpr uint64_t kTallyMemoCells = 32;

struct RangeTallyKey {
    AggregateFn fn;
    size_t sheet;
    uint32_t row1, col1, col2;
    bool operator==(const RangeTallyKey&) const = default;
};

struct RangeTallyKeyHash {
    size_t operator()(const RangeTallyKey& k) const {
        uint64_t h = (uint64_t(k.sheet) << 42 | uint64_t(k.row1) << 21 | uint64_t(k.fn)) * 0x9e3779b97f4a7c15ULL;
        h ^= (uint64_t(k.col1) << 16 | k.col2) + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
        return size_t(h ^ (h >> 29));
    }
};

struct KeptTally {
    uint32_t row2 = 0;  // the last row read into the tally
    Tally tally;
};

using RangeTallies = std::unordered_map<RangeTallyKey, KeptTally, RangeTallyKeyHash>;

RangeTallies& range_tallies(EvalContext& ctx) {
    if (!ctx.range_tallies) ctx.range_tallies = std::make_shared<RangeTallies>();
    return *static_cast<RangeTallies*>(ctx.range_tallies.get());
}

// A value read from a cell (of a range or a reference): only numbers are
// numbers; texts and booleans only count as non-blank.
[[gnu::noinline]] void tally_value(Tally& tally, const EvalValue& value) {
    if (tally.error) return;
    if (tally.is_logical() && value.kind == EvalValue::Kind::Number) return tally.add_logical(value.number != 0);
    if (tally.is_logical() && value.kind == EvalValue::Kind::Bool) return tally.add_logical(value.boolean);
    switch (value.kind) {
        case EvalValue::Kind::Number: tally.add_number(value.number); break;
        case EvalValue::Kind::Error: tally.add_error(value); break;
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Bool: ++tally.non_blank; break;
        case EvalValue::Kind::Blank:
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;
    }
}

// A stored value needs no evaluation; it is read in place, without copying texts.
[[gnu::noinline]] void tally_stored(Tally& tally, const CellValue& value) {
    if (tally.error) return;
    if (tally.is_logical() && value.kind == CellValue::Kind::Number) return tally.add_logical(value.number != 0);
    if (tally.is_logical() && value.kind == CellValue::Kind::Bool) return tally.add_logical(value.boolean);
    switch (value.kind) {
        case CellValue::Kind::Number: tally.add_number(value.number); break;
        case CellValue::Kind::Error: tally.add_error(EvalValue::make_error(value.text.str())); break;
        case CellValue::Kind::Text:
        case CellValue::Kind::Bool: ++tally.non_blank; break;
        case CellValue::Kind::Empty: break;
    }
}

// A value written into the argument list itself: booleans and texts that
// read as numbers are numbers; any other text is #VALUE!, which COUNT
// passes over and COUNTA counts.
[[gnu::noinline]] void tally_direct(Tally& tally, const EvalValue& value) {
    if (tally.error) return;
    if (tally.is_logical()) {
        if (value.kind == EvalValue::Kind::Blank) return;
        auto b = to_bool(value);
        if (b) tally.add_logical(*b);
        else tally.add_error(EvalValue::make_error(b.error()));
        return;
    }
    switch (value.kind) {
        case EvalValue::Kind::Bool: tally.add_number(value.boolean ? 1 : 0); break;
        case EvalValue::Kind::Text: {
            auto x = to_number(value);
            if (x) tally.add_number(*x);
            else tally.add_error(EvalValue::make_error(x.error()));
            break;
        }
        case EvalValue::Kind::Number:
        case EvalValue::Kind::Error:
        case EvalValue::Kind::Blank:
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: tally_value(tally, value); break;
    }
}

// The next stored cell inside the range at or after `it`, or end().
[[gnu::noinline]] CellMap::const_iterator next_in_range(const CellMap& cells, CellMap::const_iterator it,
                                                        const Expr::Range& range) {
    while (it != cells.end() && it->first.row <= range.row2) {
        CellAddr addr = it->first;
        if (addr.col < range.col1)
            it = cells.lower_bound({addr.row, range.col1});
        else if (addr.col > range.col2)
            it = cells.lower_bound({addr.row + 1, range.col1});
        else
            return it;
    }
    return cells.end();
}

// Every stored cell of the range is evaluated (an abort ends the function at
// once, even after an error); the values count in order and the first error
// is kept. Gives Blank when the function goes on, else the value to return.
[[gnu::noinline]] EvalValue tally_cells(EvalContext& ctx, Tally& tally, const Expr::Range& range, size_t sheet) {
    const CellMap& cells = ctx.workbook.sheets[sheet].cells;
    for (auto it = next_in_range(cells, cells.lower_bound({range.row1, range.col1}), range); it != cells.end();
         it = next_in_range(cells, it + 1, range)) {
        // Every cell read counts against the run's budget, so a range
        // written thousands of times into one formula cannot run for minutes.
        if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
        if (!it->second.formula) {
            tally_stored(tally, it->second.value);
            continue;
        }
        EvalValue value = evaluate_formula_cell(ctx, sheet, it->first, it->second);
        if (value.is_abort()) return value;
        tally_value(tally, value);
    }
    return EvalValue::blank();
}

[[gnu::noinline]] EvalValue tally_range(EvalContext& ctx, Tally& tally, const Expr::Range& range, size_t sheet) {
    if (range.sheet && is_external_sheet(*range.sheet)) return external_reference();
    sheet = range_sheet(ctx, range, sheet);
    if (sheet == SIZE_MAX) return range_problem(ctx, range);
    if (!tally.is_fresh() || range_cells(range) <= kTallyMemoCells) return tally_cells(ctx, tally, range, sheet);
    const RangeTallyKey key{tally.fn, sheet, range.row1, range.col1, range.col2};
    RangeTallies& kept = range_tallies(ctx);
    Expr::Range rest = range;
    if (auto it = kept.find(key); it != kept.end() && it->second.row2 <= range.row2) {
        tally = it->second.tally;
        if (it->second.row2 == range.row2) return EvalValue::blank();
        rest.row1 = it->second.row2 + 1;
    }
    const uint64_t cached_before = ctx.cached_input_reads;
    EvalValue stop = tally_cells(ctx, tally, rest, sheet);
    // A tally resting on a precedent's cached value is not kept, so every
    // formula reading it learns that.
    if (stop.kind == EvalValue::Kind::Blank && ctx.cached_input_reads == cached_before)
        kept.insert_or_assign(key, KeptTally{range.row2, tally});
    return stop;
}

// A 3-D range: the same rectangle on every sheet from the first named sheet
// to the last, in workbook order.
[[gnu::noinline]] EvalValue tally_sheet_range(EvalContext& ctx, Tally& tally, const Expr::SheetRange& range) {
    if (is_external_sheet(range.sheet1)) return external_reference();
    Expr::Range rect{range.row1, range.col1, range.row2, range.col2, std::nullopt};
    const size_t first = sheet_of_ref(ctx, range.sheet1);
    const size_t last = sheet_of_ref(ctx, range.sheet2);
    if (first == SIZE_MAX || last == SIZE_MAX) return EvalValue::make_error("#REF!");
    if (range_cells(rect) > kRangeCellCap) return range_problem(ctx, rect);
    for (size_t sheet = std::min(first, last); sheet <= std::max(first, last); ++sheet) {
        EvalValue stop = tally_cells(ctx, tally, rect, sheet);
        if (stop.kind != EvalValue::Kind::Blank || tally.error) return stop;
    }
    return EvalValue::blank();
}

[[gnu::noinline]] EvalValue tally_argument(EvalContext& ctx, Tally& tally, const Expr& arg, size_t sheet);

// The reference kinds each decode their payload in a frame of their own, off
// the path that evaluates the formulas the references read.
[[gnu::noinline]] EvalValue tally_range_node(EvalContext& ctx, Tally& tally, const Expr& arg, size_t sheet) {
    const auto range = arg.get<Expr::Range>();
    return tally_range(ctx, tally, range->span == Expr::Span::Columns ? used_rows(ctx, *range, sheet) : *range,
                       sheet);
}

[[gnu::noinline]] EvalValue tally_struct_ref_node(EvalContext& ctx, Tally& tally, const Expr& arg, size_t sheet) {
    std::optional<Expr::Range> resolved = struct_ref_range(ctx, *arg.get<Expr::StructRef>(), sheet);
    if (!resolved) return EvalValue::make_error("#REF!");
    return tally_range(ctx, tally, *resolved, sheet);
}

[[gnu::noinline]] EvalValue tally_sheet_range_node(EvalContext& ctx, Tally& tally, const Expr& arg) {
    return tally_sheet_range(ctx, tally, *arg.get<Expr::SheetRange>());
}

// A name standing for a reference is read as that reference; null otherwise.
[[gnu::noinline]] std::shared_ptr<const ParsedFormula> name_target(EvalContext& ctx, const Expr& arg, size_t sheet) {
    return name_as_reference(ctx, *arg.get<Expr::Name>(), sheet);
}

// OFFSET, INDEX, INDIRECT, CHOOSE or A1:INDEX(...) standing for a range is
// read as that range. False when the argument is no reference.
[[gnu::noinline]] bool tally_returned_reference(EvalContext& ctx, Tally& tally, const Expr& arg, size_t sheet,
                                                EvalValue& stop) {
    RefResult ref = reference_of(ctx, arg, sheet);
    if (!ref.area) {
        if (ref.problem.kind == EvalValue::Kind::Blank) return false;
        stop = std::move(ref.problem);
        return true;
    }
    const Area& a = *ref.area;
    const Expr::Range range{a.row1, a.col1, a.row2, a.col2, ctx.workbook.sheets[a.sheet].name};
    stop = tally_range(ctx, tally, a.rows() == kMaxRow ? used_rows(ctx, range, a.sheet) : range, a.sheet);
    return true;
}

// References (ranges, cells, defined names referring to either) are read
// cell by cell; anything else is a value written into the argument list.
[[gnu::noinline]] EvalValue tally_argument(EvalContext& ctx, Tally& tally, const Expr& arg, size_t sheet) {
    switch (arg.kind()) {
        case ExprKind::Range: return tally_range_node(ctx, tally, arg, sheet);
        case ExprKind::StructRef: return tally_struct_ref_node(ctx, tally, arg, sheet);
        case ExprKind::SheetRange: return tally_sheet_range_node(ctx, tally, arg);
        case ExprKind::Name:
        case ExprKind::Local:
            // A LET name is its range or its value, before any defined name.
            if (std::optional<Expr> bound = let_reference(ctx, arg)) return tally_argument(ctx, tally, *bound, sheet);
            if (find_let_binding(ctx, arg) || arg.is<Expr::Local>()) break;
            if (std::shared_ptr<const ParsedFormula> target = name_target(ctx, arg, sheet))
                return tally_argument(ctx, tally, *target, sheet);
            break;
        case ExprKind::Number:
        case ExprKind::Text:
        case ExprKind::Bool:
        case ExprKind::Error:
        case ExprKind::CellRef:
        case ExprKind::ExternalCell:
        case ExprKind::ExternalRange:
        case ExprKind::Call:
        case ExprKind::Binary: {
            EvalValue stop;
            if (tally_returned_reference(ctx, tally, arg, sheet, stop)) return stop;
            break;
        }
        case ExprKind::Unary:
        case ExprKind::Percent:
        case ExprKind::Unsupported:
        case ExprKind::ExternalName:
        case ExprKind::Missing: break;
    }
    EvalValue value = evaluate(ctx, arg, sheet);
    if (value.is_abort()) return value;
    if (arg.is<Expr::CellRef>()) tally_value(tally, value);
    else tally_direct(tally, value);
    return EvalValue::blank();
}

[[gnu::noinline]] EvalValue aggregate_result(AggregateFn fn, const Tally& tally) {
    switch (fn) {
        case AggregateFn::Sum: return EvalValue::make_number(tally.sum);
        case AggregateFn::Average:
            if (tally.numbers == 0) return EvalValue::make_error("#DIV/0!");
            return EvalValue::make_number(tally.sum / double(tally.numbers));
        case AggregateFn::Min: return EvalValue::make_number(tally.min);
        case AggregateFn::Max: return EvalValue::make_number(tally.max);
        case AggregateFn::Count: return EvalValue::make_number(double(tally.numbers));
        case AggregateFn::And:
        case AggregateFn::Or:
            // Texts and blanks in references are passed over; nothing left is #VALUE!.
            if (tally.logicals == 0) return EvalValue::make_error("#VALUE!");
            return EvalValue::make_bool(fn == AggregateFn::And ? tally.all_true : tally.any_true);
        case AggregateFn::CountA: return EvalValue::make_number(double(tally.non_blank));
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace

EvalValue aggregate_function(EvalContext& ctx, AggregateFn fn, const Args& args, size_t sheet) {
    Tally tally;
    tally.fn = fn;
    for (const Expr& arg : args) {
        EvalValue stop = tally_argument(ctx, tally, arg, sheet);
        if (stop.kind != EvalValue::Kind::Blank) return stop;
        if (tally.error) return *tally.error;
    }
    return aggregate_result(fn, tally);
}

}  // namespace cellvet
