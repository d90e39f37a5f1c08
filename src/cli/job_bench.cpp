#include "cli/jobs.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_bench_job(const BenchArgs& args) {
    auto workbook = load_workbook(args.file);
    if (!workbook) return AppError{workbook.error()};
    return 0;
}

}  // namespace cellvet
