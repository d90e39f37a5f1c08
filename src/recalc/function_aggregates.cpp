// SUM, AVERAGE, MIN, MAX, COUNT and COUNTA: ranges are read cell by cell,
// only numbers are summed, texts and booleans only count as non-blank.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "recalc/function_groups.h"
#include "recalc/functions.h"

namespace cellvet {
namespace {

using Tally = RangeTally;

// Ranges with fewer stored cells than this are cheap to read again.
constexpr uint64_t kTallyMemoCells = 32;

[[gnu::noinline]] void tally_value(Tally& tally, const EvalValue& value) {
    if (tally.error) return;
    switch (value.kind) {
        case EvalValue::Kind::Number: tally.add_number(value.number); break;
        case EvalValue::Kind::Error: tally.error = value; break;
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Bool: ++tally.non_blank; break;
        default: break;
    }
}

// A stored value needs no evaluation; it is read in place, without copying texts.
[[gnu::noinline]] void tally_stored(Tally& tally, const CellValue& value) {
    if (tally.error) return;
    switch (value.kind) {
        case CellValue::Kind::Number: tally.add_number(value.number); break;
        case CellValue::Kind::Error: tally.error = EvalValue::make_error(value.text); break;
        case CellValue::Kind::Text:
        case CellValue::Kind::Bool: ++tally.non_blank; break;
        case CellValue::Kind::Empty: break;
    }
}

uint64_t range_cells(const Expr::Range& range) {
    return uint64_t(range.row2 - range.row1 + 1) * uint64_t(range.col2 - range.col1 + 1);
}

// The sheet a range reads; SIZE_MAX for an unknown sheet or a range over the cap.
[[gnu::noinline]] size_t range_sheet(const Workbook& workbook, const Expr::Range& range, size_t sheet) {
    if (range_cells(range) > kRangeCellCap) return SIZE_MAX;
    if (!range.sheet) return sheet;
    return find_sheet(workbook, *range.sheet).value_or(SIZE_MAX);
}

// Why range_sheet refused: "#REF!" for an unknown sheet, Unsupported for a
// range over the cap (the sheet is looked up first).
[[gnu::noinline]] EvalValue range_problem(const Workbook& workbook, const Expr::Range& range) {
    if (range.sheet && !find_sheet(workbook, *range.sheet)) return EvalValue::make_error("#REF!");
    return EvalValue::unsupported(fmt::format("range {}:{} has {} cells, over the {} cap",
                                              a1_text({range.row1, range.col1}), a1_text({range.row2, range.col2}),
                                              range_cells(range), kRangeCellCap));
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
[[gnu::noinline]] EvalValue tally_range(EvalContext& ctx, Tally& tally, const Expr::Range& range, size_t sheet) {
    sheet = range_sheet(ctx.workbook, range, sheet);
    if (sheet == SIZE_MAX) return range_problem(ctx.workbook, range);
    // A range read from a fresh tally gives the same tally every time once
    // it has been read without an abort (formula results are memoised), and
    // adding it whole keeps the order of the additions.
    const bool fresh = tally.is_fresh();
    const RangeKey key{sheet, range.row1, range.col1, range.row2, range.col2};
    if (fresh) {
        if (auto kept = ctx.range_tallies.find(key); kept != ctx.range_tallies.end()) {
            tally = kept->second;
            return EvalValue::blank();
        }
    }
    const CellMap& cells = ctx.workbook.sheets[sheet].cells;
    uint64_t visited = 0;
    for (auto it = next_in_range(cells, cells.lower_bound({range.row1, range.col1}), range); it != cells.end();
         it = next_in_range(cells, it + 1, range)) {
        ++visited;
        if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
        if (!it->second.formula) {
            tally_stored(tally, it->second.value);
            continue;
        }
        // A formula already computed is read from the memo in place, as
        // evaluate_cell would, without finding the cell again or copying.
        auto done = ctx.memo.find(EvalContext::cell_key(sheet, it->first.row, it->first.col));
        if (done != ctx.memo.end()) {
            if (done->second.is_abort()) return done->second;
            tally_value(tally, done->second);
            continue;
        }
        EvalValue value = evaluate_cell(ctx, sheet, it->first.row, it->first.col);
        if (value.is_abort()) return value;
        tally_value(tally, value);
    }
    if (fresh && visited >= kTallyMemoCells) ctx.range_tallies.emplace(key, tally);
    return EvalValue::blank();
}

[[gnu::noinline]] EvalValue aggregate_result(Fn fn, const Tally& tally) {
    switch (fn) {
        case Fn::Sum: return EvalValue::make_number(tally.sum);
        case Fn::Average:
            if (tally.numbers == 0) return EvalValue::make_error("#DIV/0!");
            return EvalValue::make_number(tally.sum / double(tally.numbers));
        case Fn::Min: return EvalValue::make_number(tally.min);
        case Fn::Max: return EvalValue::make_number(tally.max);
        case Fn::Count: return EvalValue::make_number(double(tally.numbers));
        default: return EvalValue::make_number(double(tally.non_blank));
    }
}

}  // namespace

EvalValue aggregate_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet) {
    Tally tally;
    for (const Expr& arg : args) {
        if (auto* range = arg.get<Expr::Range>()) {
            EvalValue stop = tally_range(ctx, tally, *range, sheet);
            if (stop.kind != EvalValue::Kind::Blank) return stop;
        } else {
            EvalValue value = evaluate(ctx, arg, sheet);
            if (value.is_abort()) return value;
            tally_value(tally, value);
        }
        if (tally.error) return *tally.error;
    }
    return aggregate_result(fn, tally);
}

}  // namespace cellvet
