#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "model/model.h"
#include "util/key_index.h"

namespace cellvet {
namespace {

TEST(KeyIndex, AgreesWithAHashMapAcrossGrowth) {
    // Packed cell keys (dense runs in one column, a whole row, several
    // sheets) and arbitrary 64-bit keys, 0 and the largest included; some
    // keys come twice.
    std::vector<uint64_t> keys = {0, UINT64_MAX, 1ull << 63, 0};
    for (uint32_t row = 1; row <= 3000; ++row) keys.push_back(sheet_cell_key(0, row, 3));
    for (uint32_t col = 1; col <= 16384; col += 7) keys.push_back(sheet_cell_key(2, 1048576, col));
    std::mt19937_64 random(7);
    for (int i = 0; i < 5000; ++i) keys.push_back(random());
    keys.push_back(sheet_cell_key(0, 17, 3));
    auto key_of = [&keys](uint32_t position) { return keys[position]; };

    for (bool reserved : {false, true}) {
        KeyIndex index;
        if (reserved) index.reserve(keys.size(), key_of);
        std::unordered_map<uint64_t, uint32_t> expected;
        for (uint32_t i = 0; i < keys.size(); ++i) {
            bool fresh = expected.emplace(keys[i], i).second;
            EXPECT_EQ(index.insert(i, key_of), fresh) << i;
        }
        EXPECT_EQ(index.size(), expected.size());
        // A key given twice keeps its first position.
        for (const auto& [key, position] : expected) EXPECT_EQ(index.find(key, key_of), position);
        for (uint32_t row = 3001; row <= 3100; ++row)
            EXPECT_EQ(index.find(sheet_cell_key(0, row, 3), key_of), std::nullopt);
    }
    EXPECT_EQ(KeyIndex().find(0, key_of), std::nullopt);
}

}  // namespace
}  // namespace cellvet
