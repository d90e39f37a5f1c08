// Runs independent tasks on a few threads. The results are the caller's to
// merge, in its own order, so that output never depends on the thread count.
#pragma once

#include <cstddef>
#include <functional>

namespace cellvet {

// The thread count a job uses when none is given: one per core the process
// may run on, at most 8, and fewer under an address-space limit.
unsigned default_thread_count();

// Calls task(i) once for every i in [0, count), on up to `threads` threads
// (the calling thread is one of them); returns when all calls have returned.
// Tasks are started in ascending order of i. A thread the system cannot
// start means fewer threads, never a failure. An exception thrown by a task
// (an allocation failure) is rethrown here once every thread has stopped;
// the tasks not yet started are then skipped.
void for_each_index(size_t count, unsigned threads, const std::function<void(size_t)>& task);

// Calls produce(i) for every i in [0, count) on up to `threads` threads (the
// calling thread is one of them), started in ascending order of i, and
// consume(i) on the calling thread in ascending order of i, each once
// produce(i) has returned. At most `window` indexes are produced but not yet
// consumed at any time, so results waiting for their turn hold bounded
// memory. With one thread it is produce(0), consume(0), produce(1), ...
// An exception thrown by either (an allocation failure) is rethrown here once
// every thread has stopped; what was not yet started is then skipped.
void for_each_index_in_order(size_t count, unsigned threads, size_t window,
                             const std::function<void(size_t)>& produce, const std::function<void(size_t)>& consume);

}  // namespace cellvet
