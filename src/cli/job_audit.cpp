#include "audit/run_audit.h"
#include "cli/audit_summary.h"
#include "cli/jobs.h"
#include "cli/truncation_notice.h"
#include "report/finding_context.h"
#include "report/report_views.h"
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
    const RunLimits limits = run_limits(args.large, args.threads);
    auto workbook = load_workbook(args.file, limits.load);
    if (!workbook) return AppError{workbook.error()};
    AuditReport report = run_audit(*workbook, display_name(args.file),
                                   args.deep ? AuditDepth::Deep : AuditDepth::Standard, limits.work_units,
                                   AuditParallelism{.threads = limits.load.threads});
    if (args.context && args.json) add_finding_context(report.findings, *workbook);
    const int status = report.summary.errors > 0 ? 1 : 0;
    const std::vector<std::string> inputs{args.file};
    const std::vector<FileIdentity> opened = opened_inputs({&*workbook});
    Result<void> written;
    if (args.shape.active())
        written = write_report(shaped_text(std::move(report), *workbook, args), args.output, inputs, opened);
    else if (args.json)
        written = write_json_report([&](JsonWriter& out) { write_audit_report(out, report); }, args.output, inputs, opened);
    else
        written = write_report(audit_summary(report, args.max_findings), args.output, inputs, opened);
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
