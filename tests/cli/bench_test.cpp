/*
 * Unit tests for the bench helpers: the full text dump of a workbook, the characters-over-four
 * token estimate, the savings ratio between that dump and an audit report plus its command, the
 * VmHWM reader for status-file text, and the text and JSON renderings of a BenchReport. Every
 * expected string is exact, so any change to spacing, order or rounding in those helpers shows up
 * here.
 */
#include <gtest/gtest.h>

#include "cli/bench.h"

namespace cellvet {
namespace {

// A number cell with no formula text and the normal formula kind.
Cell number_cell(double x) { return Cell{CellValue::make_number(x), std::nullopt, FormulaKind::Normal}; }

TEST(FullTextDump, CellsThenDefinedNames) {
    Workbook wb;
    Sheet s;
    s.name = "S";
    // Keys are {row, column}: {1, 2} prints as B1 and {2, 1} as A2.
    s.cells.insert_or_assign({1, 1}, number_cell(5));
    // A formula cell prints its text after "=", followed by the cached value in brackets.
    s.cells.insert_or_assign({1, 2}, Cell{CellValue::make_number(10), std::string("A1*2"), FormulaKind::Normal});
    // A default Cell prints nothing after "= ", but its line is still written.
    s.cells.insert_or_assign({2, 1}, Cell{});
    s.cells.finish();
    wb.sheets.push_back(std::move(s));
    // The dump line shows the name and its formula text only; the third field does not appear in
    // it.
    wb.defined_names.push_back({"Rate", "Sheet1!$B$1", std::string("S")});
    EXPECT_EQ(full_text_dump(wb),
              "S!A1 = 5\n"
              "S!B1 = =A1*2 [cached: 10]\n"
              "S!A2 = \n"
              "defined name Rate = Sheet1!$B$1\n");
    // An empty workbook dumps to an empty string, with no trailing newline.
    EXPECT_EQ(full_text_dump(Workbook{}), "");
}

TEST(TokenEstimate, CharactersOverFourRoundedUp) {
    // Tokens are characters divided by four, rounded up: "abcde" is 5 characters, 5 / 4 = 1.25, so
    // 2.
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 0}, {"a", 1}, {"abcd", 1}, {"abcde", 2}, {"abcdefgh", 2}, {"abcdefghi", 3},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2},  // five two-byte characters
    };
    // The ten bytes of the last case are five characters, so they give 2 tokens; counting bytes
    // would give 3.
    for (const auto& [text, tokens] : cases) EXPECT_EQ(estimate_tokens(text).second, tokens) << text;
    // first is the character count: the five bytes here count as 2.
    EXPECT_EQ(estimate_tokens("\xF0\x9F\x98\x80x").first, 2u);
}

TEST(SavingsRatio, RoundsToOneDecimal) {
    // 1000 dump tokens over 90 + 9 = 99 gives 10.101..., shown as 10.1.
    EXPECT_DOUBLE_EQ(savings_ratio(1000, 90, 9), 10.1);
    // A zero denominator gives 0.0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(savings_ratio(5, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(savings_ratio(1, 4, 0), 0.3);   // 0.25 rounds half away from zero
    // 0 / 6 is plain 0.0.
    EXPECT_DOUBLE_EQ(savings_ratio(0, 3, 3), 0.0);
}

TEST(ParseVmHwm, ReadsDigitsOfTheFirstVmHwmLine) {
    // Only a line that begins with "VmHWM:" counts, and only its first occurrence; spaces between
    // digits are dropped ("1 2 3" gives 123), while no digits, a value too big for uint64_t, a
    // non-UTF-8 byte or no such line all give 0.
    const std::pair<std::string, uint64_t> cases[] = {
        {"Name:\tcellvet\nVmPeak:\t  9999 kB\nVmHWM:\t    1234 kB\nVmRSS:\t 1000 kB\n", 1234},
        {"VmHWM:\t12 kB\r\nVmHWM:\t99 kB\n", 12},
        {"VmRSS:\t1000 kB\n", 0},
        {"VmHWM:\t kB\n", 0},
        {"VmHWM: 99999999999999999999999 kB\n", 0},  // does not fit
        {"VmHWM: 1 2 3 kB", 123},
        {" VmHWM: 5 kB\n", 0},
        {"VmHWM: 5\xff kB\n", 0},  // not UTF-8
        {"", 0},
    };
    for (const auto& [text, kb] : cases) EXPECT_EQ(parse_vmhwm_kb(text), kb) << text;
}

TEST(BenchRendering, TextLinesAndJsonShape) {
    BenchReport r;
    r.file = "book\x1b.xlsx";
    r.sheets = 2;
    r.cells = 10;
    r.formulas = 3;
    // The mean of 1.0, 2.0 and 3.5 is 6.5 / 3 = 2.1666..., printed as 2.17; the JSON keeps the raw
    // samples.
    r.load_ms = {1.0, 2.0, 3.5};
    r.audit_ms = {0.25, 0.25, 0.25};
    r.binary_bytes = 123456;
    r.peak_rss_kb = 789;
    r.token_estimate.dump_chars = 4000;
    r.token_estimate.dump_tokens = 1000;
    r.token_estimate.report_chars = 360;
    r.token_estimate.report_tokens = 90;
    // 90 report tokens plus 9 command tokens make the 99 in the text line.
    r.token_estimate.command_tokens = 9;
    r.token_estimate.savings_ratio = 10.1;
    EXPECT_EQ(bench_text(r),
              "book\\u{1b}.xlsx: 2 sheet(s), 10 cells, 3 formulas\n"
              "  load: 2.17 ms (mean of 3)\n"
              "  audit: 0.25 ms (mean of 3)\n"
              "  binary: 123456 B; peak RSS: 789 KiB\n"
              "  tokens (tokens \xE2\x89\x88 characters / 4 (standard approximation)): full dump 1000 tokens vs "
              "audit report + command 99 tokens -> 10.1x fewer tokens\n");
    EXPECT_EQ(bench_json(r),
              "{\n"
              "  \"file\": \"book\\u001b.xlsx\",\n"
              "  \"sheets\": 2,\n"
              "  \"cells\": 10,\n"
              "  \"formulas\": 3,\n"
              "  \"load_ms\": [\n    1.0,\n    2.0,\n    3.5\n  ],\n"
              "  \"audit_ms\": [\n    0.25,\n    0.25,\n    0.25\n  ],\n"
              "  \"binary_bytes\": 123456,\n"
              "  \"peak_rss_kb\": 789,\n"
              "  \"token_estimate\": {\n"
              "    \"method\": \"tokens \xE2\x89\x88 characters / 4 (standard approximation)\",\n"
              "    \"dump_chars\": 4000,\n"
              "    \"dump_tokens\": 1000,\n"
              "    \"report_chars\": 360,\n"
              "    \"report_tokens\": 90,\n"
              "    \"command_tokens\": 9,\n"
              "    \"savings_ratio\": 10.1\n"
              "  }\n"
              "}\n");
}

}  // namespace
}  // namespace cellvet
