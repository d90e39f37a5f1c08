#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "workbook/part_values.h"

namespace cellvet {
namespace {

TEST(PartValues, UnsignedNumbers) {
    EXPECT_EQ(parse_u32("0"), 0u);
    EXPECT_EQ(parse_u32("+42"), 42u);
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    for (const char* bad : {"", "+", "-1", " 1", "1 ", "4294967296", "1e3", "0x1", "++1", "\xEF\xBC\x91"})
        EXPECT_FALSE(parse_u32(bad)) << bad;
    EXPECT_FALSE(parse_u64("18446744073709551616"));
}

TEST(PartValues, DecimalFloats) {
    const std::pair<const char*, double> good[] = {
        {"1.5e3", 1500},   {"-0.25", -0.25}, {"+7", 7},     {".5", 0.5},       {"5.", 5},
        {"1E+2", 100},     {"1e-2", 0.01},   {"007", 7},    {"0.1", 0.1},      {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL}, {"1e-400", 0}, {"INF", HUGE_VAL}, {"-infinity", -HUGE_VAL},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (auto [text, value] : good) {
        auto x = parse_decimal_float(text);
        ASSERT_TRUE(x) << text;
        EXPECT_EQ(*x, value) << text;
    }
    EXPECT_TRUE(std::isnan(*parse_decimal_float("NaN")));
    for (const char* bad : {"", ".", "-", "e5", "1e", "1e+", "1.5.2", " 1", "1 ", "0x10", "1,5", "nan(1)", "infinit",
                            "1d3", "--1", "+-1"})
        EXPECT_FALSE(parse_decimal_float(bad)) << bad;
}

TEST(PartValues, RangeTexts) {
    EXPECT_EQ(parse_range_text("A1:C3"), (CellRange{1, 1, 3, 3}));
    EXPECT_EQ(parse_range_text("C3:A1"), (CellRange{1, 1, 3, 3}));
    EXPECT_EQ(parse_range_text("B1:A2"), (CellRange{1, 1, 2, 2}));
    EXPECT_EQ(parse_range_text("$B$5"), (CellRange{5, 2, 5, 2}));
    EXPECT_EQ(parse_range_text("A1:B2:Z99"), (CellRange{1, 1, 2, 2}));
    for (const char* bad : {"", ":", "A1:", ":A1", "A1:B", "A0:B2", "nonsense"}) EXPECT_FALSE(parse_range_text(bad)) << bad;
}

}  // namespace
}  // namespace cellvet
