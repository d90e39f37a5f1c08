// A line map answers the same from its runs as from its per-line tables.
#include <gtest/gtest.h>

#include "diff/sequence_alignment.h"
#include "diff/sheet_alignment.h"

namespace cellvet {
namespace {

TEST(LineMap, CompactAnswersAsTheTablesDo) {
    // Old lines 1..12 (0-based partners): 1-2 kept, 3 deleted, 4-6 shifted
    // down by one, 7 moved to the end, 8-9 shifted, 10 deleted, 11-12 shifted.
    const std::vector<uint32_t> a_to_b = {0, 1, kUnmatched, 3, 4, 5, 12, 6, 7, kUnmatched, 8, 9};
    std::vector<bool> moved(a_to_b.size(), false);
    moved[6] = true;
    const LineMap tables(a_to_b, moved, 13, 12, 13);
    LineMap runs = tables;
    runs.compact();
    EXPECT_TRUE(runs.a_to_b().empty());
    for (uint32_t line = 0; line <= 20; ++line) {
        EXPECT_EQ(runs.map(line), tables.map(line)) << line;
        EXPECT_EQ(runs.map_back(line), tables.map_back(line)) << line;
        for (uint32_t last = line; last <= 20; ++last) {
            EXPECT_EQ(runs.map_first(line, last), tables.map_first(line, last)) << line << ":" << last;
            EXPECT_EQ(runs.map_last(line, last), tables.map_last(line, last)) << line << ":" << last;
        }
    }
}

}  // namespace
}  // namespace cellvet
