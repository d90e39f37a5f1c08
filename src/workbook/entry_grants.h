// Reading a package's entries within a grant of memory, for parts read side
// by side on several threads (see util/memory_grants.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"
#include "workbook/package.h"

namespace cellvet {

// read_entry_uncounted for a reader holding a grant of `grant` bytes: absent,
// with nothing kept, once the entry runs past the grant, so that a lying
// declared size cannot make it hold more.
Result<std::optional<std::string>> read_entry_within(Package& package, std::string_view name, uint64_t grant);
// The uncompressed size an entry declares (0 for no such entry); only a hint.
uint64_t declared_entry_size(const Package& package, std::string_view name);
// How many bytes of parts the threads of one load may hold at once: 64 MiB
// under the default caps, raised with them by `--large`.
inline uint64_t parallel_read_share(const LoadLimits& limits) { return limits.max_entry_bytes / 25 * 16; }

}  // namespace cellvet
