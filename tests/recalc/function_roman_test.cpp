// Expected values are the application's, as ironcalc/ARABIC_ROMAN.xlsx and
// formulas/test.xlsx cache them (sheet and cell in each comment).
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

// A1 TRUE, A2 the text "16", A3 "eight", A4 "X"; A5 empty.
Workbook numerals_book() {
    return WorkbookBuilder()
        .value("A1", CellValue::make_bool(true)).text("A2", "16").text("A3", "eight").text("A4", "X")
        .build();
}

TEST(RecalcRoman, EveryFormOfRoman) {
    expect_all(numerals_book(), {
        {"ROMAN(499)", "text:CDXCIX"},  // ROMAN!B539:F539
        {"ROMAN(499,1)", "text:LDVLIV"},
        {"ROMAN(499,2)", "text:XDIX"},
        {"ROMAN(499,3)", "text:VDIV"},
        {"ROMAN(499,4)", "text:ID"},
        {"ROMAN(3999.9999999,1)", "text:MMMLMVLIV"},  // truncated: ROMAN!C15
        {"ROMAN(3999,4)", "text:MMMIM"},              // ROMAN!F15
        {"ROMAN(499,TRUE)", "text:CDXCIX"},           // TRUE is the classic form (function reference)
        {"ROMAN(499,FALSE)", "text:ID"},              // FALSE the simplest, form 4
        {"ROMAN(5,\"hello\")", "error:#VALUE!"},     // ROMAN!N18
        {"ROMAN(0.3)", "text:"},                      // ROMAN!B19
        {"ROMAN(A1)", "text:I"},                      // a truth value in a cell: ROMAN!B34
        {"ROMAN(A2)", "text:XVI"},                    // numeric text: ROMAN!B25
        {"ROMAN(A3)", "error:#VALUE!"},
        {"ROMAN(-13)", "error:#VALUE!"},              // ROMAN!B17
        {"ROMAN(4000)", "error:#VALUE!"},
        {"ROMAN(5,5)", "error:#VALUE!"},              // ROMAN!K18
        {"ROMAN(16,\"2\")", "text:XVI"},
        {"ROMAN(1/0)", "error:#DIV/0!"},
    });
}

TEST(RecalcRoman, ArabicReadsLooseNumerals) {
    expect_all(numerals_book(), {
        {"ARABIC(\"MMMCMXCIX\")", "3999"},      // ARABIC!B26
        {"ARABIC(\"LDVLIV\")", "499"},          // ARABIC!B22
        {"ARABIC(\"ixix\")", "18"},             // ARABIC!B11: any case, any order
        {"ARABIC(\"CMM\")", "1900"},            // ARABIC!B14
        {"ARABIC(\"IIIIIIV\")", "-1"},          // each I is below the V after it: MATH & TRIG!T9
        {"ARABIC(\"IILmIIC\")", "1046"},        // MATH & TRIG!V9
        {"ARABIC(\" -MMXI \")", "-2011"},
        {"ARABIC(\"\")", "0"},
        {"ARABIC(A5)", "0"},                    // MATH & TRIG!W9
        {"ARABIC(\"Vh\")", "error:#VALUE!"},    // MATH & TRIG!U9
        {"ARABIC(A4)", "10"},
        {"ARABIC(10)", "error:#VALUE!"},        // numbers are no numerals: ARABIC!B33
        {"ARABIC(A1)", "error:#VALUE!"},        // nor truth values: ARABIC!B39
        {"ARABIC(NA())", "error:#N/A"},
    });
}

}  // namespace
}  // namespace cellvet
