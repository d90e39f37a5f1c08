// Cells that break the pattern of the formula copied across their row: the
// column-run rule turned on its side.
#include <unordered_set>

#include "audit/deep_checks.h"

namespace cellvet::audit {
namespace {

// Totals of their own row are meant to differ. So are the first and last
// cells of a row run far more often than not: an opening balance before the
// running ones, a closing formula after them. And a cell whose formula is
// copied down its column belongs to a column of its own kind (a ratio among
// amounts, a total row's percentage): rows cross such columns by design.
bool row_exempt(const AuditRun& run, const FormulaEntry& e, size_t position, size_t length) {
    if (position == 0 || position + 1 == length) return true;
    if (run.region_outliers.count(e.key())) return true;  // already reported with its whole block
    if (run.pattern_breaks.count(e.key())) return true;   // already reported against its neighbours
    if (run.shapes[&e - run.table.entries().data()].row_total) return true;
    for (int64_t drow : {-1, 1}) {
        auto other = formula_at(run, e.sheet, int64_t(e.addr.row) + drow, e.addr.col);
        if (other && run.table.entries()[*other].pattern == e.pattern) return true;
    }
    return false;
}

}  // namespace

void check_row_runs(AuditRun& run) {
    // Entries are in row-major order, so a row run is a stretch of them.
    const auto& entries = run.table.entries();
    const size_t first_finding = run.findings.size();
    std::vector<uint64_t> reported;  // one key per finding from here on
    std::vector<const FormulaEntry*> current;
    auto flush = [&] {
        check_formula_run(run, current.data(), current.size(), RunAxis::Row, row_exempt, &reported);
        current.clear();
    };
    for (const FormulaEntry& e : entries) {
        if (!current.empty()) {
            const FormulaEntry& prev = *current.back();
            if (prev.sheet != e.sheet || prev.addr.row != e.addr.row || prev.addr.col + 1 != e.addr.col) flush();
        }
        current.push_back(&e);
    }
    flush();

    // An odd cell with another odd cell straight above or below it marks a
    // column that differs from its rows in every row (each row a test case,
    // each column a kind of formula): a layout, not a slip.
    const std::unordered_set<uint64_t> odd(reported.begin(), reported.end());
    const auto repeats_down = [&](uint64_t key) {
        const SheetCell at = unpack_sheet_cell_key(key);
        return odd.count(sheet_cell_key(at.sheet, at.addr.row - 1, at.addr.col)) ||
               odd.count(sheet_cell_key(at.sheet, at.addr.row + 1, at.addr.col));
    };
    size_t kept = first_finding;
    for (size_t i = 0; i < reported.size(); ++i) {
        if (repeats_down(reported[i])) continue;
        if (kept != first_finding + i) run.findings[kept] = std::move(run.findings[first_finding + i]);
        ++kept;
    }
    run.findings.resize(kept);
}

}  // namespace cellvet::audit
