// Advice to the kernel that a large buffer about to be filled should be backed
// by huge pages, so that filling it does not fault in 4 KiB pages one by one.
#pragma once

#include <cstddef>
#include <memory>

namespace cellvet {

// Advises the 2 MiB-aligned interior of [data, data + bytes); small buffers
// and failures are ignored (the advice only affects speed).
void advise_huge_pages(const void* data, size_t bytes);

// For vectors that grow to tens of megabytes: each new buffer is advised
// before the vector copies into it or fills it, so none of it is faulted in
// 4 KiB at a time.
template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        T* p = std::allocator<T>().allocate(n);
        advise_huge_pages(p, n * sizeof(T));
        return p;
    }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }
};

}  // namespace cellvet
