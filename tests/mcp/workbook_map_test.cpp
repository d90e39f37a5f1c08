// describe_workbook: header rows found, and the map of a workbook.
#include <gtest/gtest.h>

#include "mcp/json_value.h"
#include "mcp/workbook_map.h"
#include "support/labelled_book.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

// "3: B=Jan C=Feb", or "-" for none.
std::string header_text(const Sheet& sheet) {
    auto header = find_header_row(sheet);
    if (!header) return "-";
    std::string text = std::to_string(header->row) + ":";
    for (const auto& [col, label] : header->labels) text += " " + column_letters(col) + "=" + label;
    return text;
}

TEST(WorkbookMap, HeaderRows) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> texts;  // A1 -> text
        std::vector<const char*> numbers;
        const char* expected;
    };
    const Case cases[] = {
        {"first row", {{"A1", "Item"}, {"B1", "Jan"}}, {"A2", "B2"}, "1: A=Item B=Jan"},
        // A title on its own, a blank row, then the headers.
        {"under a title", {{"A1", "Report"}, {"B4", "Qty"}, {"C4", "Price"}}, {"B5"}, "4: B=Qty C=Price"},
        {"non-ASCII", {{"A2", " 金额 "}, {"B2", "说明"}}, {"A3"}, "2: A=金额 B=说明"},
        // A number among the texts: not a header; the next row is.
        {"mixed first", {{"A1", "x"}, {"C1", "y"}, {"A2", "Name"}, {"B2", "Age"}}, {"B1"}, "2: A=Name B=Age"},
        {"numbers only", {}, {"A1", "B1"}, "-"},
        {"one label a row", {{"A1", "a"}, {"A2", "b"}}, {}, "-"},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        b.sheet("S");
        for (const auto& [cell, text] : c.texts) b.text(cell, text);
        for (const char* cell : c.numbers) b.number(cell, 1);
        const Workbook book = b.build();
        EXPECT_EQ(header_text(book.sheets[0]), c.expected) << c.name;
    }
    EXPECT_EQ(header_text(test::labelled_book().sheets[0]), "3: B=Jan C=Feb");
}

TEST(WorkbookMap, SheetsTablesNamesAndTrust) {
    Workbook book = test::labelled_book();
    WorkbookBuilder extra;
    extra.sheet("隐藏", true).number("C3", 1).formula("C4", "C3*2");  // no cached value
    book.sheets.push_back(std::move(extra.book().sheets.back()));
    book.defined_names.push_back({"Rate", "Plan!$B$4", std::nullopt});
    book.tables.push_back({"T1", "Sales", 0, CellRange{3, 2, 5, 3}, 1, 0, {"Jan", "Feb"}});
    const SortedJson map = SortedJson::parse(workbook_map_json(book, "plan.xlsx", ShapeOptions{}, 1000000));
    ASSERT_EQ(map["sheets"].size(), 2u);
    const SortedJson& plan = map["sheets"][0];
    EXPECT_EQ(plan["name"], "Plan");
    EXPECT_EQ(plan["used_range"], "A1:D7");
    EXPECT_EQ(plan["header_row"], 3);
    EXPECT_EQ(plan["headers"], SortedJson::parse(R"({"B":"Jan","C":"Feb"})"));
    EXPECT_EQ(map["sheets"][1]["hidden"], true);
    EXPECT_EQ(map["sheets"][1]["used_range"], "C3:C4");
    EXPECT_EQ(map["tables"][0]["name"], "Sales");
    EXPECT_EQ(map["tables"][0]["range"], "B3:C5");
    EXPECT_EQ(map["tables"][0]["columns"], SortedJson::parse(R"(["Jan","Feb"])"));
    EXPECT_EQ(map["defined_names"][0]["name"], "Rate");
    // Six formulas: five cached, four of them recomputed to their cached value.
    EXPECT_EQ(map["formulas"]["count"], 6);
    EXPECT_DOUBLE_EQ(map["formulas"]["share_with_cached_value"].get<double>(), 0.833);
    EXPECT_DOUBLE_EQ(map["formulas"]["share_verified_by_recalc"].get<double>(), 0.666);

    // A budget too small for the lists cuts them, and still shows one sheet.
    ShapeOptions tiny;
    tiny.budget_tokens = 10;
    tiny.paging = true;
    const SortedJson cut = SortedJson::parse(workbook_map_json(book, "plan.xlsx", tiny, 1000000));
    EXPECT_EQ(cut["sheets"].size(), 1u);
    EXPECT_EQ(cut["truncated"]["next_offset"], 1);
}

}  // namespace
}  // namespace cellvet
