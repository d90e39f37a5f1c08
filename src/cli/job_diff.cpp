#include "cli/jobs.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_diff_job(const DiffArgs& args) {
    auto a = load_workbook(args.file_a);
    if (!a) return AppError{a.error()};
    auto b = load_workbook(args.file_b);
    if (!b) return AppError{b.error()};
    return 0;
}

}  // namespace cellvet
