#include <gtest/gtest.h>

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
