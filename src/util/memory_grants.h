// A memory budget shared by threads working side by side, so that running
// more of them never holds more memory at once than the budget (or the one
// task that is larger than the whole budget, running alone).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace cellvet {

class MemoryGrants {
public:
    explicit MemoryGrants(uint64_t budget) : budget_(budget) {}

    // Waits until `bytes` fit beside what is granted already, or nothing is
    // granted (a task over the whole budget then runs alone), and grants them.
    void acquire(uint64_t bytes);
    void release(uint64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    uint64_t budget_;
    uint64_t granted_ = 0;
};

// Holds a grant for one scope.
class MemoryGrant {
public:
    MemoryGrant(MemoryGrants& grants, uint64_t bytes) : grants_(grants), bytes_(bytes) { grants_.acquire(bytes_); }
    ~MemoryGrant() { grants_.release(bytes_); }
    MemoryGrant(const MemoryGrant&) = delete;
    MemoryGrant& operator=(const MemoryGrant&) = delete;

private:
    MemoryGrants& grants_;
    uint64_t bytes_;
};

}  // namespace cellvet
