/*
 * Runs the bench job on one file under the job's limits and writes its text to standard output,
 * returning 0 on success.
 */
#include "cli/bench.h"
#include "cli/jobs.h"
#include "util/report_output.h"

namespace cellvet {

Result<int> run_bench_job(const BenchArgs& args) {
    auto text = run_bench(args.file, args.json, args.shape, run_limits(args.large, args.threads));
    if (!text) return AppError{text.error()};
    if (auto written = write_stdout(*text); !written) return AppError{written.error()};
    return 0;
}

}  // namespace cellvet
