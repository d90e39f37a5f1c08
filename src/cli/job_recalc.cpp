#include <cmath>

#include "cli/jobs.h"
#include "cli/recalc_summary.h"
#include "recalc/recalc_check.h"
#include "util/json.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_recalc_job(const RecalcArgs& args) {
    // Checked before anything is opened; -0 compares equal to 0 and passes.
    if (!std::isfinite(args.tolerance) || args.tolerance < 0 || args.tolerance > 1)
        return AppError{"tolerance must be a finite number in [0, 1]"};
    auto workbook = load_workbook(args.file);
    if (!workbook) return AppError{workbook.error()};
    RecalcReport report = run_recalc(*workbook, display_name(args.file), args.tolerance);
    std::string text = args.json ? json_pretty(recalc_report_json(report)) + "\n" : recalc_summary(report);
    auto written = write_report(text, args.output, {args.file}, opened_inputs({&*workbook}));
    if (!written) return AppError{written.error()};
    return report.mismatch + report.error + report.circular > 0 ? 1 : 0;
}

}  // namespace cellvet
