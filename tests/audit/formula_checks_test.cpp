// Findings about single formulas: references, volatile functions, cached
// errors, storage kinds, length and blank operands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A link "1" whose sheet Data caches A1 only.
ExternalLink budget_link() {
    // Index 0 of sheet_names is Data, so cached[0] is Data's cache; Empty gets no cache entry at
    // all, which is what the "external sheet without any cached values" case relies on, while
    // Data's uncached B2 must still count as a blank at the source.
    ExternalLink link;
    link.target = "externalLinks/externalLink1.xml";
    link.sheet_names = {"Data", "Empty"};
    // The cached A1 lets "[1]data!A1" pass silently even though the formula writes the sheet in
    // another case.
    link.cached[0][CellAddr{1, 1}] = CellValue::make_number(5);
    return link;
}

// Returns n copies of s joined end to end, and an empty string when n is 0. The length cases use
// it: LEN(" plus ") is 7 characters, so 993 copies of the two-byte UTF-8 "é" make exactly 1000
// characters (1993 bytes) and 994 make 1001, the first length reported.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Each case builds a fresh workbook with the formula under test in Sheet1!B1 and compares B1's
// findings, in report order, against the expected texts.
TEST(AuditFormulaChecks, OneFormulaTable) {
    // Cases that leave out kind and cached use a Normal formula and a default-constructed cached
    // value; only the cached_error, array, data-table and #REF!-error cases set them.
    struct Case {
        const char* what;
        std::string formula;
        std::vector<std::string> expected;
        FormulaKind kind = FormulaKind::Normal;
        CellValue cached = {};
    };
    // The location part finding_text puts between category and message; every expected text
    // assumes the formula sits in Sheet1!B1.
    const std::string at = " Sheet1!B1: ";
    // ElementsAreArray checks order as well as content, so each expected list also pins the order
    // in which findings for one formula are emitted, e.g. empty_ref before broken_ref before
    // volatile_function before cached_error before unsupported_formula in the last case.
    const std::vector<Case> cases = {
        {"ref literal then missing sheet, in tree order",
         "#REF!+Gone!A1",
         {"error broken_ref" + at + "formula contains #REF! (a reference was deleted)",
          "error broken_ref" + at + "formula refers to missing sheet 'Gone'"}},
        {"missing sheet of a range, as written", "SUM(gone!A1:A3)",
         {"error broken_ref" + at + "formula refers to missing sheet 'gone'"}},
        {"existing sheet in another case", "SUM(SHEET2!A1:A3)", {}},
        {"3-D reference, both ends missing", "SUM(Jan:Mar!B2)",
         {"error broken_ref" + at + "3-D reference starts at missing sheet 'Jan'",
          "error broken_ref" + at + "3-D reference ends at missing sheet 'Mar'"}},
        {"3-D reference, last end missing", "SUM(Sheet1:Mar!B2)",
         {"error broken_ref" + at + "3-D reference ends at missing sheet 'Mar'"}},
        {"undefined name", "Ratio*2", {"error broken_ref" + at + "formula refers to undefined name 'Ratio'"}},
        {"defined name in another case", "rate*2", {}},
        {"external cell with cached value", "[1]data!A1", {}},
        {"a cell left out of a sheet's cached values was blank at the source", "[1]Data!B2+1", {}},
        {"external sheet without any cached values", "[+1]Empty!C3",
         {"warning external_link" + at +
          "no cached value for 'Empty'!C3 in external book '+1' \u2014 the value cannot be verified offline"}},
        {"external range into a cached sheet", "SUM([1]Empty!(A1:B9))", {}},
        {"external sheet missing", "[1]Other!A1",
         {"warning external_link" + at + "external book '1' has no sheet 'Other' in its cached link"}},
        {"link index out of range", "[2]Data!A1",
         {"warning external_link" + at +
          "formula refers to external book '2' with no cached external link in this file"}},
        {"negative book text is no index", "[-1]Data!A1",
         {"warning external_link" + at +
          "formula refers to external book '-1' with no cached external link in this file"}},
        {"book by file name", "[Budget.xlsx]Data!A1",
         {"warning external_link" + at +
          "formula refers to external book 'Budget.xlsx' with no cached external link in this file"}},
        {"volatile names sorted and unique", "RAND()+rand()+NOW()",
         {"warning volatile_function" + at +
          "uses volatile function(s) NOW, RAND \u2014 recalculates on every pass, cached value goes stale "
          "silently"}},
        {"volatile inside arguments: OFFSET and INDIRECT only cost time", "SUM(OFFSET(A1,1,1),INDIRECT(\"A1\"))",
         {"info volatile_function" + at +
          "uses volatile function(s) INDIRECT, OFFSET \u2014 recomputed on every recalculation, which slows large "
          "workbooks"}},
        {"both kinds of volatile", "OFFSET(A1,TODAY(),0)",
         {"warning volatile_function" + at +
              "uses volatile function(s) TODAY \u2014 recalculates on every pass, cached value goes stale silently",
          "info volatile_function" + at +
              "uses volatile function(s) OFFSET \u2014 recomputed on every recalculation, which slows large "
              "workbooks"}},
        {"one broken_ref per kind, counted", "#REF!+SUM(#REF!:A3)+Gone!A1+INDEX(#REF!:#REF!,1)",
         {"error broken_ref" + at + "formula contains #REF! (a reference was deleted) (4 times)",
          "error broken_ref" + at + "formula refers to missing sheet 'Gone'"}},
        {"#REF! in a range end or argument parses", "OFFSET(#REF!,-8,0):#REF!",
         {"error broken_ref" + at + "formula contains #REF! (a reference was deleted) (2 times)",
          "info volatile_function" + at +
              "uses volatile function(s) OFFSET \u2014 recomputed on every recalculation, which slows large "
              "workbooks"}},
        {"a #REF! the formula's own deleted reference explains is only the broken_ref", "#REF!*2",
         {"error broken_ref" + at + "formula contains #REF! (a reference was deleted)"},
         FormulaKind::Normal, CellValue::make_error("#REF!")},

        {"cached error", "1/0", {"error cached_error" + at + "formula's cached value is the error #DIV/0!"},
         FormulaKind::Normal, CellValue::make_error("#DIV/0!")},
        {"array formula", "SUM(A1:A3*2)",
         {"info unsupported_formula" + at + "array formula \u2014 recalculated at its top-left cell only"},
         FormulaKind::Array},
        {"data table", "TABLE(A1,B2)",
         {"info unsupported_formula" + at + "data-table formula \u2014 not evaluated by the limited recalc engine"},
         FormulaKind::DataTable},
        {"1000 characters is not long", "LEN(\"" + repeat("\u00e9", 993) + "\")", {}},
        {"1001 characters, counted not bytes", "LEN(\"" + repeat("\u00e9", 994) + "\")",
         {"info long_formula" + at + "formula is 1001 chars \u2014 long formulas are hard to review"}},
        {"a blank input is no finding: the application reads it as 0", "C1+1", {}},
        {"blanks in a header row: outer operator first, then left, then right", "(C5+$D$5)*E1",
         {"warning empty_ref" + at + "arithmetic on blank cell C5 in the header row \"CASH OUTFLOWS\" (Excel treats it as 0 \u2014 the row with the values is probably meant)",
          "warning empty_ref" + at + "arithmetic on blank cell D5 in the header row \"CASH OUTFLOWS\" (Excel treats it as 0 \u2014 the row with the values is probably meant)"}},
        {"blanks the formula tests itself", "IF(C1<>\"\",C1*2,0)+IF(ISBLANK(D1),0,D1+1)+IF(LEN(E1),E1*3,0)", {}},
        {"a header read stands even where the formula tests it", "IF(ISBLANK(C5),0,C5*2)", {"warning empty_ref" + at + "arithmetic on blank cell C5 in the header row \"CASH OUTFLOWS\" (Excel treats it as 0 \u2014 the row with the values is probably meant)"}},
        {"a header row on another sheet, named as written", "sheet2!B3*2", {"warning empty_ref" + at + "arithmetic on blank cell sheet2!B3 in the header row \"Costs\" (Excel treats it as 0 \u2014 the row with the values is probably meant)"}},
        {"blank operands under signs, in calls and in concatenation are not arithmetic",
         "SUM(C1)+1-(-C1)+C1%*2&C1", {}},
        {"blank operand inside a call argument", "ROUND(C5/2,0)", {"warning empty_ref" + at + "arithmetic on blank cell C5 in the header row \"CASH OUTFLOWS\" (Excel treats it as 0 \u2014 the row with the values is probably meant)"}},
        {"stored values and formula cells are not blank", "A1+A2+A3", {}},
        {"operand on a missing sheet is only a broken reference", "Gone!C1+1",
         {"error broken_ref" + at + "formula refers to missing sheet 'Gone'"}},
        {"whole column on a missing sheet", "SUM(Gone!A:A)+SUM(Sheet2!1:2)",
         {"error broken_ref" + at + "formula refers to missing sheet 'Gone'"}},
        {"LET parameters are local, empty arguments are nothing", "_xlfn.LET(_xlpm.x,1,IF(_xlpm.x,,2))", {}},
        {"a name of this book through [0]", "[0]!Rate+[0]!Nope",
         {"error broken_ref" + at + "formula refers to undefined name 'Nope'"}},
        {"external names and functions", "[2]!Total+[1]Other!Total+[1]!AddIn(1)",
         {"warning external_link" + at +
              "formula refers to external book '2' with no cached external link in this file",
          "warning external_link" + at + "external book '1' has no sheet 'Other' in its cached link"}},
        {"quoted external sheet", "'[1]Data'!A1", {}},
        {"structured references without their table", "SUM(Nope[Col])+[@Col]",
         {"error broken_ref" + at + "formula refers to unknown table 'Nope'",
          "error broken_ref" + at + "structured reference '[@Col]' is outside any table"}},
        {"all steps in their order, a header read first", "#REF!+NOW()+C5",
         {"warning empty_ref" + at + "arithmetic on blank cell C5 in the header row \"CASH OUTFLOWS\" (Excel treats it as 0 \u2014 the row with the values is probably meant)",
          "error broken_ref" + at + "formula contains #REF! (a reference was deleted)",
          "warning volatile_function" + at +
              "uses volatile function(s) NOW \u2014 recalculates on every pass, cached value goes stale silently",
          "error cached_error" + at + "formula's cached value is the error #N/A",
          "info unsupported_formula" + at + "array formula \u2014 recalculated at its top-left cell only"},
         FormulaKind::Array, CellValue::make_error("#N/A")},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        // A1 holds a stored number, A2 a formula with a cached value and A3 an empty text, so
        // "A1+A2+A3" has no blank operand. The text in A5 makes row 5 a header row, so only blanks
        // such as C5 and D5 are reported, while blanks in row 1 (C1, E1) are not.
        b.sheet("Sheet1").number("A1", 1).formula("A2", "1", CellValue::make_number(1)).text("A3", "")
            .text("A5", "CASH OUTFLOWS").formula("B1", c.formula, c.cached, c.kind);
        // Sheet2's A3 text makes its row 3 a header row for the "sheet2!B3" case. Rate is given
        // without a sheet scope, and the single link is the one formulas reach as book [1] (or
        // "[+1]"), so "[2]" and "[-1]" find none.
        b.sheet("Sheet2").text("A3", "Costs").name("Rate", "0.05").link(budget_link());
        AuditReport report = run_audit(b.book(), "book.xlsx");
        std::vector<std::string> got;
        // Only findings located at B1 are kept, so findings at other cells or without a cell do
        // not disturb the comparison.
        for (const Finding& f : report.findings)
            if (f.cell == "B1") got.push_back(finding_text(f));
        // The case description and formula are streamed into the failure message so a failing row
        // of the table can be found.
        EXPECT_THAT(got, ElementsAreArray(c.expected)) << c.what << ": " << c.formula;
    }
}

// volatile_formulas counts formulas, not calls: A1 with RAND and NOW counts once and A2 once,
// giving 2. external_references counts every occurrence: the repeated [1]Data!A1 in B1 adds 2, and
// B2's use of Ext adds the two references in Ext's definition, including [7] which has no link,
// giving 4.
TEST(AuditFormulaChecks, VolatileAndExternalCounters) {
    WorkbookBuilder b;
    b.sheet("S").formula("A1", "RAND()*NOW()").formula("A2", "TODAY()").formula("A3", "1+1")
        .formula("B1", "[1]Data!A1+[1]Data!A1").formula("B2", "Ext*2");
    b.name("Ext", "[1]Data!A1+SUM([7]X!(A1:B2))").link(budget_link());
    AuditReport report = run_audit(b.book(), "f");
    EXPECT_EQ(report.summary.volatile_formulas, 2u);
    EXPECT_EQ(report.summary.external_references, 4u);
}

TEST(AuditFormulaChecks, NamesThatReferToEachOtherStopAtDepthEight) {
    // Loop reaches Loop2 at depth 2, itself at 3, ... : its external
    // reference is met at depths 1, 3, 5 and 7.
    WorkbookBuilder b;
    b.sheet("S").formula("A1", "Loop").name("Loop", "=Loop2+[1]Data!A1").name("Loop2", "Loop");
    EXPECT_EQ(run_audit(b.book(), "f").summary.external_references, 4u);

    // Names that fan out to each other count every path. (Kept narrow: the
    // recalculation pass evaluates the formula too.)
    auto level = [](int i) { return "Level_" + std::to_string(i); };
    WorkbookBuilder wide;
    wide.sheet("S").formula("A1", level(0)).link(budget_link());
    // Each Level_i refers to Level_(i+1) three times. A1 meets Level_0 at depth 1, so Level_10
    // would be at depth 11, past the limit, and its reference is never counted however many paths
    // lead there.
    for (int i = 0; i < 10; ++i) wide.name(level(i), repeat(level(i + 1) + "+", 2) + level(i + 1));
    wide.name(level(10), "[1]Data!A1");
    EXPECT_EQ(run_audit(wide.book(), "f").summary.external_references, 0u);  // Level_10 is at depth 11
    WorkbookBuilder deep;
    deep.sheet("S").formula("A1", level(3)).link(budget_link());
    for (int i = 3; i < 10; ++i) deep.name(level(i), level(i + 1) + "+" + level(i + 1));
    // Starting at Level_3 (depth 1), every level doubles the paths: 2^7 = 128 paths reach
    // Level_10. Each path counts both of its references, including [2] with no cached link, for
    // 128 × 2 = 256.
    deep.name(level(10), "[1]Data!A1+[2]X!B2");
    // Level_10 is met at depth 8 through 2^7 paths.
    EXPECT_EQ(run_audit(deep.book(), "f").summary.external_references, 256u);
}

// "rate" and "total" match Rate and TOTAL although written in another case; Spare is never used.
// The indexes assume defined_names keeps definition order.
TEST(AuditFormulaChecks, NamesAreMarkedUsedInAnyCase) {
    WorkbookBuilder b;
    b.sheet("S").formula("A1", "rate*SUM(total)");
    b.name("Rate", "0.05").name("TOTAL", "S!$B$1:$B$4").name("Spare", "0.5");
    AuditReport report = run_audit(b.book(), "f");
    ASSERT_EQ(report.defined_names.size(), 3u);
    EXPECT_TRUE(report.defined_names[0].used);
    EXPECT_TRUE(report.defined_names[1].used);
    EXPECT_FALSE(report.defined_names[2].used);
    // The case-insensitive match also means no undefined-name finding is raised.
    EXPECT_THAT(finding_texts(report, "broken_ref"), IsEmpty());
}

// The audit sees names as the application does: a sheet's own name first,
// then the workbook's; one local to another sheet is undefined there.
TEST(AuditFormulaChecks, NamesFollowTheirScope) {
    WorkbookBuilder b;
    b.sheet("One").formula("A1", "Loop").formula("A2", "Mine+1");
    b.sheet("Two").formula("A1", "Mine").formula("A2", "One!Mine").formula("A3", "Loop");
    // The third argument scopes a name to a sheet. Loop is defined twice, workbook-wide as 1 and
    // on One as One!$A$1; Mine exists only on One. So Two!A1 "Mine" is undefined, while Two!A2
    // "One!Mine", being sheet-qualified, resolves.
    b.name("Loop", "1").name("Loop", "One!$A$1", "One").name("Mine", "One!$B$1", "One");
    AuditReport report = run_audit(b.book(), "f");
    EXPECT_THAT(finding_texts(report, "broken_ref"),
                ElementsAre("error broken_ref Two!A1: formula refers to undefined name 'Mine'"));
    // One's own Loop reads One!A1 itself; Two's Loop is the workbook's 1.
    EXPECT_THAT(finding_cells(report, "circular_ref"), ElementsAre("A1"));
    // Both sheets have an A1, so the sheet is checked as well: the single cycle must be One!A1
    // reading itself through its local Loop.
    for (const Finding& f : report.findings) {
        if (f.category == "circular_ref") {
            EXPECT_EQ(f.sheet, "One");
        }
    }
}

}  // namespace
}  // namespace cellvet
