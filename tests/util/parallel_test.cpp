#include "util/parallel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cellvet {
namespace {

// Results are consumed on the calling thread in ascending order, each after
// it was produced, and never more than `window` wait at once.
TEST(ForEachIndexInOrder, ConsumesInOrderWithinTheWindow) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        for (size_t window : {size_t(1), size_t(2), size_t(5)}) {
            const size_t count = 60;
            std::mutex mutex;
            std::vector<int> produced(count, 0);
            std::vector<size_t> consumed;
            size_t waiting = 0, most_waiting = 0;
            const std::thread::id caller = std::this_thread::get_id();
            bool off_thread_consume = false;
            for_each_index_in_order(
                count, threads, window,
                [&](size_t i) {
                    std::lock_guard lock(mutex);
                    ++produced[i];
                    most_waiting = std::max(most_waiting, ++waiting);
                },
                [&](size_t i) {
                    std::lock_guard lock(mutex);
                    if (std::this_thread::get_id() != caller) off_thread_consume = true;
                    EXPECT_EQ(produced[i], 1) << i;
                    consumed.push_back(i);
                    --waiting;
                });
            std::vector<size_t> expected(count);
            for (size_t i = 0; i < count; ++i) expected[i] = i;
            EXPECT_EQ(consumed, expected) << threads << " threads, window " << window;
            EXPECT_EQ(produced, std::vector<int>(count, 1));
            EXPECT_FALSE(off_thread_consume);
            EXPECT_LE(most_waiting, threads == 1 ? 1 : window) << threads << " threads, window " << window;
        }
    }
    bool called = false;
    for_each_index_in_order(0, 4, 4, [&](size_t) { called = true; }, [&](size_t) { called = true; });
    EXPECT_FALSE(called);
}

// An allocation failure on a worker thread, or while consuming on the
// caller, reaches the caller once every thread has stopped; nothing after the
// failed index is consumed.
TEST(ForEachIndexInOrder, FailuresReachTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> worker_failed{false};
    std::atomic<size_t> consumed{0};
    EXPECT_THROW(for_each_index_in_order(
                     1000, 3, 4,
                     [&](size_t) {
                         if (std::this_thread::get_id() != caller) {
                             worker_failed = true;
                             throw std::bad_alloc();
                         }
                         // The caller waits until a worker has taken its turn and failed.
                         while (!worker_failed) std::this_thread::yield();
                     },
                     [&](size_t) { ++consumed; }),
                 std::bad_alloc);
    EXPECT_LT(consumed.load(), 1000u);

    for (unsigned threads : {1u, 3u}) {
        std::vector<size_t> merged;
        EXPECT_THROW(for_each_index_in_order(
                         50, threads, 4, [](size_t) {},
                         [&](size_t i) {
                             if (i == 7) throw std::length_error("too long");
                             merged.push_back(i);
                         }),
                     std::length_error);
        EXPECT_EQ(merged.size(), 7u) << threads;
    }
}

// With no thread to be had (a process limit of zero), every task still runs,
// on the calling thread, instead of the job ending in an uncaught exception.
TEST(ForEachIndex, ThreadsThatCannotStartMeanFewerThreads) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root is exempt from the process limit; the user nobody is not.
        if (::getuid() == 0 && ::setuid(65534) != 0) _exit(3);
        rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) _exit(3);
        std::vector<size_t> ran;
        for_each_index(20, 8, [&](size_t i) { ran.push_back(i); });
        std::vector<size_t> consumed;
        for_each_index_in_order(20, 8, 4, [](size_t) {}, [&](size_t i) { consumed.push_back(i); });
        _exit(ran.size() == 20 && consumed.size() == 20 && consumed.back() == 19 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DefaultThreadCount, AtLeastOneAndAtMostEight) {
    EXPECT_GE(default_thread_count(), 1u);
    EXPECT_LE(default_thread_count(), 8u);
}

}  // namespace
}  // namespace cellvet
