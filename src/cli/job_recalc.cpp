#include <cmath>

#include "cli/jobs.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_recalc_job(const RecalcArgs& args) {
    // Checked before anything is opened; -0 compares equal to 0 and passes.
    if (!std::isfinite(args.tolerance) || args.tolerance < 0 || args.tolerance > 1)
        return AppError{"tolerance must be a finite number in [0, 1]"};
    auto workbook = load_workbook(args.file);
    if (!workbook) return AppError{workbook.error()};
    return 0;
}

}  // namespace cellvet
