/*
 * Checks the text-to-value parsers that the workbook reader builds on: unsigned integers, decimal
 * floats, ISO 8601 dates and times turned into day serials under three date systems, and A1 range
 * texts. Each test lists accepted inputs with their exact results, then inputs that must yield no
 * value, so the accepted grammar is pinned from both sides.
 */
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
    // A leading plus is accepted, but a minus, surrounding spaces, a second sign, exponent or hex
    // notation and a non-ASCII byte sequence are not; 4294967296 is one past the 32-bit maximum
    // and fails.
    for (const char* bad : {"", "+", "-1", " 1", "1 ", "4294967296", "1e3", "0x1", "++1", "\xEF\xBC\x91"})
        EXPECT_FALSE(parse_u32(bad)) << bad;
    EXPECT_FALSE(parse_u64("18446744073709551616"));
}

TEST(PartValues, DecimalFloats) {
    // Overflow becomes infinity and underflow becomes zero instead of failing, the infinity words
    // take either case and a sign, and a 30-digit integer rounds to the nearest double.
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

TEST(PartValues, IsoDatesAsSerialNumbers) {
    struct Case {
        const char* text;
        DateSystem system;
        double serial;
    };
    // 2021-12-31 is 44561 in the 1900 system and 43099 in the 1904 system, so the epochs lie 1462
    // days apart. From1900 counts 1900-01-01 as 1 and keeps a 29 February 1900, so from March on
    // it agrees with From1900Plain, which counts plainly from 1899-12-30: there 1900-01-01 is 2,
    // and 1900-03-01 is 61 in both.
    const Case good[] = {
        {"2021-12-31", DateSystem::From1900, 44561},
        {"2021-12-31T18:00:00", DateSystem::From1900, 44561.75},
        {"2021-12-31T23:44:51.894", DateSystem::From1900, 44561 + (23 * 3600 + 44 * 60 + 51.894) / 86400},
        {"2021-12-31T06:00:00Z", DateSystem::From1900, 44561.25},
        {"2021-12-31T06:00+02:00", DateSystem::From1900, 44561.25},  // zones are not applied
        {"1900-01-01", DateSystem::From1900, 1},
        {"1900-02-28", DateSystem::From1900, 59},
        {"1900-03-01", DateSystem::From1900, 61},  // after the phantom 29 February 1900
        {"1899-12-30", DateSystem::From1900, 0},
        {"1900-01-01", DateSystem::From1900Plain, 2},
        {"1899-12-30", DateSystem::From1900Plain, 0},
        {"1904-01-01", DateSystem::From1904, 0},
        {"2021-12-31", DateSystem::From1904, 43099},
        {"2024-02-29", DateSystem::From1900, 45351},
        {"12:00:00", DateSystem::From1900, 0.5},
        {"T06:00", DateSystem::From1904, 0.25},
    };
    for (const Case& c : good) {
        auto serial = parse_iso8601_serial(c.text, c.system);
        ASSERT_TRUE(serial) << c.text;
        EXPECT_NEAR(*serial, c.serial, 1e-9) << c.text;
    }
    for (const char* bad : {"", "2021-13-01", "2023-02-29", "2021-12-31T", "2021-12-31 10:00", "31/12/2021",
                            "2021-12-31T25:00", "12:60", "noon", "2021-1-5", "44561"})
        EXPECT_FALSE(parse_iso8601_serial(bad, DateSystem::From1900)) << bad;
}

TEST(PartValues, RangeTexts) {
    // Corners are reordered per axis, so B1:A2 gives rows 1 to 2 and columns 1 to 2. Dollar signs
    // are ignored, a single cell is a one-cell range, and a part after a second colon is dropped.
    EXPECT_EQ(parse_range_text("A1:C3"), (CellRange{1, 1, 3, 3}));
    EXPECT_EQ(parse_range_text("C3:A1"), (CellRange{1, 1, 3, 3}));
    EXPECT_EQ(parse_range_text("B1:A2"), (CellRange{1, 1, 2, 2}));
    EXPECT_EQ(parse_range_text("$B$5"), (CellRange{5, 2, 5, 2}));
    EXPECT_EQ(parse_range_text("A1:B2:Z99"), (CellRange{1, 1, 2, 2}));
    for (const char* bad : {"", ":", "A1:", ":A1", "A1:B", "A0:B2", "nonsense"}) EXPECT_FALSE(parse_range_text(bad)) << bad;
}

}  // namespace
}  // namespace cellvet
