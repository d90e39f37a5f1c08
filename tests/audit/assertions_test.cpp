// Assertions on values: how they are written, and how each is judged against
// the cached and the recomputed value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/assertions.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Summary!B2 = SUM(B1) with B1 edited after the last calculation: the file
// still caches the old total. Inputs!A1 is the input behind the name Rate.
Workbook edited_book() {
    // B1 holds 250 while B2 caches 200, so the cached and recomputed values differ. D1 has no
    // cached value, D2 and D3 use a function outside the recalc subset, and C2 and C3 hold an
    // error and a boolean.
    WorkbookBuilder b;
    b.sheet("Summary")
        .number("A1", 100)
        .number("B1", 250)
        .formula("B2", "SUM(B1)", CellValue::make_number(200))
        .formula("B3", "B1*2", CellValue::make_number(500))
        .text("C1", "Done")
        .formula("C2", "1/0", CellValue::make_error("#DIV/0!"))
        .formula("C3", "A1>50", CellValue::make_bool(true))
        .formula("D1", "B1+1")  // written by a program: no cached value
        .formula("D2", "CUBEVALUE(\"x\")")
        .formula("D3", "CUBEVALUE(\"x\")", CellValue::make_number(7));
    b.sheet("Q1 Sales").number("A1", 12345.67);
    // Band covers four cells, Fee is a calculation with no cell behind it, and Local is scoped to
    // the sheet Q1 Sales only.
    b.name("Rate", "Summary!$A$1").name("Band", "Summary!$A$1:$B$2").name("Fee", "0.5*4").name("Local", "Summary!$B$1",
                                                                                                  "Q1 Sales");
    return b.build();
}

std::string judged(const std::string& expectation) {
    // The workbook is built on the first call and shared by every case after that.
    static const Workbook book = edited_book();
    Result<Expectation> e = parse_expectation(expectation);
    if (!e) return "parse: " + e.error();
    // Checks one expectation at a time. Anything other than exactly one finding becomes "no
    // finding", so both missing and extra findings fail the comparison.
    std::vector<Finding> findings = check_expectations(book, std::span(&*e, 1));
    return findings.size() == 1 ? finding_text(findings[0]) : "no finding";
}

TEST(Assertions, EachJudgedAgainstCachedAndRecomputedValues) {
    struct Case {
        const char* expectation;
        const char* finding;
    };
    // 100.0000000001 matches 100, so numeric equality allows a tiny difference, and 10000% reads
    // as 100. The bound is inclusive (99+-1 holds at 100). The percent cases fit a share of the
    // expected 98: 3% gives 95.06–100.94, which holds, and 2% gives 96.04–99.96, which fails. Text
    // compares case-sensitively, while error values like #div/0! do not. TRUE is not a number, so
    // C3>0 fails. B2 must match both its cached and its recomputed value. Without a sheet, Local
    // is not found because its scope is Q1 Sales. A bare A1 is ambiguous with two sheets.
    const Case cases[] = {
        // Constants are what they hold.
        {"Summary!A1=100", "info assertion Summary!A1: Summary!A1=100 holds: 100"},
        {"Summary!A1=100.0000000001", "info assertion Summary!A1: Summary!A1=100.0000000001 holds: 100"},
        {"Summary!A1=101", "error assertion Summary!A1: Summary!A1=101 fails: the value is 100"},
        {"Summary!A1<>101", "info assertion Summary!A1: Summary!A1<>101 holds: 100"},
        {"Summary!A1>=100", "info assertion Summary!A1: Summary!A1>=100 holds: 100"},
        {"Summary!A1>100", "error assertion Summary!A1: Summary!A1>100 fails: the value is 100"},
        {"Summary!A1<1e3", "info assertion Summary!A1: Summary!A1<1e3 holds: 100"},
        {"Summary!A1=10000%", "info assertion Summary!A1: Summary!A1=10000% holds: 100"},
        // A tolerance, absolute or as a share of the value.
        {"Summary!A1~99+-1", "info assertion Summary!A1: Summary!A1~99+-1 holds: 100"},
        {"Summary!A1~98\xC2\xB1" "1", "error assertion Summary!A1: Summary!A1~98\xC2\xB1" "1 fails: the value is 100"},
        {"Summary!A1~98+-3%", "info assertion Summary!A1: Summary!A1~98+-3% holds: 100"},
        {"Summary!A1~98+-2%", "error assertion Summary!A1: Summary!A1~98+-2% fails: the value is 100"},
        // Types must agree: 100 the number is not "100" the text.
        {"Summary!A1=\"100\"", "error assertion Summary!A1: Summary!A1=\"100\" fails: the value is 100"},
        {"Summary!C1=\"Done\"", "info assertion Summary!C1: Summary!C1=\"Done\" holds: \"Done\""},
        {"Summary!C1=Done", "info assertion Summary!C1: Summary!C1=Done holds: \"Done\""},
        {"Summary!C1=done", "error assertion Summary!C1: Summary!C1=done fails: the value is \"Done\""},
        {"Summary!C2=#div/0!", "info assertion Summary!C2: Summary!C2=#div/0! holds: #DIV/0!"},
        {"Summary!C2=#N/A", "error assertion Summary!C2: Summary!C2=#N/A fails: the value is #DIV/0!"},
        {"Summary!C3=TRUE", "info assertion Summary!C3: Summary!C3=TRUE holds: TRUE"},
        {"Summary!C3>0", "error assertion Summary!C3: Summary!C3>0 fails: the value is TRUE"},
        // An empty value means an empty cell.
        {"Summary!Z9=", "info assertion Summary!Z9: Summary!Z9= holds: empty"},
        {"Summary!A1=", "error assertion Summary!A1: Summary!A1= fails: the value is 100"},
        // A stale total: right in the cache, wrong once recomputed; and the reverse.
        {"Summary!B2=200", "error assertion Summary!B2: Summary!B2=200 fails on recalculation: 250 computed, 200 cached"},
        {"Summary!B2=250", "error assertion Summary!B2: Summary!B2=250 fails: the value is 200 (250 on recalculation)"},
        {"Summary!B3=500", "info assertion Summary!B3: Summary!B3=500 holds: 500"},
        // No cached value: the recomputed one decides; neither: it cannot be checked.
        {"Summary!D1=251", "info assertion Summary!D1: Summary!D1=251 holds: 251 computed | the file holds no cached value"},
        {"Summary!D2=1", "error assertion Summary!D2: Summary!D2=1 cannot be checked: the file holds no cached value, and "
                         "not recomputed: function CUBEVALUE is outside the recalc subset"},
        {"Summary!D3=7", "info assertion Summary!D3: Summary!D3=7 holds: 7 | not recomputed: function CUBEVALUE is "
                         "outside the recalc subset"},
        // Quoted sheet names, and names for cells or for calculations.
        {"'Q1 Sales'!A1=12345.67", "info assertion Q1 Sales!A1: 'Q1 Sales'!A1=12345.67 holds: 12345.67"},
        {"rate=100", "info assertion Summary!A1: rate=100 holds: 100"},
        {"Fee=2", "info assertion -: Fee=2 holds: 2 computed"},
        {"'Q1 Sales'!Local=250", "info assertion Summary!B1: 'Q1 Sales'!Local=250 holds: 250"},
        // What names nothing checkable fails with a reason.
        {"Local=250", "error assertion -: Local=250 fails: no defined name \"Local\""},
        {"Band=1", "error assertion -: Band=1 fails: \"Band\" refers to 4 cells, not one"},
        {"Nowhere!A1=1", "error assertion -: Nowhere!A1=1 fails: no sheet named \"Nowhere\""},
        {"A1=1", "error assertion -: A1=1 fails: the cell names no sheet, and the workbook has 2 sheets"},
    };
    // Streaming the expectation names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(judged(c.expectation), c.finding) << c.expectation;
}

TEST(Assertions, BadSyntaxIsOneLine) {
    // Messages are matched by substring, and every one must fit on a single line.
    const std::pair<const char*, const char*> cases[] = {
        {"Summary!B20", "no comparison"},
        {"=5", "no cell or defined name before the comparison"},
        {"SUM(A1:A3)=6", "SUM(A1:A3) is not a cell (Sheet1!B20) or a defined name"},
        {"A1:B2=6", "is not a cell"},
        {"A1>abc", "compare numbers"},
        {"A1~5", "'~' needs a tolerance"},
        {"A1~5+-x", "the tolerance is not a number"},
        {"A1~5+--1", "the tolerance is not a number"},
        {"A1~x+-1", "'~' compares numbers"},
        {"A1=#OOPS", "#OOPS is not an error value"},
        {"A1=\"abc", "must end with a quote"},
        {"A1=\"a\"b\"", "written twice"},
        {"   ", "an expectation is empty"},
    };
    for (const auto& [text, message] : cases) {
        Result<Expectation> e = parse_expectation(text);
        ASSERT_FALSE(e) << text;
        EXPECT_THAT(e.error(), HasSubstr(message)) << text;
        EXPECT_EQ(e.error().find('\n'), std::string::npos) << text;
    }
    // An expectation of 5002 bytes exceeds the 4096-byte cap, so it is rejected before parsing.
    EXPECT_THAT(parse_expectation(std::string(5000, 'A') + "=1").error(), HasSubstr("over 4096 bytes"));
}

TEST(Assertions, LinesSkipCommentsAndNameTheBadLine) {
    // The input mixes a comment, a blank line, a CRLF ending and padding spaces. Only the two
    // expectations count, and their text is trimmed.
    Result<std::vector<Expectation>> read = parse_expectation_lines("# control totals\n\nS!A1=1\r\n  S!A2>=0  \n");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[1].text, "S!A2>=0");
    Result<std::vector<Expectation>> bad = parse_expectation_lines("S!A1=1\nS!A2\n");
    ASSERT_FALSE(bad);
    // The error gives the 1-based line number and that line's text.
    EXPECT_THAT(bad.error(), HasSubstr("line 2: bad expectation S!A2"));
}

TEST(Assertions, FindingsGoFirstAndAreCounted) {
    auto finding = [](const char* category, const char* message, Severity severity) {
        Finding f;
        f.category = category;
        f.message = message;
        f.severity = severity;
        return f;
    };
    AuditReport report;
    report.findings.push_back(finding("volatile_function", "m", Severity::Warning));
    report.summary.warnings = 1;
    // Assertion findings go ahead of the existing ones and are added to the summary counts; the
    // warning count that was already set stays 1.
    add_assertion_findings(report, {finding("assertion", "a", Severity::Error), finding("assertion", "b", Severity::Info)});
    EXPECT_THAT(finding_texts(report), ElementsAre("error assertion -: a", "info assertion -: b",
                                                   "warning volatile_function -: m"));
    EXPECT_EQ(report.summary.errors, 1u);
    EXPECT_EQ(report.summary.infos, 1u);
    EXPECT_EQ(report.summary.warnings, 1u);
}

TEST(Assertions, ACycleCannotBeRecomputed) {
    WorkbookBuilder b;
    // A1 and B1 refer to each other, so recalculation is skipped; the cached 3 decides, and the
    // reason is attached to the finding.
    b.sheet("S").formula("A1", "B1+1", CellValue::make_number(3)).formula("B1", "A1+1", CellValue::make_number(2));
    Result<Expectation> e = parse_expectation("S!A1=3");
    ASSERT_TRUE(e);
    AuditReport report;
    report.findings = check_expectations(b.book(), std::span(&*e, 1));
    EXPECT_THAT(finding_texts(report),
                ElementsAre("info assertion S!A1: S!A1=3 holds: 3 | not recomputed: it is part of a circular "
                            "reference"));
}

}  // namespace
}  // namespace cellvet
