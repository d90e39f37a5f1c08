/*
 * Grants bytes from one shared budget under a mutex; acquire blocks on a condition variable until
 * release makes room.
 */
#include "util/memory_grants.h"

namespace cellvet {

void MemoryGrants::acquire(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    // Comparing against budget_ - bytes avoids overflowing granted_ + bytes; e.g. budget 100,
    // granted 60, bytes 50 waits, since 60 > 50.
    released_.wait(lock, [&] { return granted_ == 0 || (bytes <= budget_ && granted_ <= budget_ - bytes); });
    granted_ += bytes;
}

void MemoryGrants::release(uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        granted_ -= bytes;
    }
    // All waiters are woken because the freed bytes may let several smaller requests fit at once.
    released_.notify_all();
}

}  // namespace cellvet
