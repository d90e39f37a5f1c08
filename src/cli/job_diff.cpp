#include "cli/diff_summary.h"
#include "cli/jobs.h"
#include "cli/truncation_notice.h"
#include "diff/run_diff.h"
#include "report/report_views.h"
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
    const RunLimits limits = run_limits(args.large, args.threads);
    auto a = load_workbook(args.file_a, limits.load);
    if (!a) return AppError{a.error()};
    auto b = load_workbook(args.file_b, limits.load);
    if (!b) return AppError{b.error()};

    DiffReport report =
        run_diff(*a, display_name(args.file_a), *b, display_name(args.file_b), DiffOptions{.align = args.align});
    const int status = report.summary.total_changes > 0 ? 1 : 0;
    const std::vector<std::string> inputs{args.file_a, args.file_b};
    const std::vector<FileIdentity> opened = opened_inputs({&*a, &*b});
    Result<void> written;
    if (args.shape.active())
        written = write_report(shaped_text(std::move(report), args), args.output, inputs, opened);
    else if (args.json)
        written = write_json_report([&](JsonWriter& out) { write_diff_report(out, report); }, args.output, inputs, opened);
    else
        written = write_report(diff_summary(report), args.output, inputs, opened);
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
