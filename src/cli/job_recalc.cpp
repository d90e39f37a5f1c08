#include <cmath>

#include "cli/jobs.h"
#include "cli/recalc_summary.h"
#include "cli/truncation_notice.h"
#include "recalc/recalc_check.h"
#include "report/report_views.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

std::string shaped_text(RecalcReport report, const RecalcArgs& args) {
    if (args.json) return recalc_json_page(std::move(report), args.shape, JsonStyle::Pretty);
    // The summary never lists ok cells, so neither shows nor counts them.
    ShapeOptions shape = args.shape;
    if (shape.categories.empty()) shape.categories = {"mismatch", "error", "unsupported", "circular"};
    std::erase(shape.categories, "ok");
    if (shape.categories.empty()) shape.categories = {"none"};
    return recalc_text_page(std::move(report), shape, [](const RecalcReport& page, const Truncation* truncation) {
        std::string text = recalc_summary(page);
        if (truncation) text += truncation_notice(*truncation, "cell(s)");
        return text;
    });
}

}  // namespace

Result<int> run_recalc_job(const RecalcArgs& args) {
    // Checked before anything is opened; -0 compares equal to 0 and passes.
    if (!std::isfinite(args.tolerance) || args.tolerance < 0 || args.tolerance > 1)
        return AppError{"tolerance must be a finite number in [0, 1]"};
    const RunLimits limits = run_limits(args.large, args.threads);
    auto workbook = load_workbook(args.file, limits.load);
    if (!workbook) return AppError{workbook.error()};
    RecalcReport report = run_recalc(*workbook, display_name(args.file), args.tolerance, limits.work_units);
    const int status = report.mismatch + report.error + report.circular > 0 ? 1 : 0;
    const std::vector<std::string> inputs{args.file};
    const std::vector<FileIdentity> opened = opened_inputs({&*workbook});
    Result<void> written;
    if (args.shape.active())
        written = write_report(shaped_text(std::move(report), args), args.output, inputs, opened);
    else if (args.json)
        written = write_json_report([&](JsonWriter& out) { write_recalc_report(out, report); }, args.output, inputs, opened);
    else
        written = write_report(recalc_summary(report), args.output, inputs, opened);
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
