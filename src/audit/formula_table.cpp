// Parsing every formula once and digesting it for the later passes.
#include "audit/audit_run.h"
#include "audit/deep_checks.h"
#include "audit/formula_checks.h"
#include "audit/reference_walk.h"
#include "formula/parser.h"
#include "formula/pattern_key.h"

namespace cellvet::audit {

void build_formula_table(AuditRun& run) {
    const auto& sheets = run.workbook.sheets;
    FormulaChecks checks(run);
    FormulaShaper shaper(run.index);
    run.table.reserve(run.counts.formulas);
    for (uint32_t s = 0; s < sheets.size(); ++s) {
        for (const auto& [addr, cell] : sheets[s].cells) {
            if (!cell.formula) continue;
            Result<ExprId> root = parse_formula(run.table.trees(), *cell.formula);
            if (!root) {
                Finding f;
                f.category = "unparsable_formula";
                f.message = "formula could not be parsed: " + root.error();
                f.sheet = sheets[s].name;
                f.cell = a1_text(addr);
                f.detail = "formula: =" + cell.formula.str();
                f.severity = Severity::Error;
                run.findings.push_back(std::move(f));
                continue;
            }
            FormulaEntry entry{s, addr, &cell, *root};
            const Expr tree = run.table.tree(entry);
            checks.check(entry, tree);
            entry.refs_begin = uint32_t(run.table.refs().size());
            collect_ref_items(run.index, tree, s, run.table.refs(), addr, cell.formula_kind != FormulaKind::Array);
            entry.refs_end = uint32_t(run.table.refs().size());
            entry.pattern = run.table.intern_pattern(pattern_key(tree, addr.row, addr.col));
            entry.total_row = is_total_of_line(tree, RunAxis::Column, addr.col);
            if (run.deep) run.shapes.push_back(shaper.shape(tree, s, addr));
            run.table.add(entry);
        }
    }
}

}  // namespace cellvet::audit
