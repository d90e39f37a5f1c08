#include "audit/audit.h"
#include "cli/audit_summary.h"
#include "cli/jobs.h"
#include "cli/truncation_notice.h"
#include "report/report_views.h"
#include "util/json.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

std::string shaped_text(AuditReport report, const Workbook& workbook, const AuditArgs& args) {
    if (args.json) return audit_json_page(std::move(report), workbook, args.shape, JsonStyle::Pretty);
    return audit_text_page(std::move(report), workbook, args.shape,
                           [&](const AuditReport& page, const Truncation* truncation) {
                               std::string text = audit_summary(page, args.max_findings);
                               if (truncation) text += truncation_notice(*truncation, "finding(s)");
                               return text;
                           });
}

}  // namespace

Result<int> run_audit_job(const AuditArgs& args) {
    auto workbook = load_workbook(args.file);
    if (!workbook) return AppError{workbook.error()};
    AuditReport report =
        run_audit(*workbook, display_name(args.file), args.deep ? AuditDepth::Deep : AuditDepth::Standard);
    const int status = report.summary.errors > 0 ? 1 : 0;
    std::string text;
    if (args.shape.active())
        text = shaped_text(std::move(report), *workbook, args);
    else
        text = args.json ? json_pretty(audit_report_json(report)) + "\n" : audit_summary(report, args.max_findings);
    auto written = write_report(text, args.output, {args.file}, opened_inputs({&*workbook}));
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
