/*
 * Runs the audit passes over a workbook in a fixed order and gathers their results into one
 * report. All passes share one AuditRun, which carries the work budget, the formula table, the
 * findings and the counts from each pass to the next. The two shorter overloads fill in Standard
 * depth and default parallelism.
 */
#include "audit/run_audit.h"

#include <algorithm>

#include "audit/audit_run.h"
#include "audit/deep_checks.h"
#include "audit/security_checks.h"

namespace cellvet {

AuditReport run_audit(const Workbook& workbook, const std::string& file, uint64_t work_units) {
    return run_audit(workbook, file, AuditDepth::Standard, work_units);
}

AuditReport run_audit(const Workbook& workbook, const std::string& file, AuditDepth depth, uint64_t work_units) {
    return run_audit(workbook, file, depth, work_units, AuditParallelism{});
}

AuditReport run_audit(const Workbook& workbook, const std::string& file, AuditDepth depth, uint64_t work_units,
                      const AuditParallelism& parallelism) {
    audit::AuditRun run(workbook);
    // Set before any pass runs, so every pass draws on the same pool of units.
    run.budget = WorkBudget(work_units);
    run.deep = depth == AuditDepth::Deep;
    audit::check_workbook_settings(run);
    std::vector<SheetInfo> sheets = audit::sheet_statistics(run);
    audit::build_formula_table(run, parallelism);
    run.table.finish();
    // Formula findings are moved in first, so they come before those of every later pass.
    for (Finding& f : run.formula_findings) run.findings.push_back(std::move(f));
    run.formula_findings = {};
    audit::find_circular_references(run);
    audit::trace_inherited_errors(run);
    // Comes after circular-reference and inherited-error tracing; every pass below runs once the
    // table's references are released.
    run.table.release_refs();
    audit::check_column_runs(run);
    if (run.deep) audit::run_deep_checks(run);
    audit::check_stale_values(run);
    std::vector<NameInfo> names = audit::check_defined_names(run);
    std::vector<LinkInfo> links = audit::check_external_links(run);
    audit::check_workbook_security(run);
    audit::report_unfinished_passes(run);
    // Moves empty_ref findings whose message contains kHeaderRowMark to the front;
    // stable_partition keeps the order within both groups.
    std::stable_partition(run.findings.begin(), run.findings.end(), [](const Finding& f) {
        return f.category == "empty_ref" && f.message.find(audit::kHeaderRowMark) != std::string::npos;
    });

    AuditReport report;
    report.file = file;
    report.sheets = std::move(sheets);
    report.defined_names = std::move(names);
    report.external_links = std::move(links);
    report.summary = run.counts;
    // Starts from the counts the passes kept and adds one error, warning or info for each finding.
    for (const Finding& f : run.findings) count_severity(report.summary, f.severity);
    report.findings = std::move(run.findings);
    report.full_calc_on_load = workbook.full_calc_on_load;
    report.calc_mode_manual = workbook.calc_mode_manual;
    report.parse_warnings = workbook.parse_warnings;
    return report;
}

}  // namespace cellvet
