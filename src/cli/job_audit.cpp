#include "audit/audit.h"
#include "cli/audit_summary.h"
#include "cli/jobs.h"
#include "util/json.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_audit_job(const AuditArgs& args) {
    auto workbook = load_workbook(args.file);
    if (!workbook) return AppError{workbook.error()};
    AuditReport report = run_audit(*workbook, display_name(args.file));
    std::string text = args.json ? json_pretty(audit_report_json(report)) + "\n"
                                 : audit_summary(report, args.max_findings);
    auto written = write_report(text, args.output, {args.file}, opened_inputs({&*workbook}));
    if (!written) return AppError{written.error()};
    return report.summary.errors > 0 ? 1 : 0;
}

}  // namespace cellvet
