#include "util/parallel.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cellvet {
namespace {

// Past a few threads sheets and chunks no longer come faster, while each
// thread costs a stack and an allocator arena.
constexpr unsigned kMaxDefaultThreads = 8;
// The address space one more thread may take: its stack and its arena.
constexpr uint64_t kAddressSpacePerThread = 128ull << 20;

// The cores this process may run on, which a container or `taskset` can
// hold below the machine's count.
unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Starts `work` on up to `extra` new threads; a thread the system refuses
// (no memory for its stack, a process limit) only means fewer of them.
void start_workers(std::vector<std::jthread>& pool, size_t extra, const std::function<void()>& work) {
    pool.reserve(extra);
    for (size_t t = 0; t < extra; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            return;
        }
    }
}

}  // namespace

unsigned default_thread_count() {
    unsigned threads = std::min(usable_cores(), kMaxDefaultThreads);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        threads = std::min<uint64_t>(threads, std::max<uint64_t>(1, limit.rlim_cur / kAddressSpacePerThread / 2));
    return std::max(1u, threads);
}

void for_each_index(size_t count, unsigned threads, const std::function<void(size_t)>& task) {
    size_t workers = std::min<size_t>(std::max(1u, threads), count);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_error;
    std::mutex error_mutex;
    auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            size_t i = next.fetch_add(1);
            if (i >= count) break;
            try {
                task(i);
            } catch (...) {
                std::lock_guard lock(error_mutex);
                if (!first_error) first_error = std::current_exception();
                failed = true;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        start_workers(pool, workers - 1, work);
        work();
    }
    if (first_error) std::rethrow_exception(first_error);
}

void for_each_index_in_order(size_t count, unsigned threads, size_t window,
                             const std::function<void(size_t)>& produce, const std::function<void(size_t)>& consume) {
    const size_t workers = std::min<size_t>(std::max(1u, threads), count);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i) {
            produce(i);
            consume(i);
        }
        return;
    }
    window = std::max<size_t>(window, 1);
    // Everything below is guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;      // the next index to produce
    size_t consumed = 0;  // indexes consumed so far
    std::vector<char> produced(count, 0);
    bool failed = false;
    std::exception_ptr first_error;
    const auto may_start = [&] { return next < count && next < consumed + window; };
    const auto fail = [&](std::unique_lock<std::mutex>& lock) {
        if (!lock.owns_lock()) lock.lock();
        if (!first_error) first_error = std::current_exception();
        failed = true;
        changed.notify_all();
    };
    // Produces one index outside the lock; false when it threw.
    const auto produce_one = [&](std::unique_lock<std::mutex>& lock) {
        const size_t i = next++;
        lock.unlock();
        try {
            produce(i);
        } catch (...) {
            fail(lock);
            return false;
        }
        lock.lock();
        produced[i] = 1;
        changed.notify_all();
        return true;
    };
    auto work = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return failed || next >= count || may_start(); });
            if (failed || next >= count || !produce_one(lock)) return;
        }
    };
    {
        std::vector<std::jthread> pool;
        std::unique_lock lock(mutex, std::defer_lock);
        try {
            start_workers(pool, workers - 1, work);
            lock.lock();
            // The caller consumes whatever is ready, helps produce while the
            // window has room, and otherwise waits for a worker.
            while (consumed < count && !failed) {
                if (produced[consumed]) {
                    const size_t i = consumed;
                    lock.unlock();
                    consume(i);
                    lock.lock();
                    ++consumed;
                    changed.notify_all();
                } else if (may_start()) {
                    if (!produce_one(lock)) break;
                } else {
                    changed.wait(lock);
                }
            }
        } catch (...) {
            fail(lock);
        }
        if (lock.owns_lock()) lock.unlock();
    }
    if (first_error) std::rethrow_exception(first_error);
}

}  // namespace cellvet
