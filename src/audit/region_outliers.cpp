// A formula that reads other cells than the block filled around it, in both
// directions at once. References are compared as relative sets, so =A1+B1
// and =B1+A1 agree; only what a formula reads can make it an outlier.
//
// Confidence: the cell must sit inside the block, all eight neighbours
// sharing one reference set that differs from its own. Edges of a block (its
// first and last rows and columns) often differ on purpose and are left to
// the row and column rules; inside, a single cell that disagrees with every
// neighbour in both directions is a typed-over or mis-edited copy far more
// often than a design. Outliers come largest block first.
#include <algorithm>

#include <fmt/format.h>

#include "audit/deep_checks.h"

namespace cellvet::audit {
namespace {

// Block arms are measured up to this many cells from the outlier: enough to
// rank and to name the block, and bounded whatever the sheet.
constexpr int64_t kMaxArm = 1000;

struct Outlier {
    uint64_t area = 0;
    uint32_t position = 0;
    uint32_t neighbour = 0;  // a neighbour in the block
    CellAddr first, last;    // the block, as far as its arms reach
};

bool reads_like(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col, uint64_t refs) {
    auto at = formula_at(run, sheet, row, col);
    return at && run.table.entries()[*at].reads_cells && run.shapes[*at].refs == refs;
}

int64_t arm(const AuditRun& run, uint32_t sheet, CellAddr from, int64_t drow, int64_t dcol, uint64_t refs) {
    int64_t length = 0;
    while (length < kMaxArm &&
           reads_like(run, sheet, from.row + drow * (length + 1), from.col + dcol * (length + 1), refs))
        ++length;
    return length;
}

}  // namespace

void check_region_outliers(AuditRun& run) {
    const auto& entries = run.table.entries();
    std::vector<Outlier> found;
    for (uint32_t i = 1; i < entries.size(); ++i) {
        const FormulaEntry& e = entries[i];
        const FormulaEntry& left = entries[i - 1];
        // Cheap test first: the formula just left of this one reads differently.
        if (left.sheet != e.sheet || left.addr.row != e.addr.row || left.addr.col + 1 != e.addr.col) continue;
        if (!e.reads_cells || !left.reads_cells) continue;  // constants and labels join no block
        const uint64_t block = run.shapes[i - 1].refs;
        if (block == run.shapes[i].refs) continue;
        const int64_t row = e.addr.row, col = e.addr.col;
        bool surrounded = true;
        for (int64_t dr = -1; dr <= 1 && surrounded; ++dr)
            for (int64_t dc = -1; dc <= 1 && surrounded; ++dc)
                if ((dr != 0 || dc != 0) && !reads_like(run, e.sheet, row + dr, col + dc, block)) surrounded = false;
        if (!surrounded) continue;
        const int64_t up = arm(run, e.sheet, e.addr, -1, 0, block), down = arm(run, e.sheet, e.addr, 1, 0, block);
        const int64_t before = arm(run, e.sheet, e.addr, 0, -1, block), after = arm(run, e.sheet, e.addr, 0, 1, block);
        Outlier o;
        o.area = uint64_t(up + down + 1) * uint64_t(before + after + 1);
        o.position = i;
        o.neighbour = i - 1;
        o.first = CellAddr{uint32_t(row - up), uint32_t(col - before)};
        o.last = CellAddr{uint32_t(row + down), uint32_t(col + after)};
        found.push_back(o);
    }
    std::stable_sort(found.begin(), found.end(), [](const Outlier& a, const Outlier& b) { return a.area > b.area; });

    for (const Outlier& o : found) {
        const FormulaEntry& e = entries[o.position];
        const FormulaEntry& n = entries[o.neighbour];
        run.region_outliers.insert(e.key());
        // On a function test sheet each cell tries other arguments by design.
        const bool test_case = run.on_test_sheet(e.sheet);
        run.add_at(test_case ? Severity::Info : Severity::Warning, "region_outlier", e,
                   fmt::format("={} reads other cells than the formula filled around it in {}:{}; copied here, "
                               "that formula would be {}",
                               *e.cell->formula, a1_text(o.first), a1_text(o.last),
                               formula_copied_to(run, o.neighbour, e.addr)),
                   fmt::format("the block's formula as in {}: ={}", a1_text(n.addr), *n.cell->formula));
    }
}

}  // namespace cellvet::audit
