#include "cli/diff_summary.h"
#include "cli/jobs.h"
#include "diff/run_diff.h"
#include "util/json.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_diff_job(const DiffArgs& args) {
    // B is not opened when A fails: only the first failure is reported.
    auto a = load_workbook(args.file_a);
    if (!a) return AppError{a.error()};
    auto b = load_workbook(args.file_b);
    if (!b) return AppError{b.error()};

    const DiffReport report = run_diff(*a, display_name(args.file_a), *b, display_name(args.file_b));
    const std::string text = args.json ? json_pretty(diff_report_json(report)) + "\n" : diff_summary(report);
    auto written = write_report(text, args.output, {args.file_a, args.file_b}, opened_inputs({&*a, &*b}));
    if (!written) return AppError{written.error()};
    return report.summary.total_changes > 0 ? 1 : 0;
}

}  // namespace cellvet
