// Cells that break the pattern of the formulas copied down their column (or,
// for the deep checks, across their row).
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

}  // namespace

void check_formula_run(AuditRun& run, const FormulaEntry* const* run_entries, size_t length, RunAxis axis,
                       RunExemption exempt, std::vector<uint64_t>* reported) {
    if (length < kMinRunLength) return;
    // A pattern covering 60 % of the run is its majority, which one voting
    // pass finds without counting every pattern: uniform runs and runs with
    // no majority (most rows) end here.
    uint32_t candidate = run_entries[0]->pattern;
    size_t votes = 0;
    for (size_t i = 0; i < length; ++i) {
        if (votes == 0) candidate = run_entries[i]->pattern;
        votes += run_entries[i]->pattern == candidate ? 1 : size_t(-1);
    }
    size_t majority = 0;
    for (size_t i = 0; i < length; ++i) majority += run_entries[i]->pattern == candidate;
    if (majority == length || majority * 5 < length * 3) return;

    std::unordered_map<uint32_t, uint64_t> counts;  // pattern id -> occurrences
    for (size_t i = 0; i < length; ++i) ++counts[run_entries[i]->pattern];
    auto dominant = counts.find(candidate);

    const FormulaEntry& first = *run_entries[0];
    const FormulaEntry& last = *run_entries[length - 1];
    const bool column = axis == RunAxis::Column;
    std::string detail =
        column ? fmt::format("column {} rows {}\u2013{} share one pattern; this cell does not",
                             column_letters(first.addr.col), first.addr.row, last.addr.row)
               : fmt::format("row {} columns {}\u2013{} share one pattern; this cell does not", first.addr.row,
                             column_letters(first.addr.col), column_letters(last.addr.col));
    const std::string& dominant_key = run.table.pattern_text(dominant->first);
    for (size_t i = 0; i < length; ++i) {
        const FormulaEntry& e = *run_entries[i];
        if (e.pattern == dominant->first || counts[e.pattern] != 1 || exempt(run, e, i, length)) continue;
        if (reported) reported->push_back(e.key());
        run.add_at(Severity::Warning, column ? "inconsistent_formula" : "inconsistent_formula_row", e,
                   fmt::format("formula differs from the {} other formulas in this {} run (pattern {} vs "
                               "dominant {})",
                               dominant->second, column ? "column" : "row", run.table.pattern_text(e.pattern),
                               dominant_key),
                   detail);
    }
}

namespace {

// Cuts one column's formulas (ascending rows) into runs of consecutive rows.
void check_column(AuditRun& run, const FormulaEntry* const* column, size_t size) {
    size_t begin = 0;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || column[i]->addr.row != column[i - 1]->addr.row + 1) {
            check_formula_run(run, column + begin, i - begin, RunAxis::Column,
                              [](const AuditRun&, const FormulaEntry& e, size_t, size_t) { return e.total_row; });
            begin = i;
        }
    }
}

// A counting sort by column: stable, so rows stay ascending, and linear in
// the formulas. Columns past the sheet's last one come only from hand-built
// workbooks, which take the comparison sort.
std::vector<const FormulaEntry*> in_column_order(const FormulaEntry* first, const FormulaEntry* last) {
    std::vector<const FormulaEntry*> out(size_t(last - first));
    bool addressable = std::all_of(first, last, [](const FormulaEntry& e) { return e.addr.col <= kMaxCol; });
    if (!addressable) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = first + i;
        std::stable_sort(out.begin(), out.end(),
                         [](const FormulaEntry* a, const FormulaEntry* b) { return a->addr.col < b->addr.col; });
        return out;
    }
    std::vector<uint32_t> starts(kMaxCol + 2, 0);
    for (const FormulaEntry* e = first; e != last; ++e) ++starts[e->addr.col + 1];
    for (size_t col = 1; col < starts.size(); ++col) starts[col] += starts[col - 1];
    for (const FormulaEntry* e = first; e != last; ++e) out[starts[e->addr.col]++] = e;
    return out;
}

}  // namespace

bool is_total_of_line(const Expr& tree, RunAxis axis, uint32_t line) {
    const auto call = tree.get<Expr::Call>();
    if (!call || std::find(kTotalFunctions.begin(), kTotalFunctions.end(), call->name) == kTotalFunctions.end())
        return false;
    return std::any_of(call->args.begin(), call->args.end(), [&](const Expr& arg) {
        const auto range = arg.get<Expr::Range>();
        if (!range) return false;
        return axis == RunAxis::Column ? range->col1 == line && range->col2 == line
                                       : range->row1 == line && range->row2 == line;
    });
}

void check_column_runs(AuditRun& run) {
    const auto& entries = run.table.entries();
    size_t sheet_begin = 0;
    while (sheet_begin < entries.size()) {
        uint32_t sheet = entries[sheet_begin].sheet;
        size_t sheet_end = sheet_begin;
        while (sheet_end < entries.size() && entries[sheet_end].sheet == sheet) ++sheet_end;

        // The sheet's formulas in column order, rows still ascending.
        std::vector<const FormulaEntry*> by_column = in_column_order(entries.data() + sheet_begin,
                                                                     entries.data() + sheet_end);

        for (size_t i = 0; i < by_column.size();) {
            size_t start = i;
            while (i < by_column.size() && by_column[i]->addr.col == by_column[start]->addr.col) ++i;
            check_column(run, by_column.data() + start, i - start);
        }
        sheet_begin = sheet_end;
    }
}

}  // namespace cellvet::audit
