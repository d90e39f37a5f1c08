// Cells that break the pattern of the formulas copied down their column.
#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "audit/audit_run.h"
#include "formula/translate.h"

namespace cellvet::audit {
namespace {

constexpr size_t kMinRunLength = 3;
constexpr std::array<std::string_view, 7> kTotalFunctions = {"SUM",   "MIN",     "MAX",     "COUNT",
                                                             "COUNTA", "AVERAGE", "SUBTOTAL"};

struct RunEntry {
    uint32_t row;
    std::string key;
    const FormulaEntry* formula;
};

// A total of the cells of its own column, such as SUM(C2:C9) below a run.
bool is_total_row(const FormulaEntry& entry) {
    const auto* call = entry.expr.get<Expr::Call>();
    if (!call || std::find(kTotalFunctions.begin(), kTotalFunctions.end(), call->name) == kTotalFunctions.end())
        return false;
    return std::any_of(call->args.begin(), call->args.end(), [&](const Expr& arg) {
        const auto* range = arg.get<Expr::Range>();
        return range && range->col1 == entry.addr.col && range->col2 == entry.addr.col;
    });
}

// `formulas` are vertically adjacent formula cells of one column, top down.
void check_run(AuditRun& run, const FormulaEntry* const* formulas, size_t length) {
    if (length < kMinRunLength) return;
    std::vector<RunEntry> entries;
    entries.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const FormulaEntry* f = formulas[i];
        entries.push_back(RunEntry{f->addr.row, pattern_key(f->expr, f->addr.row, f->addr.col), f});
    }
    std::unordered_map<std::string_view, uint64_t> counts;
    for (const RunEntry& e : entries) ++counts[e.key];
    auto dominant = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > dominant->second) dominant = it;
    if (dominant->second * 5 < length * 3) return;

    std::string detail = fmt::format("column {} rows {}\u2013{} share one pattern; this cell does not",
                                     column_letters(entries.front().formula->addr.col), entries.front().row,
                                     entries.back().row);
    for (const RunEntry& e : entries) {
        if (e.key == dominant->first || counts[e.key] != 1 || is_total_row(*e.formula)) continue;
        run.add_at(Severity::Warning, "inconsistent_formula", *e.formula,
                   fmt::format("formula differs from the {} other formulas in this column run (pattern {} vs "
                               "dominant {})",
                               dominant->second, e.key, dominant->first),
                   detail);
    }
}

// Cuts one column's formulas (ascending rows) into runs of consecutive rows.
// Pattern keys are only built for runs long enough to be judged.
void check_column(AuditRun& run, const FormulaEntry* const* column, size_t size) {
    size_t begin = 0;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || column[i]->addr.row != column[i - 1]->addr.row + 1) {
            check_run(run, column + begin, i - begin);
            begin = i;
        }
    }
}

}  // namespace

void check_column_runs(AuditRun& run) {
    const auto& entries = run.table.entries();
    size_t sheet_begin = 0;
    while (sheet_begin < entries.size()) {
        uint32_t sheet = entries[sheet_begin].sheet;
        size_t sheet_end = sheet_begin;
        while (sheet_end < entries.size() && entries[sheet_end].sheet == sheet) ++sheet_end;

        // The sheet's formulas in column order (stable, so rows stay ascending).
        std::vector<const FormulaEntry*> by_column;
        by_column.reserve(sheet_end - sheet_begin);
        for (size_t i = sheet_begin; i < sheet_end; ++i) by_column.push_back(&entries[i]);
        std::stable_sort(by_column.begin(), by_column.end(),
                         [](const FormulaEntry* a, const FormulaEntry* b) { return a->addr.col < b->addr.col; });

        for (size_t i = 0; i < by_column.size();) {
            size_t start = i;
            while (i < by_column.size() && by_column[i]->addr.col == by_column[start]->addr.col) ++i;
            check_column(run, by_column.data() + start, i - start);
        }
        sheet_begin = sheet_end;
    }
}

}  // namespace cellvet::audit
