#include <cmath>

#include "cli/jobs.h"
#include "cli/recalc_summary.h"
#include "cli/truncation_notice.h"
#include "recalc/recalc_check.h"
#include "recalc/recalc_json.h"
#include "report/report_views.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

std::string shaped_text(RecalcReport report, const RecalcArgs& args) {
    if (args.json) return recalc_json_page(std::move(report), args.shape, JsonStyle::Pretty);
    // The summary never lists ok cells, so neither shows nor counts them.
    ShapeOptions shape = args.shape;
    if (shape.categories.empty()) shape.categories = {"mismatch", "error", "unsupported", "circular", "no_cached_value"};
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
    const std::vector<std::string> inputs{args.file};
    const std::vector<FileIdentity> opened = opened_inputs({&*workbook});
    auto status_of = [](const RecalcReport& report) {
        return report.mismatch + report.error + report.circular > 0 ? 1 : 0;
    };
    Result<void> written;
    int status = 0;
    if (args.shape.active()) {
        RecalcReport report = run_recalc(*workbook, display_name(args.file), args.tolerance, limits.work_units);
        status = status_of(report);
        written = write_report(shaped_text(std::move(report), args), args.output, inputs, opened);
    } else if (args.json) {
        // Written as the cells are checked: a report of every formula cell
        // can be far larger than the workbook.
        RecalcReport report = recalc_report_head(display_name(args.file), args.tolerance);
        written = write_json_report(
            [&](JsonWriter& out) {
                begin_recalc_report(out, report);
                recalc_each(*workbook, report, limits.work_units,
                            [&out](RecalcEntry&& entry) { write_recalc_entry(out, entry); });
                end_recalc_report(out, report);
            },
            args.output, inputs, opened);
        status = status_of(report);
    } else {
        // The summary lists only the cells that are not ok.
        RecalcReport report = recalc_report_head(display_name(args.file), args.tolerance);
        recalc_each(*workbook, report, limits.work_units, [&report](RecalcEntry&& entry) {
            if (entry.status != RecalcStatus::Ok) report.entries.push_back(std::move(entry));
        });
        written = write_report(recalc_summary(report), args.output, inputs, opened);
        status = status_of(report);
    }
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
