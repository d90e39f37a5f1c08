#include "report/gated_audit.h"

#include "report/findings_since.h"

namespace cellvet {

AuditReport gated_audit(const Workbook& workbook, const std::string& name, const AuditRequest& request) {
    AuditReport report = run_audit(workbook, name, request.depth, request.work_units, request.parallelism);
    if (request.since) {
        const AuditReport old_report = run_audit(request.since->workbook, request.since->name, request.depth,
                                                 request.work_units, request.parallelism);
        keep_findings_since(report, workbook, old_report, request.since->workbook);
    }
    // Assertions are the agent's own questions: asked of this version only,
    // and always answered.
    add_assertion_findings(report, check_expectations(workbook, request.expectations, request.work_units));
    return report;
}

}  // namespace cellvet
