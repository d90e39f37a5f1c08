#include "util/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace cellvet {

void advise_huge_pages(const void* data, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    auto start = reinterpret_cast<uintptr_t>(data);
    uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    // Only the aligned interior, which lies wholly inside the buffer; the
    // advice is a hint and its failure changes nothing.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace cellvet
