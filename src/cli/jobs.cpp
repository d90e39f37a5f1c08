#include "cli/jobs.h"

#include "util/text.h"

namespace cellvet {

std::string display_name(const std::string& path) {
    return utf8_lossy(path);
}

}  // namespace cellvet
