/*
 * Helpers shared by the job functions: the display name of a path, and the run limits with their
 * thread count.
 */
#include "cli/jobs.h"

#include "util/parallel.h"
#include "util/text.h"

namespace cellvet {

std::string display_name(const std::string& path) {
    return utf8_lossy(path);
}

RunLimits run_limits(bool large, unsigned threads) {
    RunLimits limits = large ? RunLimits::large() : RunLimits{};
    // Zero threads means one per core, as given by default_thread_count.
    limits.load.threads = threads > 0 ? threads : default_thread_count();
    return limits;
}

RunLimits batch_limits(const BatchArgs& batch, bool large, unsigned threads) {
    // Several workbooks at once share the cores already.
    return run_limits(large, threads == 0 && batch.jobs > 1 ? 1 : threads);
}

}  // namespace cellvet
