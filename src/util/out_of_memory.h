// Allocation failure as an ordinary error. A hostile workbook within every cap
// may still ask for more memory than the machine has; the job that meets
// std::bad_alloc ends with one error line instead of an abort, and a long-lived
// server goes on serving.
#pragma once

#include <new>
#include <stdexcept>
#include <type_traits>

#include "util/result.h"

namespace cellvet {

inline constexpr const char* kOutOfMemoryMessage = "out of memory: the job needs more memory than is available";

// Runs `job` (returning a Result) and turns an allocation failure inside it
// into kOutOfMemoryMessage. Everything the job allocated is released by the
// unwinding before the error is returned.
template <class Job>
auto catch_out_of_memory(Job&& job) -> decltype(job()) {
    try {
        return job();
    } catch (const std::bad_alloc&) {
        return Error{kOutOfMemoryMessage};
    } catch (const std::length_error&) {
        // A container asked to grow past what it can address.
        return Error{kOutOfMemoryMessage};
    }
}

}  // namespace cellvet
