/*
 * Checks that catch_out_of_memory passes a callable's own Result through, whether it holds a value
 * or an error, and turns a thrown std::bad_alloc into one fixed error message.
 */
#include "util/out_of_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cellvet {
namespace {

TEST(OutOfMemory, AllocationFailureBecomesTheErrorLine) {
    auto ok = catch_out_of_memory([]() -> Result<int> { return 7; });
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
    auto failed = catch_out_of_memory([]() -> Result<int> { return Error{"its own error"}; });
    EXPECT_EQ(failed.error(), "its own error");

    auto bad_alloc = catch_out_of_memory([]() -> Result<std::string> { throw std::bad_alloc(); });
    EXPECT_EQ(bad_alloc.error(), "out of memory: the job needs more memory than is available");
    // A container asked for more than it can hold fails the same way.
    auto too_long = catch_out_of_memory([]() -> Result<std::string> {
        std::vector<std::string> v;
        // reserve beyond max_size throws std::length_error, not std::bad_alloc, so this case
        // checks that the wrapper maps that exception to the same message.
        v.reserve(v.max_size() + 1);
        return std::string("unreachable");
    });
    EXPECT_EQ(too_long.error(), "out of memory: the job needs more memory than is available");
}

}  // namespace
}  // namespace cellvet
