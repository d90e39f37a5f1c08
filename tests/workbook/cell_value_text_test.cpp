/*
 * Tests decode_cell_value, which turns a cell type and raw text into a CellValue under one of two
 * rule sets, Worksheet and ExternalLink. Each case is decoded under both rule sets, with cell_type
 * deriving the type from the t attribute under the same rules, against a two-entry shared string
 * table and the 1900 date system. Further tests check which inputs report a problem under which
 * rules, and that shared-string text views the table's copy instead of adding bytes to the
 * TextStore.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "workbook/cell_value_text.h"

namespace cellvet {
namespace {

// One input with its expected result under each rule set. A raw value of nullopt stands for a cell
// with no value text, which is different from an empty one.
struct Case {
    const char* t;           // the `t` attribute, or nullptr
    std::optional<std::string_view> raw;
    CellValue worksheet;
    CellValue link;
};

// Each row where the two columns differ is a rule of one reader only.
TEST(CellValueText, WorksheetAndLinkRules) {
    using V = CellValue;
    // Worked rows: under t="b", "TRUE" is true for a worksheet but false for a link, while "1" is
    // true for both. Index 9 is past the two strings and gives #VALUE!, but the non-numeric index
    // "x" gives an empty value.
    const Case cases[] = {
        {nullptr, " 1.5e3 ", V::make_number(1500), V::make_number(1500)},
        {nullptr, "", V::empty(), V::make_text("")},
        {nullptr, std::nullopt, V::empty(), V::empty()},
        {"n", "abc", V::make_text("abc"), V::make_text("abc")},
        {"b", "TRUE", V::make_bool(true), V::make_bool(false)},
        {"b", "1", V::make_bool(true), V::make_bool(true)},
        {"b", std::nullopt, V::empty(), V::make_bool(false)},
        {"e", " #N/A ", V::make_error("#N/A"), V::make_error("#N/A")},
        {"str", " a_x0041_ ", V::make_text(" aA "), V::make_text(" a_x0041_ ")},
        {"s", "1", V::make_text("one"), V::make_text("one")},
        {"s", "x", V::empty(), V::empty()},
        {"s", "9", V::make_error("#VALUE!"), V::make_error("#VALUE!")},
        {"d", "1900-01-02", V::make_number(2), V::make_text("1900-01-02")},
        {"unknown", "7", V::make_number(7), V::make_number(7)},
    };
    SharedStrings strings;
    for (const char* s : {"zero", "one"}) strings.push_back(s);
    for (const Case& c : cases) {
        std::optional<std::string_view> t;
        if (c.t) t = c.t;
        for (ValueRules rules : {ValueRules::Worksheet, ValueRules::ExternalLink}) {
            TextStore store;
            // The type is derived under the same rules used for decoding, so the unrecognised t
            // "unknown" still decodes 7 as a number under both.
            DecodedValue got = decode_cell_value({cell_type(t, rules), c.raw}, rules, strings, store,
                                                 DateSystem::From1900);
            const CellValue& want = rules == ValueRules::Worksheet ? c.worksheet : c.link;
            EXPECT_EQ(got.value, want) << (c.t ? c.t : "-") << " '" << c.raw.value_or("<none>") << "' "
                                       << (rules == ValueRules::Worksheet ? "worksheet" : "link");
        }
    }
}

TEST(CellValueText, ProblemsAreReportedByRule) {
    SharedStrings strings;
    strings.push_back("long text");
    // Each call decodes into a fresh store and returns only the problem text, which is empty when
    // nothing is reported.
    auto problem = [&](std::optional<std::string_view> t, std::string_view raw, ValueRules rules) {
        TextStore store;
        return decode_cell_value({cell_type(t, rules), raw}, rules, strings, store, DateSystem::From1900).problem;
    };
    EXPECT_EQ(problem("s", "x", ValueRules::Worksheet), "bad shared string index 'x'");
    // The bad index that worksheet rules report decodes silently under link rules. Link rules
    // still report an index past the table, here 4 against one string.
    EXPECT_EQ(problem("s", "x", ValueRules::ExternalLink), "");
    EXPECT_EQ(problem("s", "4", ValueRules::ExternalLink), "shared string index 4 out of range");
    EXPECT_EQ(problem(std::nullopt, "12a", ValueRules::Worksheet), "unparsable numeric value '12a'");
    // Unparsable numeric text is reported under worksheet rules only.
    EXPECT_EQ(problem(std::nullopt, "12a", ValueRules::ExternalLink), "");
    EXPECT_EQ(problem("d", "soon", ValueRules::Worksheet), "unparsable date value 'soon'");

}

// A cell naming a shared string views the table's one copy, so a long string
// named by many cells costs its bytes once and nothing goes to the sheet's store.
TEST(CellValueText, SharedStringsAreViewedNotCopied) {
    SharedStrings strings;
    strings.push_back(std::string(5000, 'x'));
    TextStore store;
    for (ValueRules rules : {ValueRules::Worksheet, ValueRules::ExternalLink}) {
        // CellType::Shared is passed directly instead of going through cell_type.
        DecodedValue got = decode_cell_value({CellType::Shared, "0"}, rules, strings, store, DateSystem::From1900);
        ASSERT_TRUE(got.value.is_text());
        EXPECT_EQ(got.value.text.data(), strings[0].data());
        EXPECT_FALSE(got.value.text.owns_record());
    }
    // Neither rule set puts any bytes into the store.
    EXPECT_EQ(store.allocated_bytes(), 0u);
}

}  // namespace
}  // namespace cellvet
