// Workbook-level passes: reader warnings, calculation settings, sheet
// statistics, hidden sheets, unparsable formulas, defined names, links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A workbook with one empty sheet raises no findings, reports zero extents and leaves all four
// recalculation counters at zero. report.file echoes the path handed to run_audit.
TEST(AuditWorkbookChecks, EmptyWorkbookHasNoFindings) {
    WorkbookBuilder b;
    b.sheet("Sheet1");
    AuditReport report = run_audit(b.book(), "empty.xlsx");
    EXPECT_EQ(report.file, "empty.xlsx");
    EXPECT_THAT(report.findings, IsEmpty());
    ASSERT_EQ(report.sheets.size(), 1u);
    EXPECT_EQ(report.sheets[0].max_row, 0u);
    EXPECT_EQ(report.sheets[0].max_col, 0u);
    EXPECT_EQ(report.summary.recalc_checked + report.summary.recalc_mismatch + report.summary.recalc_unsupported +
                  report.summary.recalc_circular,
              0u);
}

TEST(AuditWorkbookChecks, WorkbookLevelFindingsComeFirstInPassOrder) {
    // Findings are expected in pass order. Reader warnings come first, then the calculation
    // settings (fullCalcOnLoad before manual mode), then hidden sheets, then the unparsable
    // formula, and external links come last.
    WorkbookBuilder b;
    b.warning("first reader warning").warning("second reader warning");
    b.sheet("Visible").formula("A1", "1+");
    b.sheet("Back", true).formula("A1", "1").formula("A2", "2").formula("A3", "3");
    // This sheet is hidden but holds only a number, so it must not appear among the first five
    // findings. Only Back, with its 3 formulas, is reported.
    b.sheet("EmptyHidden", true).number("A1", 1);
    b.book().full_calc_on_load = true;
    b.book().calc_mode_manual = true;
    ExternalLink link;
    link.target = "externalLinks/externalLink1.xml";
    // The same link added twice is counted as 2 external books, so links are not merged by target.
    b.link(link).link(link);
    AuditReport report = run_audit(b.book(), "f");
    std::vector<std::string> got = finding_texts(report);
    // ASSERT_GE stops the test before got.begin() + 5 could run past the end of a shorter list.
    ASSERT_GE(got.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(got.begin(), got.begin() + 5),
                ElementsAre("warning parse_warning -: first reader warning",
                            "warning parse_warning -: second reader warning",
                            "info structure -: workbook requests a full recalculation on load (calcPr "
                            "fullCalcOnLoad) \u2014 cached values may be stale",
                            "warning structure -: workbook is in manual calculation mode \u2014 cached values may "
                            "be stale until someone recalculates",
                            "info structure Back: hidden sheet contains 3 formulas \u2014 check nothing important "
                            "hides here"));
    // rfind(prefix, 0) == 0 is a starts-with test. The parser's own message in the middle of the
    // text is left unchecked.
    EXPECT_EQ(got[5].rfind("error unparsable_formula Visible!A1: formula could not be parsed: ", 0), 0u) << got[5];
    // " | formula: =1+" is exactly 15 characters long, so the substring taken here is the tail
    // that quotes the formula text.
    EXPECT_EQ(got[5].substr(got[5].size() - 15), " | formula: =1+") << got[5];
    EXPECT_EQ(got.back(),
              "info external_link -: workbook links to 2 external book(s); only cached values were read \u2014 "
              "linked files were never opened");
    // Besides turning them into findings, the report also copies the reader warnings and both
    // calculation flags.
    EXPECT_EQ(report.parse_warnings, b.book().parse_warnings);
    EXPECT_TRUE(report.full_calc_on_load);
    EXPECT_TRUE(report.calc_mode_manual);
}

// Data has cells at A5, C2 and B1. That gives max_row 5 (from A5), max_col 3 (from C2), and 3
// cells: 1 formula and 2 values. Both the typed #N/A and C2's cached #VALUE! count as cached
// errors.
TEST(AuditWorkbookChecks, SheetStatistics) {
    WorkbookBuilder b;
    b.sheet("Data").number("A5", 1).formula("C2", "A5*2", CellValue::make_error("#VALUE!")).error("B1", "#N/A");
    // Two default merge entries: only how many there are is reported.
    b.book().sheets[0].merges.resize(2);
    b.book().sheets[0].data_validations = 7;
    b.sheet("Two").formula("A1", "1").formula("A2", "(");
    AuditReport report = run_audit(b.book(), "f");
    ASSERT_EQ(report.sheets.size(), 2u);
    const SheetInfo& s = report.sheets[0];
    EXPECT_EQ(s.name, "Data");
    EXPECT_EQ(s.max_row, 5u);
    EXPECT_EQ(s.max_col, 3u);
    EXPECT_EQ(s.cells, 3u);
    EXPECT_EQ(s.formulas, 1u);
    EXPECT_EQ(s.values, 2u);
    EXPECT_EQ(s.cached_errors, 2u);
    EXPECT_EQ(s.merges, 2u);
    EXPECT_EQ(s.data_validations, 7u);
    // The unparsable formula still counts as a formula.
    EXPECT_EQ(report.sheets[1].formulas, 2u);
    // The summary adds up across sheets: cells 3 + 2 = 5 and formulas 1 + 2 = 3.
    EXPECT_EQ(report.summary.cells, 5u);
    EXPECT_EQ(report.summary.formulas, 3u);
    EXPECT_EQ(report.summary.cached_errors, 2u);
    // Every finding falls under exactly one of the three severity counts.
    EXPECT_EQ(report.summary.errors + report.summary.warnings + report.summary.infos, report.findings.size());
}

TEST(AuditWorkbookChecks, UnparsableFormulaIsReportedOnceAndSkippedLater) {
    // A1 would be on a cycle with A2 and in a column run of A1:A4 if it parsed.
    WorkbookBuilder b;
    // A2 to A5 form a chain that parses, while A1 does not parse.
    b.sheet("S").formula("A1", "A2+SUM(").formula("A2", "A1+1").formula("A3", "A2+1").formula("A4", "A3+1")
        .formula("A5", "A4+1");
    AuditReport report = run_audit(b.book(), "f");
    std::vector<std::string> got = finding_texts(report);
    // The fixture caches no values, so the file-wide info on that comes last.
    ASSERT_EQ(got.size(), 2u) << got[0];
    EXPECT_EQ(got[1].rfind("info no_cached_values", 0), 0u) << got[1];
    EXPECT_EQ(got[0].rfind("error unparsable_formula S!A1: formula could not be parsed: ", 0), 0u);
    // The four formulas that parse are each counted once, in exactly one of these counters. A1
    // sits in none of them, which gives 4, not 5.
    EXPECT_EQ(report.summary.recalc_checked + report.summary.recalc_unsupported + report.summary.recalc_circular,
              4u);
}

// Each case builds two sheets and one name N, scoped to Sheet1, that no formula uses. 'My Sheet'
// resolves to "my sheet", so sheet matching ignores case. Only plain references such as $C$3 are
// called unused. Constants, empty text and function targets are not.
TEST(AuditWorkbookChecks, DefinedNames) {
    struct Case {
        std::string refers_to;
        std::string expected;  // empty: no finding
    };
    const std::vector<Case> cases = {
        {"Sheet9!$A$1", "error defined_name -: defined name 'N' (scope Sheet1) refers to missing sheet 'Sheet9'"},
        {" ='My Sheet'!$B$2 ", ""},
        {"''Gone'''!A1", "error defined_name -: defined name 'N' (scope Sheet1) refers to missing sheet 'Gone'"},
        {"Sheet1!$A$1:$B$4", ""},
        {"Sheet1!$A$1", ""},
        {"Sheet1!Total", "warning defined_name -: defined name 'N' (scope Sheet1) has an unusual target 'Sheet1!Total'"},
        {"=sheet1!#REF!", "info defined_name -: defined name 'N' (scope Sheet1) refers to a deleted reference (#REF!); no formula uses it"},
        {"$C$3", "info defined_name -: defined name 'N' (scope Sheet1) is never used by any formula"},
        {"C3", "info defined_name -: defined name 'N' (scope Sheet1) is never used by any formula"},
        {"0.5", ""},
        {"", ""},
        {"#REF!", "info defined_name -: defined name 'N' (scope Sheet1) refers to a deleted reference (#REF!); no formula uses it"},
        // Targets are judged as formulas: functions, unions, whole columns and other books.
        {"OFFSET(Sheet1!$A$1,0,0,COUNTA(Sheet1!$A:$A),1)", ""},
        {"IF(Sheet9!A1,1,2)", "error defined_name -: defined name 'N' (scope Sheet1) refers to missing sheet 'Sheet9'"},
        {"Sheet1!$A$1:$B$2,'my sheet'!$D$1", ""},
        {"Sheet1!$1:$1", ""},
        {"Sheet1:Sheet3!A1", "error defined_name -: defined name 'N' (scope Sheet1) refers to missing sheet 'Sheet3'"},
        {"[1]Codelist!$A:$A",
         "warning defined_name -: defined name 'N' (scope Sheet1) refers to external book '1' with no cached external link in "
         "this file"},
        {"[0]!Other", ""},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        // [0]!Other, a name in this same book, is expected to raise nothing. [1] has no external
        // link in this file, so it draws a warning.
        b.sheet("Sheet1").sheet("my sheet").name("N", c.refers_to, "Sheet1");
        AuditReport report = run_audit(b.book(), "f");
        std::vector<std::string> expected;
        if (!c.expected.empty()) expected.push_back(c.expected);
        EXPECT_THAT(finding_texts(report), ElementsAreArray(expected)) << c.refers_to;
        ASSERT_EQ(report.defined_names.size(), 1u);
        // refers_to is kept exactly as written, including the spaces and the leading '=' of the
        // second case.
        EXPECT_EQ(report.defined_names[0].refers_to, c.refers_to);
        EXPECT_EQ(report.defined_names[0].scope, "Sheet1");
        EXPECT_FALSE(report.defined_names[0].used);
    }
}

// The link is book [1] and lists only Codelist, so Codes resolves and Other is flagged. Dead is
// used by A1, so its deleted reference is an error and lacks the "no formula uses it" clause.
TEST(AuditWorkbookChecks, DefinedNamesInExternalBooksAndDeletedTargets) {
    ExternalLink link;
    link.target = "book.xlsx";
    link.sheet_names = {"Codelist"};
    WorkbookBuilder b;
    b.sheet("S").formula("A1", "Dead+1").link(link);
    b.name("Codes", "[1]Codelist!$A:$A").name("Other", "[1]Elsewhere!$A$1").name("Dead", "S!#REF!");
    AuditReport report = run_audit(b.book(), "f");
    EXPECT_THAT(finding_texts(report, "defined_name"),
                ElementsAre("warning defined_name -: defined name 'Other' refers to sheet 'Elsewhere' that external "
                            "book '1' does not list",
                            "error defined_name -: defined name 'Dead' refers to a deleted reference (#REF!)"));
}

// The formula says "input" while the name is "Input". Lookup ignores case, so the name is marked
// used and no unused-name note appears.
TEST(AuditWorkbookChecks, UsedNameIsNotReportedAsUnused) {
    WorkbookBuilder b;
    b.sheet("S").formula("A1", "input*2").number("C3", 4).name("Input", "$C$3");
    AuditReport report = run_audit(b.book(), "f");
    EXPECT_THAT(finding_texts(report, "defined_name"), IsEmpty());
    EXPECT_TRUE(report.defined_names[0].used);
}

TEST(AuditWorkbookChecks, ExternalLinkRecords) {
    ExternalLink link;
    link.target = "externalLinks/externalLink1.xml";
    link.sheet_names = {"A", "B"};
    // The first index of cached selects the link's sheet. cached_cells adds up across sheets: 2 in
    // A plus 1 in B gives 3.
    link.cached[0][CellAddr{1, 1}] = CellValue::make_number(1);
    link.cached[0][CellAddr{2, 1}] = CellValue::make_number(2);
    link.cached[1][CellAddr{1, 1}] = CellValue::make_text("x");
    WorkbookBuilder b;
    b.sheet("S").link(link);
    AuditReport report = run_audit(b.book(), "f");
    ASSERT_EQ(report.external_links.size(), 1u);
    EXPECT_EQ(report.external_links[0].target, "externalLinks/externalLink1.xml");
    EXPECT_THAT(report.external_links[0].sheets, ElementsAre("A", "B"));
    EXPECT_EQ(report.external_links[0].cached_cells, 3u);
    EXPECT_THAT(finding_texts(report),
                ElementsAre("info external_link -: workbook links to 1 external book(s); only cached values were "
                            "read \u2014 linked files were never opened"));
}

}  // namespace
}  // namespace cellvet
