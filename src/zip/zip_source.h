// Random-access bytes behind a ZIP archive: an open file or a memory buffer,
// so tests and fuzzers can feed archives without touching the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.h"

namespace cellvet {

class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `len` bytes at `offset`; anything less is an error.
    virtual Result<void> read_at(uint64_t offset, void* buf, size_t len) = 0;
};

// Takes ownership of `fd` and closes it when the source is dropped.
std::unique_ptr<ZipSource> file_zip_source(int fd, uint64_t size);
std::unique_ptr<ZipSource> memory_zip_source(std::string bytes);

}  // namespace cellvet
