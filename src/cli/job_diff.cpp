#include "cli/diff_summary.h"
#include "cli/jobs.h"
#include "cli/truncation_notice.h"
#include "diff/run_diff.h"
#include "report/report_views.h"
#include "util/json.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

std::string shaped_text(DiffReport report, const DiffArgs& args) {
    if (args.json) return diff_json_page(std::move(report), args.shape, JsonStyle::Pretty);
    return diff_text_page(std::move(report), args.shape, [](const DiffReport& page, const Truncation* truncation) {
        std::string text = diff_summary(page);
        if (truncation) text += truncation_notice(*truncation, "cell change(s)");
        return text;
    });
}

}  // namespace

Result<int> run_diff_job(const DiffArgs& args) {
    // B is not opened when A fails: only the first failure is reported.
    auto a = load_workbook(args.file_a);
    if (!a) return AppError{a.error()};
    auto b = load_workbook(args.file_b);
    if (!b) return AppError{b.error()};

    DiffReport report =
        run_diff(*a, display_name(args.file_a), *b, display_name(args.file_b), DiffOptions{.align = args.align});
    const int status = report.summary.total_changes > 0 ? 1 : 0;
    std::string text;
    if (args.shape.active())
        text = shaped_text(std::move(report), args);
    else
        text = args.json ? json_pretty(diff_report_json(report)) + "\n" : diff_summary(report);
    auto written = write_report(text, args.output, {args.file_a, args.file_b}, opened_inputs({&*a, &*b}));
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
