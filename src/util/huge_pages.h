// Advice to the kernel that a large buffer about to be filled should be backed
// by huge pages, so that filling it does not fault in 4 KiB pages one by one.
#pragma once

#include <cstddef>

namespace cellvet {

// Advises the 2 MiB-aligned interior of [data, data + bytes); small buffers
// and failures are ignored (the advice only affects speed).
void advise_huge_pages(const void* data, size_t bytes);

}  // namespace cellvet
