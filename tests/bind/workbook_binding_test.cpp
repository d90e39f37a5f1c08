/*
 * Checks WorkbookBinding's lookups over workbooks put together with WorkbookBuilder: sheets by
 * whole name ignoring case, defined names by sheet scope with an optional sheet qualifier, each
 * name's stored text, relative flag and parse tree, and external links by index text. Each test
 * builds a Workbook, wraps it in a binding and compares the returned index or pointer with a table
 * of expected values.
 */
#include "bind/workbook_binding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/workbook_builder.h"

namespace cellvet {
namespace {

// An empty optional turns into kNone through value_or, so a lookup that finds nothing can be
// checked with the same EXPECT_EQ as one that finds something; the real indices in these tests are
// small and never reach it.
constexpr uint32_t kNone = UINT32_MAX;

TEST(WorkbookBinding, SheetsByNameIgnoringCase) {
    // The sheets are 0 "Data", 1 "Jan 2024" and 2 "DATA". "data" matches both 0 and 2, and the
    // lower index must win. "Jan" and "" match nothing, so only whole names count.
    Workbook book = WorkbookBuilder().sheet("Data").sheet("Jan 2024").sheet("DATA").build();
    WorkbookBinding binding(book);
    EXPECT_EQ(binding.find_sheet("data"), 0u);  // the first of two alike
    EXPECT_EQ(binding.find_sheet("JAN 2024"), 1u);
    EXPECT_EQ(binding.find_sheet("Jan"), std::nullopt);
    EXPECT_EQ(binding.find_sheet(""), std::nullopt);
}

// A formula on a sheet means the name local to that sheet, else the
// workbook's; a name local to another sheet is not seen (#NAME?).
TEST(WorkbookBinding, NameScopeRule) {
    // The numbers in the trailing comments are the order in which the names were added, and they
    // are what find_name must return.
    Workbook book = WorkbookBuilder()
                        .sheet("One")
                        .sheet("Two")
                        .sheet("Three")
                        .name("Rate", "1")                // 0: the workbook's
                        .name("RATE", "2", "Two")         // 1: Two's own
                        .name("Tax", "3", "Three")        // 2: only on Three
                        .name("rate", "4")                // 3: a second workbook Rate, never found
                        .name("Fee", "5", "Gone")         // 4: local to a sheet that does not exist
                        .build();
    WorkbookBinding binding(book);
    // A case with a qualifier calls the three-argument find_name. For example, {"rate", 1} is on
    // sheet Two, so Two's own RATE (1) wins over the workbook's Rate (0). {"Rate", 0, "Missing"}
    // names no sheet and falls back to 0. "Fee" is local to a sheet that does not exist, so no
    // sheet sees it.
    struct Case {
        const char* name;
        uint32_t sheet;
        std::optional<std::string> qualifier;
        uint32_t expected;
    } cases[] = {
        {"Rate", 0, {}, 0},        {"rate", 1, {}, 1},      {"Rate", 2, {}, 0},
        {"Tax", 2, {}, 2},         {"tax", 0, {}, kNone},   {"Fee", 0, {}, kNone},
        {"Nothing", 0, {}, kNone},
        // Two!Rate from sheet One reads Two's own name; One!Rate the workbook's.
        {"Rate", 0, "two", 1},     {"Rate", 1, "One", 0},   {"Tax", 0, "Three", 2},
        {"Rate", 0, "Missing", 0},
    };
    for (const Case& c : cases) {
        std::optional<uint32_t> found =
            c.qualifier ? binding.find_name(c.name, c.sheet, std::string_view(*c.qualifier))
                        : binding.find_name(c.name, c.sheet);
        EXPECT_EQ(found.value_or(kNone), c.expected) << c.name << " on " << c.sheet << " " << c.qualifier.value_or("");
    }
    // has_name ignores scope: TAX is local only to Three and still counts.
    EXPECT_TRUE(binding.has_name("TAX"));
    EXPECT_FALSE(binding.has_name("Nothing"));
}

TEST(WorkbookBinding, NamesParsedOnceWithTheirTextAndRelativeFlag) {
    // The expected table follows the order in which the names were added. The stored text loses
    // its leading "=" and any surrounding spaces, so " =Sheet1!$A$1 " becomes "Sheet1!$A$1". A
    // name is relative when some reference lacks a $: $I1 on its row, B$1 on its column, C:C on
    // both. $A$1, $2:$3, numbers and quoted text are not relative.
    Workbook book = WorkbookBuilder()
                        .name("Abs", " =Sheet1!$A$1 ")
                        .name("Down", "Sheet1!$I1+1")
                        .name("Across", "=B$1")
                        .name("Rows", "Sheet1!$2:$3")
                        .name("Cols", "Sheet1!C:C")
                        .name("Const", "0.05")
                        .name("Text", "\"A1\"")
                        .name("Bad", "1+")
                        .build();
    WorkbookBinding binding(book);
    struct Case {
        const char* text;
        bool relative;
        bool parses;
    } expected[] = {
        {"Sheet1!$A$1", false, true}, {"Sheet1!$I1+1", true, true}, {"B$1", true, true},
        {"Sheet1!$2:$3", false, true}, {"Sheet1!C:C", true, true},  {"0.05", false, true},
        {"\"A1\"", false, true},       {"1+", false, false},
    };
    ASSERT_EQ(binding.name_count(), std::size(expected));
    for (uint32_t i = 0; i < binding.name_count(); ++i) {
        EXPECT_EQ(binding.name(i).text, expected[i].text);
        EXPECT_EQ(binding.name(i).relative, expected[i].relative) << expected[i].text;
        // "1+" does not parse, yet the name is still listed with its text; only name_tree is
        // empty.
        EXPECT_EQ(binding.name_tree(i).has_value(), expected[i].parses) << expected[i].text;
    }
}

TEST(WorkbookBinding, ExternalBooksAndTheirSheets) {
    ExternalLink link;
    link.target = "other.xlsx";
    link.sheet_names = {"Prices", "Rates"};
    Workbook book = WorkbookBuilder().link(link).build();
    WorkbookBinding binding(book);
    // The link is picked by its 1-based number given as text, so "1" and "+1" both pick the first
    // link, while "0", "2", "x" and "" give nullptr.
    EXPECT_EQ(binding.find_external_link("1"), &book.external_links[0]);
    EXPECT_EQ(binding.find_external_link("+1"), &book.external_links[0]);
    for (const char* missing : {"0", "2", "x", ""}) EXPECT_EQ(binding.find_external_link(missing), nullptr) << missing;
    // find_external_sheet is static and ignores case. It returns the position in link.sheet_names,
    // so "RATES" gives 1.
    EXPECT_EQ(WorkbookBinding::find_external_sheet(link, "RATES"), 1u);
    EXPECT_EQ(WorkbookBinding::find_external_sheet(link, "Cost"), std::nullopt);
}

}  // namespace
}  // namespace cellvet
