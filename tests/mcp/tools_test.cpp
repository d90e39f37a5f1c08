#include <gtest/gtest.h>

#include "mcp/sheet_listing.h"
#include "mcp/tools.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

TEST(McpTools, StringArgumentRule) {
    struct Case {
        const char* arguments;
        const char* expected;  // the value, or the failure message
    };
    const Case cases[] = {
        {R"({"file":"book.xlsx"})", "book.xlsx"},
        {R"({"file":""})", ""},
        {R"({"other":1,"file":"a b","zz":[]})", "a b"},
        {R"({"file":5})", "list_sheets: missing string argument 'file'"},
        {R"({"file":null})", "list_sheets: missing string argument 'file'"},
        {R"({"file":["x"]})", "list_sheets: missing string argument 'file'"},
        {R"({"File":"x"})", "list_sheets: missing string argument 'file'"},
        {R"({})", "list_sheets: missing string argument 'file'"},
        {R"(["file"])", "list_sheets: missing string argument 'file'"},
        {R"("file")", "list_sheets: missing string argument 'file'"},
        {R"(null)", "list_sheets: missing string argument 'file'"},
    };
    for (const auto& c : cases) {
        auto got = string_argument(SortedJson::parse(c.arguments), "list_sheets", "file");
        EXPECT_EQ(got ? *got : got.error(), c.expected) << c.arguments;
    }
}

std::string call(std::string_view name, const char* arguments) {
    return json_compact(call_tool(name, SortedJson::parse(arguments)));
}

std::string failure(const std::string& message) {
    SortedJson result = {{"content", {{{"text", "error: " + message}, {"type", "text"}}}}, {"isError", true}};
    return json_compact(result);
}

TEST(McpTools, FailuresAreResultsFlaggedIsError) {
    EXPECT_EQ(call("nope", "{}"), failure("unknown tool 'nope'"));
    EXPECT_EQ(call("", "{}"), failure("unknown tool ''"));
    EXPECT_EQ(call("List_Sheets", R"({"file":"x"})"), failure("unknown tool 'List_Sheets'"));
    for (const char* tool : {"list_sheets"}) {
        EXPECT_EQ(call(tool, "{}"), failure(std::string(tool) + ": missing string argument 'file'"));
    }
}

TEST(McpTools, LoadFailuresCarryTheReadersMessage) {
    const std::string missing = "/nonexistent/cellvet-mcp/book.xlsx";
    auto load = load_workbook(missing);
    ASSERT_FALSE(load);
    SortedJson args = {{"file", missing}};
    for (const char* tool : {"list_sheets"}) {
        EXPECT_EQ(json_compact(call_tool(tool, args)), failure(load.error())) << tool;
    }
}

Workbook listing_workbook() {
    Workbook wb;
    Sheet& data = wb.sheets.emplace_back();
    data.name = "Data \"1\"";
    data.cells.insert_or_assign({7, 2}, Cell{CellValue::make_number(1.5), std::nullopt});
    data.cells.insert_or_assign({2, 6}, Cell{CellValue::make_error("#REF!"), std::string("A1+#REF!")});
    data.cells.insert_or_assign({3, 1}, Cell{CellValue::make_error("#N/A"), std::nullopt});
    data.cells.insert_or_assign({4, 1}, Cell{CellValue::make_text("x"), std::string("\"x\"")});
    data.cells.finish();
    Sheet& empty = wb.sheets.emplace_back();
    empty.name = "Empty";
    empty.hidden = true;
    return wb;
}

TEST(McpTools, SheetListingCountsAndExtents) {
    EXPECT_EQ(json_compact(sheet_listing(listing_workbook(), "dir/b\u00e9ok.xlsx")),
              "{\"file\":\"dir/b\xC3\xA9ok.xlsx\",\"sheets\":["
              R"({"cached_errors":2,"cells":4,"formulas":2,"hidden":false,"max_col":6,"max_row":7,"name":"Data \"1\""},)"
              R"({"cached_errors":0,"cells":0,"formulas":0,"hidden":true,"max_col":0,"max_row":0,"name":"Empty"}]})");
}

}  // namespace
}  // namespace cellvet
