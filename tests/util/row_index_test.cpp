#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "util/row_index.h"

namespace cellvet {
namespace {

// Every lookup agrees with a search over the sorted rows themselves, for
// dense rows, gaps, sparse rows far apart (the distinct-row form) and rows
// at the ends of the 32-bit range.
TEST(RowIndex, AgreesWithASearchOverTheRows) {
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {5},
        {1, 1, 1, 2, 3, 3, 7, 8, 8, 8},
        {2, 2, 40, 41, 41, 300},
        {1, 1000000, 1000000, 1048576},
        {0, 4294967295u, 4294967295u},
    };
    for (const auto& rows : cases) {
        RowIndex index;
        index.build(uint32_t(rows.size()), [&rows](uint32_t i) { return rows[i]; });
        std::vector<uint32_t> probes = {0, 1, 2, 3, 4, 5, 6, 9, 39, 40, 42, 299, 300, 301,
                                        999999, 1000000, 1048576, 1048577, 4294967294u, 4294967295u};
        for (uint32_t row : probes) {
            uint32_t first = uint32_t(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
            uint32_t last = uint32_t(std::upper_bound(rows.begin(), rows.end(), row) - rows.begin());
            EXPECT_EQ(index.first_at_or_after(row), first) << "row " << row << " of " << rows.size();
            RowIndex::Span span = index.row(row);
            EXPECT_EQ(span.last - span.first, last - first) << "row " << row << " of " << rows.size();
            if (first != last) {
                EXPECT_EQ(span.first, first) << "row " << row << " of " << rows.size();
            }
        }
    }
}

}  // namespace
}  // namespace cellvet
