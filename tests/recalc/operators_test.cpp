#include <gtest/gtest.h>

#include <string>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

TEST(RecalcOperators, ArithmeticCoercesAndReportsDomainErrors) {
    Workbook book = WorkbookBuilder().number("A1", 1).build();
    expect_all(book, {
        {"1+2*3", "7"},
        {"1/0", "error:#DIV/0!"},
        {"1/-0", "error:#DIV/0!"},
        {"1/\"x\"", "error:#VALUE!"},
        {"\"2\"*3", "6"},
        {"\" 2 \"*3", "6"},
        {"TRUE+1", "2"},
        {"Z99+1", "1"},
        {"-A1", "-1"},
        {"+\"3\"", "text:3"},  // a leading + leaves any value as it is
        {"-\"x\"", "error:#VALUE!"},
        {"50%", "0.5"},
        {"\"a\"%", "error:#VALUE!"},
        {"2^1024", "error:#NUM!"},
        {"(-8)^(1/3)", "error:#NUM!"},
        {"0^0", "error:#NUM!"},  // as POWER(0,0): formulas/test.xlsx MATH & TRIG!T51
        {"-2^2", "4"},
        {"1e308*10", "error:#NUM!"},
        {"#N/A+1", "error:#N/A"},
        {"(1/0)+#N/A", "error:#DIV/0!"},
        {"1+#REF!", "error:#REF!"},
    });
}

TEST(RecalcOperators, ConcatenationUsesTextForms) {
    Workbook book = WorkbookBuilder().build();
    expect_all(book, {
        {"\"a\"&1.5", "text:a1.5"},
        {"\"a\"&TRUE", "text:aTRUE"},
        {"\"a\"&Z99", "text:a"},
        {"1&2", "text:12"},
        {"\"a\"&#N/A", "error:#N/A"},  // operators propagate errors, unlike text functions
    });
}

TEST(RecalcOperators, ComparisonsOrderByClassThenValue) {
    Workbook book = WorkbookBuilder().build();
    expect_all(book, {
        {"\"B\"<\"a\"", "FALSE"},
        {"\"a\"=\"A\"", "TRUE"},
        {"\"straße\"=\"STRASSE\"", "FALSE"},  // lower-casing, not case folding
        {"\"É\"=\"é\"", "TRUE"},
        {"\"ab\"<\"abc\"", "TRUE"},
        {"\"é\">\"z\"", "TRUE"},  // bytes of the lower-cased UTF-8
        {"1<\"0\"", "TRUE"},
        {"TRUE>\"z\"", "TRUE"},
        {"FALSE<TRUE", "TRUE"},
        {"Z99=0", "TRUE"},
        {"Z99=\"\"", "TRUE"},
        {"Z99=Z98", "TRUE"},
        {"Z99<1", "TRUE"},
        {"2<>2", "FALSE"},
        {"2>=2", "TRUE"},
        {"3<=2", "FALSE"},
        {"1=1/0", "error:#DIV/0!"},
        {"1<2<3", "FALSE"},  // TRUE<3, and every boolean is above every number
    });
}

// The space operator keeps the cells two areas share: formulas/test.xlsx
// CORE!D7 and K12, REF!AG12:AG14, apache-poi/Intersection-52111-xssf.xlsx
// A3, A7 and A9, calamine/errors.xlsx A4.
TEST(RecalcOperators, IntersectionIsTheCellsBothAreasShare) {
    WorkbookBuilder b;
    for (int row = 1; row <= 5; ++row)
        for (const char* col : {"B", "C", "D", "E"}) b.number(std::string(col) + std::to_string(row), row);
    b.number("E11", 5).number("F12", 6);
    Workbook book = b.build();
    expect_all(book, {
        {"SUM(B2:E5 C3:D4)", "14"},            // as CORE!D7: read by SUM as a range
        {"(C2:D3 D3:E4)", "3"},                 // one shared cell, as a value
        {"Sheet1!E:E Sheet1!11:11", "5"},       // whole columns and rows
        {"Sheet1!E:F Sheet1!11:12", "error:#VALUE!"},  // two by two, meeting no row or column of the formula
        {"A1:B1 D1:D9", "error:#NULL!"},        // nothing shared
        {"COLUMN(C14:E14:G13:I14 E13:F13)", "5"},  // ranges of ranges bind first
        {"ROWS((E15:H15 J15:K15 L15:O15))", "error:#NULL!"},
        {"ROW(C12:E13 D13:F13)", "13"},
        // A union on one side is left alone (REF!V15 caches #REF!).
        {"COLUMNS(((F15:G15,G15:I15) G14:G44))", "unsupported:unsupported construct: reference operator ' '"},
    });
}

TEST(RecalcOperators, RangesAndReferencesOutsideTheSubset) {
    Workbook book = WorkbookBuilder().number("A1", 1).sheet("Data").number("B2", 7).build();
    expect_all(book, {
        {"A1:A3", "error:#VALUE!"},
        {"A1:A3+1", "error:#VALUE!"},
        {"Sheet9!A1", "error:#REF!"},
        {"data!B2", "7"},
        {"Data!B3", "0"},
        {"[1]Sheet1!A1", "unsupported:3-D / external references are not evaluated"},
        {"[1]Sheet1!(A1:B2)", "unsupported:3-D / external references are not evaluated"},
        {"Sheet1:Data!A1", "unsupported:3-D / external references are not evaluated"},
        {"{1,2}+1", "unsupported:unsupported construct: array constant"},
        {"1/0+{1}", "unsupported:unsupported construct: array constant"},  // aborts beat errors
    });
}

}  // namespace
}  // namespace cellvet
