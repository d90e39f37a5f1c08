#include "util/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cellvet {

unsigned default_thread_count() { return std::max(1u, std::thread::hardware_concurrency()); }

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
        pool.reserve(workers - 1);
        for (size_t t = 1; t < workers; ++t) pool.emplace_back(work);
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
            pool.reserve(workers - 1);
            for (size_t t = 1; t < workers; ++t) pool.emplace_back(work);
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
