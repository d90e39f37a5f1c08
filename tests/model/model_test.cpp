/*
 * Checks the cell-model helpers: column numbers written as letters, A1 references parsed back into
 * row and column, cell values rendered as display text, and the order and replacement rules of
 * CellMap. Each test runs a table of inputs against expected results and tags a failure with its
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/model.h"

namespace cellvet {
namespace {

// Letters count in base 26 with no zero digit, so 26 is Z and 27 is AA; column 0 gives an empty
// string, and 16384 (XFD) is the last column.
TEST(ColumnLetters, BijectiveBase26) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""}, {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (auto [col, text] : cases) EXPECT_EQ(column_letters(col), text) << col;
    EXPECT_EQ(a1_text({1048576, 16384}), "XFD1048576");
}

TEST(ParseCellRef, AcceptsAndRejects) {
    const std::tuple<const char*, uint32_t, uint32_t> good[] = {
        {"A1", 1, 1},        {"$B$7", 7, 2},  {"b7", 7, 2},  {" C3 ", 3, 3},
        {"XFD1048576", 1048576, 16384}, {"$a$1", 1, 1}, {"B$2", 2, 2}, {"\xC2\xA0" "D4\xE2\x80\x83", 4, 4}};
    for (auto [text, row, col] : good) {
        auto addr = parse_cell_ref(text);
        ASSERT_TRUE(addr) << text;
        EXPECT_EQ(addr->row, row) << text;
        EXPECT_EQ(addr->col, col) << text;
    }
    // Rejected: row 0, columns past XFD, rows past 1048576, trailing or misplaced characters, a
    // lone or doubled $, and a non-ASCII letter.
    for (const char* text : {"A0", "XFE1", "AAAA1", "A1B", "A-1", "1A", "A", "", "$", "$$1", "XFD1048577",
                             "A99999999999", "A$$1", "\xC3\x84" "1"})
        EXPECT_FALSE(parse_cell_ref(text)) << text;
}

TEST(DisplayText, Numbers) {
    // Numbers never use exponent notation, -0 prints as 0, and digits run only as far as the
    // double needs to be told apart, so 0.1+0.2 keeps its tail.
    const std::pair<double, const char*> cases[] = {
        {3.0, "3"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "0"},
        {1e20, "100000000000000000000"},
        {0.1, "0.1"},
        {-7, "-7"},
        {1e-7, "0.0000001"},
        {999999999999999.0, "999999999999999"},
        {123456789012345678.0, "123456789012345680"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (auto [x, text] : cases) EXPECT_EQ(display_text(CellValue::make_number(x)), text) << x;
}

TEST(DisplayText, OtherKinds) {
    EXPECT_EQ(display_text(CellValue::empty()), "");
    EXPECT_EQ(display_text(CellValue::make_bool(true)), "TRUE");
    EXPECT_EQ(display_text(CellValue::make_bool(false)), "FALSE");
    EXPECT_EQ(display_text(CellValue::make_error("#DIV/0!")), "#DIV/0!");
    EXPECT_EQ(display_text(CellValue::make_text("abc")), "abc");
}

// The cut counts characters, not bytes: 600 two-byte characters (1200 bytes) stay whole, while
// 1001 ASCII letters keep 1000 and gain the suffix.
TEST(DisplayText, LongTextsAreCutToAThousandCharacters) {
    const std::string suffix = "\xE2\x80\xA6 (truncated)";
    EXPECT_EQ(display_text(CellValue::make_text(std::string(1000, 'a'))), std::string(1000, 'a'));
    EXPECT_EQ(display_text(CellValue::make_text(std::string(1001, 'a'))), std::string(1000, 'a') + suffix);
    std::string two_byte;
    for (int i = 0; i < 600; ++i) two_byte += "\xC3\xA9";
    EXPECT_EQ(display_text(CellValue::make_text(two_byte)), two_byte + suffix);
}

TEST(CellMap, KeepsRowMajorOrderAndLaterCellsReplaceEarlier) {
    CellMap map;
    auto cell = [](double x) { return Cell{CellValue::make_number(x), std::nullopt, FormulaKind::Normal}; };
    // insert_or_assign returns true for a new address and false when it replaces one, even after
    // an out-of-order insert.
    EXPECT_TRUE(map.insert_or_assign({2, 1}, cell(1)));
    EXPECT_TRUE(map.insert_or_assign({2, 3}, cell(2)));
    EXPECT_FALSE(map.insert_or_assign({2, 3}, cell(3)));  // in-order replacement
    EXPECT_TRUE(map.insert_or_assign({1, 5}, cell(4)));   // out of order
    EXPECT_FALSE(map.insert_or_assign({2, 1}, cell(5)));  // replacement after going out of order
    EXPECT_TRUE(map.insert_or_assign({3, 1}, cell(6)));
    // finish is called before reading; afterwards the map iterates row by row, then by column,
    // with the latest value for each address.
    map.finish();
    ASSERT_EQ(map.size(), 4u);
    std::vector<std::pair<CellAddr, double>> seen;
    for (const auto& [addr, c] : map) seen.emplace_back(addr, c.value.number);
    std::vector<std::pair<CellAddr, double>> want = {{{1, 5}, 4}, {{2, 1}, 5}, {{2, 3}, 3}, {{3, 1}, 6}};
    EXPECT_EQ(seen, want);
    ASSERT_NE(map.find({2, 3}), nullptr);
    EXPECT_EQ(map.find({2, 3})->value.number, 3);
    EXPECT_EQ(map.find({2, 2}), nullptr);
}

}  // namespace
}  // namespace cellvet
