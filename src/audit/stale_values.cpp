// Cached values that disagree with a limited recalculation of their formula.
#include <fmt/format.h>

#include "audit/audit_run.h"
#include "recalc/evaluator.h"
#include "recalc/recalc_check.h"

namespace cellvet::audit {
namespace {

constexpr double kRelativeTolerance = 1e-9;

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
    for (uint64_t key : run.cycle_members)
        if (std::optional<uint32_t> at = run.table.position(key)) {
            const FormulaEntry& member = run.table.entries()[*at];
            mark_circular(context, member.sheet, *member.cell);
        }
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
        // Only two values that disagree say the cache is stale. A recalculated
        // error against a cached value says more often that the evaluator
        // missed a rule than that the file is stale; the recalc check lists
        // those, and cached errors have a finding of their own.
        if (entry.cell->value.kind == CellValue::Kind::Error ||
            compare_with_cached(entry.cell->value, result, kRelativeTolerance) != RecalcStatus::Mismatch)
            continue;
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
