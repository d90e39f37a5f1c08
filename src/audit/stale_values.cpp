// Cached values that disagree with a limited recalculation of their formula.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "audit/audit_run.h"
#include "recalc/evaluator.h"

namespace cellvet::audit {
namespace {

constexpr double kRelativeTolerance = 1e-9;

// Whether a recalculated value agrees with the cached one. Cached empties and
// cached errors are never reported.
bool agrees(const CellValue& cached, const EvalValue& result) {
    switch (cached.kind) {
        case CellValue::Kind::Empty:
        case CellValue::Kind::Error: return true;
        case CellValue::Kind::Number: {
            // LibreOffice caches a formula's TRUE or FALSE as 1 or 0.
            if (result.kind == EvalValue::Kind::Bool) return cached.number == (result.boolean ? 1.0 : 0.0);
            if (result.kind != EvalValue::Kind::Number) return false;
            double x = cached.number, y = result.number;
            if (std::isnan(x) || std::isnan(y)) return false;
            return std::fabs(x - y) <= kRelativeTolerance * std::max({1.0, std::fabs(x), std::fabs(y)});
        }
        case CellValue::Kind::Text: return result.kind == EvalValue::Kind::Text && result.text == cached.text.view();
        case CellValue::Kind::Bool: return result.kind == EvalValue::Kind::Bool && result.boolean == cached.boolean;
    }
    return true;
}

// The evaluator reads the trees the table already holds instead of parsing
// the formulas a second time.
class TableTrees final : public ParsedFormulas {
public:
    explicit TableTrees(const FormulaTable& table) : table_(table) {}
    std::optional<Expr> find(uint64_t key) const override {
        std::optional<uint32_t> position = table_.position(key);
        if (!position) return std::nullopt;
        return table_.tree(table_.entries()[*position]);
    }

private:
    const FormulaTable& table_;
};

}  // namespace

void check_stale_values(AuditRun& run) {
    // One context for the whole pass: each cell is computed at most once.
    EvalContext context(run.workbook, &run.binding);
    const TableTrees trees(run.table);
    context.parsed = &trees;
    context.budget = run.budget;
    // Once the budget is spent every cell not yet computed is unsupported,
    // which costs a look-up each.
    uint64_t uncached = 0;
    for (const FormulaEntry& entry : run.table.entries()) {
        const bool cached = entry.cell->value.kind != CellValue::Kind::Empty;
        uncached += !cached;
        if (run.cycle_members.count(entry.key())) {
            ++run.counts.recalc_circular;
            continue;
        }
        EvalValue result = evaluate_cell(context, entry.sheet, entry.addr.row, entry.addr.col);
        if (result.kind == EvalValue::Kind::Unsupported) {
            ++run.counts.recalc_unsupported;
            continue;
        }
        if (result.kind == EvalValue::Kind::Circular) {
            ++run.counts.recalc_circular;
            continue;
        }
        ++run.counts.recalc_checked;
        run.counts.recalc_verified += cached;
        if (agrees(entry.cell->value, result)) continue;
        ++run.counts.recalc_mismatch;
        run.add_at(Severity::Warning, "stale_cached_value", entry,
                   fmt::format("cached value {} does not match recalculated {}", display_text(entry.cell->value),
                               value_text(result)),
                   "formula: =" + entry.cell->formula.str());
    }
    if (context.budget.exhausted()) run.unfinished.push_back("stale cached values");
    // A file written by a script without a calculation engine: every cached
    // value an agent reads from it is missing.
    if (!run.table.entries().empty() && uncached == run.table.entries().size())
        run.add(Severity::Info, "no_cached_values",
                "values not computed by a calculation engine: every value read from this file is missing or stale");
    run.budget = context.budget;
}

}  // namespace cellvet::audit
