// Runs independent tasks on a few threads. The results are the caller's to
// merge, in its own order, so that output never depends on the thread count.
#pragma once

#include <cstddef>
#include <functional>

namespace cellvet {

// The thread count a job uses when none is given: one per core.
unsigned default_thread_count();

// Calls task(i) once for every i in [0, count), on up to `threads` threads
// (the calling thread is one of them); returns when all calls have returned.
// Tasks are started in ascending order of i. An exception thrown by a task
// (an allocation failure) is rethrown here once every thread has stopped;
// the tasks not yet started are then skipped.
void for_each_index(size_t count, unsigned threads, const std::function<void(size_t)>& task);

}  // namespace cellvet
