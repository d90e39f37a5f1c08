#include "cli/jobs.h"

#include "util/parallel.h"
#include "util/text.h"

namespace cellvet {

std::string display_name(const std::string& path) {
    return utf8_lossy(path);
}

RunLimits run_limits(bool large, unsigned threads) {
    RunLimits limits = large ? RunLimits::large() : RunLimits{};
    limits.load.threads = threads > 0 ? threads : default_thread_count();
    return limits;
}

}  // namespace cellvet
