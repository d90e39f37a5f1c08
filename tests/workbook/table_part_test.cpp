// Tables read from their parts, and structured references resolved through
// them by the audit and the evaluator.
#include "workbook/table_part.h"
#include "workbook/workbook_part.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "formula/parser.h"
#include "bind/structured_ref.h"
#include "recalc/evaluator.h"
#include "support/finding_text.h"
#include "support/xlsx_package.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The relationship type that the sheet's rels part uses to point at the table part.
const char* kTableRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";

// Builds a table part with the given root attributes and one tableColumn per name; ids are
// numbered from 1 and the count attribute matches the list.
std::string table_xml(const std::string& attributes, const std::vector<std::string>& columns) {
    std::string xml = "<?xml version=\"1.0\"?><table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\" id=\"1\" " + attributes + "><tableColumns count=\"" + std::to_string(columns.size()) +
                      "\">";
    for (size_t i = 0; i < columns.size(); ++i)
        xml += "<tableColumn id=\"" + std::to_string(i + 1) + "\" name=\"" + columns[i] + "\"/>";
    return xml + "</tableColumns></table>";
}

// Sales!A1:C4 is table Sales (header row, two data rows, a totals row):
// Qty and Price per row, Amount = [@Qty]*[@Price], totals in row 4.
Result<Workbook> sales_book(const std::string& extra_formula) {
    // The sheet is named Data. The table covers A1:C4, with headers in row 1, data in rows 2 and 3
    // and totals in row 4. extra_formula lands in D4, one column right of the table, with a cached
    // 0. The rels target ../tables/table1.xml is resolved against xl/worksheets/ to reach
    // xl/tables/table1.xml.
    std::string sheet =
        "<sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Qty</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Unit "
        "Price</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Amount</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><v>5</v></c><c r=\"C2\"><f>[@Qty]*[@[Unit "
        "Price]]</f><v>10</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c><c r=\"C3\"><f>Sales[[#This "
        "Row],[Qty]]*Sales[[#This Row],[Unit Price]]</f><v>12</v></c></row>"
        "<row r=\"4\"><c r=\"C4\"><f>SUBTOTAL(109,Sales[Amount])</f><v>22</v></c>"
        "<c r=\"D4\"><f>" + extra_formula + "</f><v>0</v></c></row>"
        "</sheetData>";
    std::vector<test::ZipEntry> parts = test::workbook_entries({{"Data", sheet}});
    parts.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                       std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                                   "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"") +
                           kTableRel + "\" Target=\"../tables/table1.xml\"/></Relationships>");
    parts.emplace_back("xl/tables/table1.xml", table_xml("name=\"Table1\" displayName=\"Sales\" ref=\"A1:C4\" "
                                                         "totalsRowCount=\"1\"",
                                                         {"Qty", "Unit Price", "Amount"}));
    return load_workbook_bytes(test::make_zip(parts), "sales.xlsx");
}

TEST(TablePart, ReadsTheTableThroughTheSheetRelationships) {
    Result<Workbook> book = sales_book("1");
    ASSERT_TRUE(book) << book.error();
    ASSERT_EQ(book->tables.size(), 1u);
    const Table& t = book->tables[0];
    EXPECT_EQ(t.name, "Table1");
    EXPECT_EQ(t.display_name, "Sales");
    EXPECT_EQ(t.sheet, 0u);
    EXPECT_EQ(t.range, (CellRange{1, 1, 4, 3}));
    // No headerRowCount attribute is written, so the single header row is the default;
    // totalsRowCount supplies the totals row.
    EXPECT_EQ(t.header_rows, 1u);
    EXPECT_EQ(t.totals_rows, 1u);
    EXPECT_THAT(t.columns, ElementsAre("Qty", "Unit Price", "Amount"));
    EXPECT_THAT(book->parse_warnings, IsEmpty());
}

TEST(TablePart, PartNamesAndBadParts) {
    // The rels entry sits in a _rels folder beside its part. In a target, .. steps climb from the
    // part's folder, a leading slash starts at the package root, and .. steps past the root are
    // dropped.
    EXPECT_EQ(relationships_entry("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_EQ(join_part_path("xl/worksheets/", "../tables/table1.xml"), "xl/tables/table1.xml");
    EXPECT_EQ(join_part_path("xl/worksheets/", "/xl/tables/t.xml"), "xl/tables/t.xml");
    EXPECT_EQ(join_part_path("xl/worksheets/", "../../../x.xml"), "x.xml");
    // A ref that is not a range, or a root other than table, fails. Without displayName the name
    // stands in, and column names have their escapes decoded.
    EXPECT_FALSE(parse_table_part("<table ref=\"nonsense\"/>"));
    EXPECT_FALSE(parse_table_part("<other/>"));
    auto t = parse_table_part("<table name=\"T\" ref=\"B2:C3\" headerRowCount=\"0\"><tableColumns>"
                              "<tableColumn name=\"Opening_x000a_balance\"/><tableColumn name=\"a_x00e9_\"/>"
                              "</tableColumns></table>");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->display_name, "T");
    EXPECT_EQ(t->header_rows, 0u);
    EXPECT_THAT(t->columns, ElementsAre("Opening\nbalance", "a\u00e9"));
}

TEST(TablePart, StructuredReferencesResolveToTheirCells) {
    Result<Workbook> book = sales_book("1");
    ASSERT_TRUE(book) << book.error();
    struct Case {
        const char* ref;
        CellAddr at;
        const char* expected;  // A1:B2 text, or the message
    };
    // Positions are row then column, so {3,3} is C3 and {2,9} is I2. A bare column covers only
    // data rows 2 and 3, #All adds the header and totals rows, table names match
    // case-insensitively, and #Headers with #Data joins into one block. @ takes the row of the
    // formula cell; with the table named, that cell may lie outside the table's columns, while an
    // unnamed reference needs the cell inside the table.
    const Case cases[] = {
        {"Sales[Qty]", {9, 9}, "A2:A3"},
        {"sales[[#All],[Qty]:[Unit Price]]", {9, 9}, "A1:B4"},
        {"Sales[#Headers]", {9, 9}, "A1:C1"},
        {"Sales[[#Totals],[Amount]]", {9, 9}, "C4:C4"},
        {"Sales[[#Headers],[#Data],[Amount]]", {9, 9}, "C1:C3"},
        {"[@Qty]", {3, 3}, "A3:A3"},
        {"Sales[@[Unit Price]]", {2, 9}, "B2:B2"},
        {"[Amount]", {2, 1}, "C2:C3"},
        {"Sales[Bogus]", {1, 1}, "table 'Sales' has no column 'Bogus'"},
        {"Other[Qty]", {1, 1}, "formula refers to unknown table 'Other'"},
        {"[Qty]", {9, 9}, "structured reference '[Qty]' is outside any table"},
    };
    for (const Case& c : cases) {
        auto tree = parse_formula(c.ref);
        ASSERT_TRUE(tree && tree->is<Expr::StructRef>()) << c.ref;
        // Resolves on sheet 0 as though the formula sat at c.at; the success value holds the area,
        // the failure holds the message.
        auto area = resolve_struct_ref(WorkbookBinding(*book), *tree->get<Expr::StructRef>(), 0, c.at);
        std::string got = area ? a1_text({area->area.first_row, area->area.first_col}) + ":" +
                                     a1_text({area->area.last_row, area->area.last_col})
                               : area.error();
        EXPECT_EQ(got, c.expected) << c.ref;
    }
}

TEST(TablePart, AuditAndEvaluatorSeeThroughStructuredReferences) {
    Result<Workbook> book = sales_book("SUM(Sales[Qty])+Nope[x]");
    ASSERT_TRUE(book) << book.error();
    AuditReport report = run_audit(*book, "sales.xlsx");
    // The unknown table is reported as a broken reference, not as a formula that failed to parse.
    EXPECT_THAT(finding_texts(report, "unparsable_formula"), IsEmpty());
    EXPECT_THAT(finding_texts(report, "broken_ref"),
                ElementsAre("error broken_ref Data!D4: formula refers to unknown table 'Nope'"));
    // The table rows recompute to their cached values; D4, which reads the
    // unknown table, recalculates to #REF!, which proves no cache stale.
    EXPECT_THAT(finding_texts(report, "stale_cached_value"), IsEmpty());
    EvalContext ctx(*book);
    // evaluate_cell takes sheet, row and column. C2 gives 2*5=10 and C3 gives 3*4=12, matching
    // their cached values.
    EXPECT_EQ(value_text(evaluate_cell(ctx, 0, 2, 3)), "10");
    EXPECT_EQ(value_text(evaluate_cell(ctx, 0, 3, 3)), "12");
    EXPECT_EQ(value_text(evaluate_cell(ctx, 0, 4, 4)), "#REF!");
    // Adding the header cell's text to the sum makes the result #VALUE!, while the sum alone gives
    // (2+3)*10 = 50.
    Result<Workbook> summed = sales_book("SUM(Sales[Qty])*10+Sales[[#Headers],[Qty]]");
    ASSERT_TRUE(summed) << summed.error();
    EvalContext ctx2(*summed);
    EXPECT_EQ(value_text(evaluate_cell(ctx2, 0, 4, 4)), "#VALUE!");  // "Qty" is no number
    Result<Workbook> plain = sales_book("SUM(Sales[Qty])*10");
    ASSERT_TRUE(plain) << plain.error();
    EvalContext ctx3(*plain);
    EXPECT_EQ(value_text(evaluate_cell(ctx3, 0, 4, 4)), "50");
}

}  // namespace
}  // namespace cellvet
