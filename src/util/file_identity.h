// The identity of an open file (device and inode), recorded when an input is
// read so that no later path spelling or rename can make us write over it.
#pragma once

#include <cstdint>

namespace cellvet {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    friend constexpr bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace cellvet
