/*
 * Checks how evaluated values turn into numbers, text and truth values, and how they show as
 * display text. It also checks the test for dates only a day-first locale reads, and that copies
 * of a value share one text buffer. Each table is run in a loop. A failing case prints the value's
 * text. number_or_error flattens the result of to_number into one string, so that a success, a NaN
 * and a failure all compare as plain strings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "eval_fixture.h"
#include "recalc/coercions.h"
#include "recalc/numeric_text.h"

namespace cellvet {
namespace {

// Formats a success with std::to_string, which always prints six decimals (2.5 gives "2.500000"),
// so expected values are compared only to six places. A failure becomes "fails " followed by the
// error text.
std::string number_or_error(const EvalValue& v) {
    auto x = to_number(v);
    if (!x) return "fails " + x.error();
    // NaN never equals itself, so every NaN is given one fixed spelling.
    if (std::isnan(*x)) return "nan";
    return std::to_string(*x);
}

TEST(RecalcCoercions, ToNumber) {
    struct Case {
        EvalValue value;
        std::string expected;
    };
    // Times are fractions of a day. "16:48" is 16.8/24 = 0.7. "23:99" is 24 h 39 min, so 24.65/24
    // = 1.027083. "0:59:99" is 3540+99 = 3639 s, so 3639/86400 = 0.042118. "59:9999.0" is
    // 59*60+9999 = 13539 s, which gives 0.156701. Dates are 1900-system serials: 2024-01-15 is
    // 45306.
    const Case cases[] = {
        {EvalValue::make_number(2.5), "2.500000"},
        {EvalValue::make_bool(true), "1.000000"},
        {EvalValue::make_bool(false), "0.000000"},
        {EvalValue::blank(), "0.000000"},
        {EvalValue::make_error("#N/A"), "fails #N/A"},
        {EvalValue::make_text(" 12 "), "12.000000"},
        {EvalValue::make_text("\u00a012\u2003"), "12.000000"},  // Unicode white space is trimmed
        {EvalValue::make_text("1e3"), "1000.000000"},
        {EvalValue::make_text("+1.5"), "1.500000"},
        {EvalValue::make_text("-.5"), "-0.500000"},
        {EvalValue::make_text("1."), "1.000000"},
        // The application reads no words as numbers, and nothing past the
        // double range.
        {EvalValue::make_text("INF"), "fails #VALUE!"},
        {EvalValue::make_text("-Infinity"), "fails #VALUE!"},
        {EvalValue::make_text("NaN"), "fails #VALUE!"},
        {EvalValue::make_text("1e400"), "fails #VALUE!"},
        {EvalValue::make_text(""), "fails #VALUE!"},
        // What it reads as numbers in the en-US locale: thousands
        // separators, percentages, currency, parentheses, times and dates
        // (as 1900-system serials).
        {EvalValue::make_text("1,000"), "1000.000000"},
        {EvalValue::make_text("6,132,509,241"), "6132509241.000000"},
        {EvalValue::make_text("-1,234.5"), "-1234.500000"},
        {EvalValue::make_text("1,00"), "fails #VALUE!"},
        {EvalValue::make_text("1,0000"), "fails #VALUE!"},
        {EvalValue::make_text(",100"), "fails #VALUE!"},
        {EvalValue::make_text("50%"), "0.500000"},
        {EvalValue::make_text("-12.5 %"), "-0.125000"},
        {EvalValue::make_text("$1,234.50"), "1234.500000"},
        {EvalValue::make_text("-$3"), "-3.000000"},
        {EvalValue::make_text("(12)"), "-12.000000"},
        {EvalValue::make_text("16:48:00"), "0.700000"},
        {EvalValue::make_text("16:48"), "0.700000"},
        {EvalValue::make_text("4:48 PM"), "0.700000"},
        {EvalValue::make_text("12:00 am"), "0.000000"},
        {EvalValue::make_text("25:00"), "1.041667"},
        // The last part may pass its unit (up to 9999) when those before
        // it do not (pycel/text.xlsx TextDates!A30:A48).
        {EvalValue::make_text("1:60"), "0.083333"},
        {EvalValue::make_text("23:99"), "1.027083"},
        {EvalValue::make_text("24:99"), "fails #VALUE!"},
        {EvalValue::make_text("23:10000"), "fails #VALUE!"},
        {EvalValue::make_text("0:59:99"), "0.042118"},
        {EvalValue::make_text("23:60:9999"), "fails #VALUE!"},
        {EvalValue::make_text("59:9999.0"), "0.156701"},   // minutes and seconds
        {EvalValue::make_text("60:9999.0"), "fails #VALUE!"},
        {EvalValue::make_text("23:59."), "0.999306"},      // a bare point: hours and minutes
        {EvalValue::make_text("23:59.:0"), "fails #VALUE!"},
        {EvalValue::make_text("2024-01-15"), "45306.000000"},
        // ironcalc/FLOOR_CEILING.xlsx FLOOR!AE3 and R3: " 10 " reads, " 2024-01-10 " does not.
        {EvalValue::make_text(" 2024-01-10 "), "fails #VALUE!"},
        {EvalValue::make_text(" 10 "), "10.000000"},
        {EvalValue::make_text("1/15/2024"), "45306.000000"},
        {EvalValue::make_text("15-Jan-2024"), "45306.000000"},
        {EvalValue::make_text("January 15, 2024"), "45306.000000"},
        {EvalValue::make_text("2024-01-15 12:00"), "45306.500000"},
        {EvalValue::make_text("1900-02-29"), "60.000000"},  // the 1900 system's day that never was
        {EvalValue::make_text("1900-03-01"), "61.000000"},
        {EvalValue::make_text("1/1/1900"), "1.000000"},
        {EvalValue::make_text("2/30/2024"), "fails #VALUE!"},
        {EvalValue::make_text("13/1/2024"), "fails #VALUE!"},
        {EvalValue::make_text("0x10"), "fails #VALUE!"},
        {EvalValue::make_text("+-1"), "fails #VALUE!"},
        {EvalValue::make_text("nan(1)"), "fails #VALUE!"},
        {EvalValue::make_text("."), "fails #VALUE!"},
        {EvalValue::make_text("1e"), "fails #VALUE!"},
        {EvalValue::make_text("TRUE"), "fails #VALUE!"},
    };
    // Only text values carry text, so other kinds print an empty tag on failure.
    for (const Case& c : cases) EXPECT_EQ(number_or_error(c.value), c.expected) << c.value.text.str();
}

// Dates only a day-first locale reads: formulas/test.xlsx feeds
// "29/02/1900" to its statistics rows and caches what such a locale
// computes, where en-US gives #VALUE!.
TEST(RecalcCoercions, DayFirstDates) {
    struct Case {
        const char* text;
        bool day_first;
    };
    // True only for texts that are valid dates read day first and not read month first.
    // "12/11/2024" reads in both orders, so it is false. "31/02/2024" is no date either way.
    constexpr Case cases[] = {
        {"29/02/1900", true}, {"13/01/1900", true}, {" 31-12-24 ", true},
        {"1/15/2024", false},   // month first: a number in en-US
        {"12/11/2024", false},  // either order: en-US reads it
        {"31/02/2024", false},  // no such day
        {"13/01-2024", false},  {"13/13/2024", false}, {"131/01/2024", false}, {"13/01/2024x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_day_first_date(c.text), c.day_first) << c.text;
    // A number argument or operand given such a text is not judged.
    Workbook book = WorkbookBuilder().text("A1", "29/02/1900").text("A2", "1/15/2024").build();
    // A2 is serial 45306, so 45306/100000 rounds to 0.45. Concatenation takes A1 as text, so no
    // date judgement arises there.
    test::expect_all(book, {
        {"NORM.S.DIST(A1,TRUE)", "unsupported:the text '29/02/1900' is a date only where the day comes first"},
        {"ROUND(A2/100000,2)", "0.45"},
        {"A1+1", "unsupported:the text '29/02/1900' is a date only where the day comes first"},
        {"-A1", "unsupported:the text '29/02/1900' is a date only where the day comes first"},
        {"A1&\"\"", "text:29/02/1900"},
    });
}

TEST(RecalcCoercions, ToTextAndToBool) {
    EXPECT_EQ(to_text(EvalValue::make_number(3.0)), "3");
    EXPECT_EQ(to_text(EvalValue::make_number(1.5)), "1.5");
    EXPECT_EQ(to_text(EvalValue::make_bool(false)), "FALSE");
    EXPECT_EQ(to_text(EvalValue::blank()), "");
    EXPECT_EQ(to_text(EvalValue::make_error("#DIV/0!")), "#DIV/0!");
    // to_text keeps all 1500 characters, where value_text cuts a text at 1000.
    EXPECT_EQ(to_text(EvalValue::make_text(std::string(1500, 'x'))).size(), 1500u);  // not cut like a display

    struct Case {
        EvalValue value;
        std::string expected;
    };
    // Any nonzero number is true, negatives included. Text converts only as TRUE or FALSE in any
    // letter case. A leading space, "yes" or "1" fails. An error passes through as its own error.
    const Case cases[] = {
        {EvalValue::make_bool(true), "true"},    {EvalValue::make_number(-0.1), "true"},
        {EvalValue::make_number(0), "false"},    {EvalValue::blank(), "false"},
        {EvalValue::make_text("tRuE"), "true"},  {EvalValue::make_text("FALSE"), "false"},
        {EvalValue::make_text(" true"), "fails #VALUE!"},
        {EvalValue::make_text("yes"), "fails #VALUE!"},
        {EvalValue::make_text("1"), "fails #VALUE!"},
        {EvalValue::make_error("#REF!"), "fails #REF!"},
    };
    for (const Case& c : cases) {
        auto b = to_bool(c.value);
        EXPECT_EQ(b ? (*b ? "true" : "false") : "fails " + b.error(), c.expected) << c.value.text.str();
    }
}

// 1e15 prints in full without an exponent, and -0.0 prints as "0". 0.1+0.2 shows 17 significant
// digits. A text longer than 1000 characters keeps its first 1000, followed by a marker.
TEST(RecalcValueText, FollowsTheDisplayRules) {
    EXPECT_EQ(value_text(EvalValue::make_number(1e15)), "1000000000000000");
    EXPECT_EQ(value_text(EvalValue::make_number(-0.0)), "0");
    EXPECT_EQ(value_text(EvalValue::make_number(0.1 + 0.2)), "0.30000000000000004");
    EXPECT_EQ(value_text(EvalValue::blank()), "");
    EXPECT_EQ(value_text(EvalValue::make_bool(true)), "TRUE");
    EXPECT_EQ(value_text(EvalValue::make_error("#N/A")), "#N/A");
    EXPECT_EQ(value_text(EvalValue::make_text(std::string(1001, 'a'))), std::string(1000, 'a') + "… (truncated)");
}

// Copying an EvalValue shares the text buffer, as the equal data() pointers show. Comparison works
// against literals, std::string and std::string_view from either side, and it is case-sensitive.
TEST(RecalcSharedText, ComparesLikeAString) {
    EvalValue a = EvalValue::make_text("abc");
    EvalValue b = a;  // shares the text
    EXPECT_EQ(a.text.data(), b.text.data());
    EXPECT_TRUE(a.text == "abc");
    EXPECT_TRUE(a.text == std::string("abc"));
    EXPECT_TRUE(a.text == std::string_view("abc"));
    EXPECT_TRUE(std::string("abc") == a.text);
    EXPECT_FALSE(a.text == EvalValue::make_text("ABC").text);
    EXPECT_TRUE(EvalValue::blank().text.empty());
    EXPECT_EQ(fmt::format("[{}]", a.text), "[abc]");
}

}  // namespace
}  // namespace cellvet
