// Large buffers filled once from start to end fault in far fewer pages when
// the kernel may back them with huge pages.
#pragma once

#include <cstddef>

namespace cellvet {

// Advises huge pages for the 2 MB-aligned interior of [data, data + bytes)
// before it is first written; a no-op for buffers smaller than that.
void advise_huge_pages(const void* data, size_t bytes);

}  // namespace cellvet
