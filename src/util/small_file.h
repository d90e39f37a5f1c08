// Reading a whole file the user names beside the workbooks (a baseline, a
// list of expectations), never more than a cap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace cellvet {

// The bytes of `path`; fails with one line naming `what` ("baseline") when
// the file cannot be read or is over `max_bytes`.
Result<std::string> read_small_file(const std::string& path, uint64_t max_bytes, std::string_view what);

}  // namespace cellvet
