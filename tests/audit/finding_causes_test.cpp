// One finding per cause, where the cause lies: errors passed on from cell to
// cell, blank header rows read as values, parts named in another case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"
#include "support/xlsx_package.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the cell where an error starts is an error finding; each cell passing the same error on is
// a note naming the origin and its distance, A4 hides it behind IFERROR and gets none, and A5's
// own #N/A makes it an origin although it reads B7.
TEST(AuditFindingCauses, AnInheritedErrorNamesItsOrigin) {
    // Calc!B7 divides by zero; Sheet Out reads it through two cells and a name.
    WorkbookBuilder b;
    const CellValue div0 = CellValue::make_error("#DIV/0!");
    b.sheet("Calc").number("A7", 0).formula("B7", "1/A7", div0);
    // Steps count the cells along the way: A1 reads B7 (1), A2 reads A1 (2), A3 reads A2 through
    // the name Total (3), so the name adds no step.
    b.sheet("Out").formula("A1", "Calc!B7*2", div0).formula("A2", "A1+1", div0).formula("A3", "Total", div0)
        .formula("A4", "IFERROR(A1,0)", CellValue::make_number(0)).formula("A5", "Calc!B7+NA()",
                                                                         CellValue::make_error("#N/A"));
    b.name("Total", "Out!$A$2");
    EXPECT_THAT(finding_texts(run_audit(b.book(), "f"), "cached_error"),
                ElementsAre("error cached_error Calc!B7: formula's cached value is the error #DIV/0!",
                            "info cached_error Out!A1: inherits #DIV/0! from Calc!B7 (1 step away)",
                            "info cached_error Out!A2: inherits #DIV/0! from Calc!B7 (2 steps away)",
                            "info cached_error Out!A3: inherits #DIV/0! from Calc!B7 (3 steps away)",
                            // Another error than the one read starts here.
                            "error cached_error Out!A5: formula's cached value is the error #N/A"));
}

TEST(AuditFindingCauses, ErrorsReadInARingEndThere) {
    WorkbookBuilder b;
    const CellValue ref = CellValue::make_error("#REF!");
    // Both cells hold #REF! and read each other, so nothing outside the ring starts it; B1 is
    // expected as the reported origin and A1 as one step from it.
    b.sheet("S").formula("A1", "B1+1", ref).formula("B1", "A1+1", ref);
    const AuditReport report = run_audit(b.book(), "f");
    EXPECT_THAT(finding_texts(report, "cached_error"),
                ElementsAre("info cached_error S!A1: inherits #REF! from S!B1 (1 step away)",
                            "error cached_error S!B1: formula's cached value is the error #REF!"));
}

TEST(AuditFindingCauses, BlankHeaderRowsAreReadFirst) {
    // A cash-flow layout: Net Cash Flow subtracts the blank header row of the
    // outflows instead of their total.
    WorkbookBuilder b;
    b.sheet("Cash").text("A1", "Notes").formula("B1", "C1*2");  // an ordinary blank input: no finding
    b.text("A3", "CASH INFLOWS").number("B4", 100).number("B5", 50).text("A6", "Total inflows")
        .formula("B6", "SUM(B4:B5)", CellValue::make_number(150));
    b.text("A7", "CASH OUTFLOWS").number("B8", 30).text("A9", "Total outflows")
        .formula("B9", "SUM(B8:B8)", CellValue::make_number(30));
    // B7 is blank beside the label CASH OUTFLOWS in A7, so B6-B7 computes 150 - 0 = 150, the
    // cached value, and the warning quotes that label.
    b.text("A11", "Net Cash Flow").formula("B11", "B6-B7", CellValue::make_number(150));
    const AuditReport report = run_audit(b.book(), "f");
    EXPECT_THAT(finding_texts(report, "empty_ref"),
                ElementsAre("warning empty_ref Cash!B11: arithmetic on blank cell B7 in the header row \"CASH "
                            "OUTFLOWS\" (Excel treats it as 0 \u2014 the row with the values is probably meant)"));
    // The assertion guards front(); the blank-header warning is expected ahead of every other
    // finding in the report.
    ASSERT_FALSE(report.findings.empty());
    EXPECT_EQ(*report.findings.front().cell, "B11");
}

TEST(AuditFindingCauses, BlankInputsOutsideHeaderRowsAreNoFinding) {
    // Sparse addends, unfilled rows of a list and a pivot table's "(blank)"
    // item: the application reads the blanks as 0 and so does the model.
    const auto cells = [](bool l_filled) {
        WorkbookBuilder b;
        // N15 adds K15, a blank L15 and M15: 2 + 0 + 2 gives the cached 4.
        b.sheet("S").number("K14", 1).number("K15", 2).number("K16", 3).number("M14", 1).number("M15", 2)
            .number("M16", 3).formula("N15", "K15+L15+M15", CellValue::make_number(4));
        // With L14 and L16 filled, L15 becomes a gap inside a filled column, and it is still no
        // finding.
        if (l_filled) b.number("L14", 1).number("L16", 1);
        // Rows 20 and 21 read inputs that were never entered, as an unfilled list row would.
        b.formula("N20", "A20*B20").formula("N21", "A21*B21");
        // C30 lies in a row labelled "(blank)", the text a pivot table gives its blank item.
        b.text("A30", "(blank)").text("B30", "(blank)").formula("N31", "C30*2");
        return finding_cells(run_audit(b.build(), "f"), "empty_ref");
    };
    EXPECT_THAT(cells(false), IsEmpty());
    EXPECT_THAT(cells(true), IsEmpty());
}

TEST(AuditFindingCauses, PartNamesCompareWithoutCase) {
    // One sheet whose B1 is the shared-string index 1 and whose C1 caches LEN(A1) as 5, the length
    // of hello.
    auto parts = test::workbook_entries(
        {{"Data", R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                  R"(<c r="C1"><f>LEN(A1)</f><v>5</v></c></row></sheetData>)"}});
    // The relationships name the parts in other cases than the package's entries.
    parts[1].data = R"(<Relationships><Relationship Id="rId1" Target="Worksheets/Sheet1.XML" )"
                    R"(Type="http://x/relationships/worksheet"/><Relationship Id="rId2" )"
                    R"(Type="http://x/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
    // The entry's name starts with a capital S while the relationship names sharedStrings.xml, and
    // the worksheet target differs in case from its entry as well.
    parts.emplace_back("xl/SharedStrings.xml", "<sst><si><t>hello</t></si><si><t>there</t></si></sst>");
    test::TempFile file(test::make_zip(parts));
    Result<Workbook> wb = load_workbook(file.path());
    ASSERT_TRUE(wb) << wb.error();
    EXPECT_TRUE(wb->parse_warnings.empty());
    // Reading there, the second string, shows the shared-string part was found despite the case
    // difference.
    EXPECT_EQ(wb->sheets[0].cells.find(*parse_cell_ref("B1"))->value, CellValue::make_text("there"));
    const AuditReport report = run_audit(*wb, "f");
    EXPECT_THAT(finding_texts(report, "parse_warning"), IsEmpty());
    EXPECT_EQ(report.summary.cached_errors, 0u);
}

TEST(AuditFindingCauses, ARepeatedParseWarningIsOneFinding) {
    WorkbookBuilder b;
    b.sheet("S").number("A1", 1);
    Workbook book = b.build();
    book.parse_warnings = {"sheet S: cell with unparsable reference ignored", "sheet S: other",
                           "sheet S: cell with unparsable reference ignored"};
    // Equal warnings merge into one finding with their count, kept in order of first appearance; a
    // warning has no cell, shown as -.
    EXPECT_THAT(finding_texts(run_audit(book, "f"), "parse_warning"),
                ElementsAre("warning parse_warning -: sheet S: cell with unparsable reference ignored (2 times)",
                            "warning parse_warning -: sheet S: other"));
}

TEST(AuditFindingCauses, OffsetsBaseClosesNoCycle) {
    WorkbookBuilder b;
    // OFFSET uses A2 only as the base to step from and reads A1, so 1 + 1 caches 2 and no cycle is
    // reported.
    b.sheet("S").number("A1", 1).formula("A2", "OFFSET(A2,-1,0)+1", CellValue::make_number(2));
    EXPECT_THAT(finding_texts(run_audit(b.book(), "f"), "circular_ref"), IsEmpty());
}

TEST(AuditFindingCauses, CyclesSharingCellsAreOneFinding) {
    WorkbookBuilder b;
    // A1 lies on two cycles, through B1 and through C1; they share A1, so one finding counts both
    // cycles and lists their three cells.
    b.sheet("S").formula("A1", "B1+C1").formula("B1", "A1").formula("C1", "A1");
    EXPECT_THAT(finding_texts(run_audit(b.book(), "f"), "circular_ref"),
                ElementsAre("error circular_ref S!A1: circular references: 2 cycles through 3 cells: S!A1, S!B1, "
                            "S!C1"));
}

}  // namespace
}  // namespace cellvet
