// Cells that break the pattern of the formulas copied down their column.
#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "audit/audit_run.h"

namespace cellvet::audit {
namespace {

constexpr size_t kMinRunLength = 3;
constexpr std::array<std::string_view, 7> kTotalFunctions = {"SUM",   "MIN",     "MAX",     "COUNT",
                                                             "COUNTA", "AVERAGE", "SUBTOTAL"};

// `run_entries` are vertically adjacent formula cells of one column, top down.
void check_run(AuditRun& run, const FormulaEntry* const* run_entries, size_t length) {
    if (length < kMinRunLength) return;
    std::unordered_map<uint32_t, uint64_t> counts;  // pattern id -> occurrences
    for (size_t i = 0; i < length; ++i) ++counts[run_entries[i]->pattern];
    auto dominant = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > dominant->second) dominant = it;
    if (dominant->second * 5 < length * 3) return;

    const FormulaEntry& first = *run_entries[0];
    std::string detail = fmt::format("column {} rows {}\u2013{} share one pattern; this cell does not",
                                     column_letters(first.addr.col), first.addr.row,
                                     run_entries[length - 1]->addr.row);
    const std::string& dominant_key = run.table.pattern_text(dominant->first);
    for (size_t i = 0; i < length; ++i) {
        const FormulaEntry& e = *run_entries[i];
        if (e.pattern == dominant->first || counts[e.pattern] != 1 || e.total_row) continue;
        run.add_at(Severity::Warning, "inconsistent_formula", e,
                   fmt::format("formula differs from the {} other formulas in this column run (pattern {} vs "
                               "dominant {})",
                               dominant->second, run.table.pattern_text(e.pattern), dominant_key),
                   detail);
    }
}

// Cuts one column's formulas (ascending rows) into runs of consecutive rows.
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

bool is_total_row(const Expr& tree, uint32_t col) {
    const auto* call = tree.get<Expr::Call>();
    if (!call || std::find(kTotalFunctions.begin(), kTotalFunctions.end(), call->name) == kTotalFunctions.end())
        return false;
    return std::any_of(call->args.begin(), call->args.end(), [&](const Expr& arg) {
        const auto* range = arg.get<Expr::Range>();
        return range && range->col1 == col && range->col2 == col;
    });
}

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
