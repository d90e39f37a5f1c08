// An aggregate whose range stops one cell short of the numbers it evidently
// covers: the cell just past the range holds a number that continues the
// block, and the same aggregate in the neighbouring row or column (across
// the range) takes that cell in. Both conditions together keep headers,
// subtotal layouts and ranges that end at a block's edge out of it.
#include <array>

#include <fmt/format.h>

#include "audit/deep_checks.h"

namespace cellvet::audit {
namespace {

// The range relative to its formula's cell.
struct RelativeRange {
    int64_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    friend bool operator==(const RelativeRange&, const RelativeRange&) = default;
};

RelativeRange relative(const FormulaShape& s, CellAddr at) {
    return {int64_t(s.row1) - at.row, int64_t(s.col1) - at.col, int64_t(s.row2) - at.row, int64_t(s.col2) - at.col};
}

// "sum" / "sums" and so on, for one neighbour or two.
std::string verb(uint8_t aggregate, bool plural) {
    const std::string_view name = aggregate_name(aggregate);
    if (name == "SUM") return plural ? "sum" : "sums";
    if (name == "AVERAGE") return plural ? "average" : "averages";
    if (name == "COUNT") return plural ? "count" : "counts";
    return fmt::format("{} the {} of", plural ? "take" : "takes", name);
}

struct Omission {
    CellAddr left_out;
    RelativeRange wanted;  // what the neighbours use
};

}  // namespace

void check_ranges_omitting_adjacent(AuditRun& run) {
    const auto& entries = run.table.entries();
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const FormulaShape& shape = run.shapes[i];
        if (shape.aggregate == 0) continue;
        const FormulaEntry& e = entries[i];
        const bool down = shape.col1 == shape.col2;  // the range runs down a column
        const int64_t dr = down ? 1 : 0, dc = down ? 0 : 1;
        const RelativeRange own = relative(shape, e.addr);

        // The two ends of the range: the cell past each, and the range that would take it in.
        std::array<Omission, 2> ends;
        ends[0].left_out = CellAddr{uint32_t(shape.row2 + dr), uint32_t(shape.col2 + dc)};
        ends[0].wanted = {own.row1, own.col1, own.row2 + dr, own.col2 + dc};
        ends[1].left_out = CellAddr{uint32_t(shape.row1 - dr), uint32_t(shape.col1 - dc)};
        ends[1].wanted = {own.row1 - dr, own.col1 - dc, own.row2, own.col2};
        const std::array<CellAddr, 2> inside = {CellAddr{shape.row2, shape.col2}, CellAddr{shape.row1, shape.col1}};

        for (size_t end = 0; end < ends.size(); ++end) {
            const Omission& o = ends[end];
            if (o.left_out == e.addr || o.left_out.row < 1 || o.left_out.col < 1) continue;
            if (!holds_number(cell_at(run, e.sheet, o.left_out.row, o.left_out.col)) ||
                !holds_number(cell_at(run, e.sheet, inside[end].row, inside[end].col)))
                continue;
            // The neighbours across the range: left and right of a column's
            // aggregate, above and below a row's.
            bool takes_it[2] = {false, false};
            bool agrees = false;
            for (int side = 0; side < 2; ++side) {
                const int64_t sign = side == 0 ? -1 : 1;
                auto n = formula_at(run, e.sheet, e.addr.row + sign * dc, e.addr.col + sign * dr);
                if (!n || run.shapes[*n].aggregate != shape.aggregate) continue;
                const RelativeRange theirs = relative(run.shapes[*n], entries[*n].addr);
                takes_it[side] = theirs == o.wanted;
                agrees = agrees || theirs == own;
            }
            if (agrees || (!takes_it[0] && !takes_it[1])) continue;

            const bool both = takes_it[0] && takes_it[1];
            std::string who = down ? (both ? "the columns left and right" : takes_it[0] ? "the column to the left"
                                                                                         : "the column to the right")
                                   : (both ? "the rows above and below" : takes_it[0] ? "the row above"
                                                                                      : "the row below");
            const int64_t first = down ? e.addr.row + o.wanted.row1 : e.addr.col + o.wanted.col1;
            const int64_t last = down ? e.addr.row + o.wanted.row2 : e.addr.col + o.wanted.col2;
            std::string span = down ? fmt::format("rows {}:{}", first, last)
                                    : fmt::format("{}:{}", column_letters(uint32_t(first)),
                                                  column_letters(uint32_t(last)));
            run.add_at(Severity::Warning, "range_omits_adjacent", e,
                       fmt::format("={} leaves out {}; {} {} {}", *e.cell->formula, a1_text(o.left_out), who,
                                   verb(shape.aggregate, both), span));
            break;
        }
    }
}

}  // namespace cellvet::audit
