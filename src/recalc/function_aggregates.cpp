// SUM, AVERAGE, MIN, MAX, COUNT and COUNTA: ranges are read cell by cell,
// only numbers are summed, texts and booleans only count as non-blank.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "recalc/function_groups.h"
#include "recalc/functions.h"

namespace cellvet {
namespace {

struct Tally {
    double sum = 0;
    double min = 0;
    double max = 0;
    uint64_t numbers = 0;
    uint64_t non_blank = 0;

    void add_number(double x) {
        min = numbers == 0 ? x : std::min(min, x);
        max = numbers == 0 ? x : std::max(max, x);
        sum += x;
        ++numbers;
        ++non_blank;
    }
};

// Adds one value; an error is returned as the function's result.
std::optional<EvalValue> tally_value(Tally& tally, const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: tally.add_number(value.number); break;
        case EvalValue::Kind::Error: return value;
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Bool: ++tally.non_blank; break;
        default: break;
    }
    return std::nullopt;
}

// A stored value needs no evaluation; it is read in place, without copying texts.
std::optional<EvalValue> tally_stored(Tally& tally, const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Number: tally.add_number(value.number); break;
        case CellValue::Kind::Error: return EvalValue::make_error(value.text);
        case CellValue::Kind::Text:
        case CellValue::Kind::Bool: ++tally.non_blank; break;
        case CellValue::Kind::Empty: break;
    }
    return std::nullopt;
}

// Every stored cell of the range is evaluated first (an abort ends the
// function at once); then the values count in order, the first error wins.
[[gnu::noinline]] std::optional<EvalValue> tally_range(EvalContext& ctx, Tally& tally, const Expr::Range& range,
                                                       size_t sheet) {
    if (range.sheet) {
        auto target = find_sheet(ctx.workbook, *range.sheet);
        if (!target) return EvalValue::make_error("#REF!");
        sheet = *target;
    }
    uint64_t cells = uint64_t(range.row2 - range.row1 + 1) * uint64_t(range.col2 - range.col1 + 1);
    if (cells > kRangeCellCap)
        return EvalValue::unsupported(fmt::format("range {}:{} has {} cells, over the {} cap",
                                                  a1_text({range.row1, range.col1}),
                                                  a1_text({range.row2, range.col2}), cells, kRangeCellCap));
    if (sheet >= ctx.workbook.sheets.size()) return EvalValue::make_error("#REF!");
    const CellMap& stored = ctx.workbook.sheets[sheet].cells;
    std::optional<EvalValue> first_error;
    auto it = stored.lower_bound({range.row1, range.col1});
    while (it != stored.end() && it->first.row <= range.row2) {
        CellAddr addr = it->first;
        if (addr.col < range.col1) {
            it = stored.lower_bound({addr.row, range.col1});
            continue;
        }
        if (addr.col > range.col2) {
            it = stored.lower_bound({addr.row + 1, range.col1});
            continue;
        }
        const Cell& cell = it->second;
        ++it;
        std::optional<EvalValue> error;
        if (!cell.formula) {
            if (!first_error) error = tally_stored(tally, cell.value);
        } else {
            EvalValue value = evaluate_cell(ctx, sheet, addr.row, addr.col);
            if (value.is_abort()) return value;
            if (!first_error) error = tally_value(tally, value);
        }
        if (error) first_error = std::move(error);
    }
    return first_error;
}

}  // namespace

EvalValue aggregate_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet) {
    Tally tally;
    for (const Expr& arg : args) {
        std::optional<EvalValue> stop;
        if (auto* range = arg.get<Expr::Range>()) {
            stop = tally_range(ctx, tally, *range, sheet);
        } else {
            EvalValue value = evaluate(ctx, arg, sheet);
            if (value.is_abort()) return value;
            stop = tally_value(tally, value);
        }
        if (stop) return *stop;
    }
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

}  // namespace cellvet
