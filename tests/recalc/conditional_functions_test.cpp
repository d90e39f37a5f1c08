// Expected values are the spreadsheet application's, as its function
// reference describes criteria: operators, wildcards, letter case ignored,
// numbers stored as text equal to numbers, an empty criterion cell as 0.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

// A1:A6 apple, banana, Apple, (empty), a*b, "10" (text); B1:B6 1..6;
// C1:C6 10, 20, 30, TRUE, 50, 10; E1:E3 1, #N/A, 3; D1 a SUBTOTAL, D2 100.
Workbook criteria_book() {
    WorkbookBuilder b;
    b.text("A1", "apple").text("A2", "banana").text("A3", "Apple").text("A5", "a*b").text("A6", "10");
    for (int i = 1; i <= 6; ++i) b.number("B" + std::to_string(i), i);
    b.number("C1", 10).number("C2", 20).number("C3", 30).value("C4", CellValue::make_bool(true));
    b.number("C5", 50).number("C6", 10);
    b.number("E1", 1).error("E2", "#N/A").number("E3", 3);
    b.formula("D1", "SUBTOTAL(9,B1:B3)").number("D2", 100);
    b.formula("F1", "\"\"");
    return b.build();
}

TEST(RecalcConditional, CriteriaMatching) {
    expect_all(criteria_book(), {
        {"SUMIF(A1:A6,\"apple\",B1:B6)", "4"},   // apple and Apple
        {"SUMIF(A1:A6,\"a*\",B1:B6)", "9"},      // apple, Apple, a*b
        {"SUMIF(A1:A6,\"a~*b\",B1:B6)", "5"},    // ~* is a literal star
        {"SUMIF(A1:A6,\"?pple\",B1:B6)", "4"},
        {"SUMIF(A1:A6,\"*\",B1:B6)", "17"},      // every text, not the empty cell
        {"COUNTIF(A1:A6,\"<>apple\")", "4"},     // the empty cell is not apple
        {"COUNTIF(A1:A6,\"\")", "1"},
        {"COUNTIF(A1:A6,\"<>\")", "5"},
        {"COUNTIF(A1:A6,\"=\")", "1"},
        {"COUNTIF(A1:A6,10)", "1"},              // the text 10 equals the number
        {"COUNTIF(A1:A6,\">b\")", "1"},          // texts ordered without case: banana
        {"COUNTIF(C1:C6,\">=20\")", "3"},
        {"COUNTIF(C1:C6,\"<30\")", "3"},
        {"COUNTIF(C1:C6,\"=10\")", "2"},
        {"COUNTIF(C1:C6,10)", "2"},
        {"COUNTIF(C1:C6,\"10\")", "2"},
        {"COUNTIF(C1:C6,TRUE)", "1"},
        {"COUNTIF(C1:C6,\"<=TRUE\")", "1"},     // formulas/test.xlsx STATISTICAL!Y24: truth values are ordered
        {"COUNTIF(C1:C6,\">FALSE\")", "1"},
        {"COUNTIF(C1:C6,\"<TRUE\")", "0"},      // FALSE < TRUE, and numbers are no truth values
        {"SUMIF(C1:C6,\"<=TRUE\",B1:B6)", "4"},  // formulas/test.xlsx MATH & TRIG!Y73
        {"COUNTIF(C1:C6,\"<>10\")", "4"},
        {"COUNTIF(C1:C6,\">1e1\")", "3"},
        {"COUNTIF(C1:C6,Z99)", "0"},             // an empty criterion cell is 0
        {"COUNTIF(E1:E3,\"#N/A\")", "1"},
        {"COUNTIF(E1:E3,\">0\")", "2"},          // errors never meet a number
        {"COUNTIF(A:A,\"\")", "1048571"},        // rows below the data are empty too
        {"COUNTIF(F1,\"\")", "1"},               // a formula's empty text counts as empty
        {"COUNTIF(F1,\"=\")", "0"},              // but "=" asks for truly empty cells
        {"COUNTIF(B1:B6,\">\"&B3)", "3"},
    });
}

TEST(RecalcConditional, Aggregates) {
    expect_all(criteria_book(), {
        {"SUMIFS(B1:B6,A1:A6,\"apple\",C1:C6,\">15\")", "3"},
        {"SUMIFS(B1:B6,A1:A6,\"apple\",C1:C5,\">15\")", "error:#VALUE!"},  // ranges of two shapes
        {"COUNTIFS(A1:A6,\"*\",C1:C6,\">0\")", "5"},
        {"AVERAGEIF(C1:C6,\">15\")", "33.333333333333336"},
        {"AVERAGEIF(C1:C6,\">100\")", "error:#DIV/0!"},
        {"AVERAGEIF(A1:A6,\"apple\",B1:B6)", "2"},
        {"AVERAGEIFS(B1:B6,C1:C6,\">=10\")", "3.4"},  // 1, 2, 3, 5, 6
        {"MAXIFS(B1:B6,A1:A6,\"apple\")", "3"},
        {"MINIFS(B1:B6,A1:A6,\"zzz\")", "0"},        // nothing matched
        {"SUMIF(E1:E3,\">0\",E1:E3)", "4"},          // the error cell is not matched
        {"SUMIF(B1:B3,\">0\",E1:E3)", "error:#N/A"}, // a matched error is the result
        {"SUMIF(B1:B6,\">2\",E1)", "3"},             // the summed range takes the first's shape
        {"COUNTBLANK(A1:A6)", "1"},
        {"COUNTBLANK(F1)", "1"},
        {"SUMPRODUCT(B1:B3,C1:C3)", "140"},
        {"SUMPRODUCT(B1:B6,C1:C6)", "450"},          // TRUE counts as 0
        {"SUMPRODUCT(B1:B3,C1:C2)", "error:#VALUE!"},
        // Single cells and written values are one product, a text in them
        // #VALUE! (apache-poi/FormulaEvalTestData_Copy.xlsx EverythingTests!G1328:J1328);
        // shapes that differ give the first error in them before #VALUE!
        // (formulas/test.xlsx MATH & TRIG!AE75).
        {"SUMPRODUCT(3,B2,C1)", "60"},
        {"SUMPRODUCT(B2:B2,3,C1)", "60"},
        {"SUMPRODUCT(A6,B2)", "error:#VALUE!"},
        {"SUMPRODUCT(2,B1:B2)", "error:#VALUE!"},
        {"SUMPRODUCT(E1:E3,B1:B2)", "error:#N/A"},
        {"SUMPRODUCT((A1:A6=\"apple\")*B1:B6)", "unsupported:array operations inside SUMPRODUCT are not evaluated"},
        // INDIRECT may stand for many references there (phpspreadsheet/issue.3613.xlsx 1月!O4).
        {"SUMPRODUCT(SUMIF(INDIRECT(\"A1:A6\"),\"apple\",B1:B6))",
         "unsupported:array operations inside SUMPRODUCT are not evaluated"},
        {"SUBTOTAL(9,B1:B6)", "21"},
        {"SUBTOTAL(109,B1:B6)", "21"},
        {"SUBTOTAL(1,B1:B6)", "3.5"},
        {"SUBTOTAL(9,D1:D2)", "100"},               // a nested SUBTOTAL is passed over
        {"SUBTOTAL(2,A1:A6)", "0"},
        {"SUBTOTAL(3,A1:A6)", "5"},
        {"SUBTOTAL(12,B1:B6)", "error:#VALUE!"},
        {"AGGREGATE(9,6,E1:E3)", "4"},              // option 6 passes over errors
        {"AGGREGATE(9,0,E1:E3)", "error:#N/A"},
        {"AGGREGATE(14,6,B1:B6,2)", "5"},           // LARGE
        {"AGGREGATE(15,0,B1:B6,1)", "1"},           // SMALL
        {"AGGREGATE(12,0,B1:B6)", "3.5"},           // MEDIAN
        // 13 and 16-19 as MODE.SNGL and the percentile functions (their
        // rules on 1..6; closedxml/functions-excel-2010.xlsx Sheet1!O17:U25
        // caches the same functions over its own data).
        {"AGGREGATE(13,0,B1:B6)", "error:#N/A"},   // nothing repeats
        {"AGGREGATE(16,0,B1:B6,0.4)", "3"},        // PERCENTILE.INC
        {"AGGREGATE(17,0,B1:B6,1)", "2.25"},       // QUARTILE.INC
        {"AGGREGATE(18,0,B1:B6,0.3)", "2.1"},      // PERCENTILE.EXC
        {"AGGREGATE(19,0,B1:B6,2)", "3.5"},        // QUARTILE.EXC
        {"AGGREGATE(19,0,B1:B6,4)", "error:#NUM!"},
        {"AGGREGATE(16,0,B1:B6)", "error:#VALUE!"},  // no k
        {"SUMIF(1,\">0\")", "unsupported:function SUMIF over an array or a value is not evaluated"},
    });
}

// Rows 3 and 5 hidden (B3 is 3, B5 is 5), as closedxml/functions-excel-2010.xlsx
// Sheet2 hides row 6: AGGREGATE(1,1,...) there is 43.125 where option 0 gives 49.
TEST(RecalcConditional, HiddenRows) {
    Workbook book = criteria_book();
    book.sheets[0].hidden_rows = {3, 5};
    expect_all(book, {
        {"SUBTOTAL(109,B1:B6)", "13"},      // passes over the hidden rows
        // Counts rows hidden by hand but not those a filter hid, which the
        // file marks alike (ironcalc/tables.xlsx filters!B8 caches 4 of 16).
        {"SUBTOTAL(9,B1:B6)", "unsupported:SUBTOTAL 1-11 over a hidden row, which a filter or a hand may have hidden"},
        {"SUBTOTAL(9,B1:B2)", "3"},         // no hidden row in the range
        {"SUBTOTAL(103,A1:A6)", "3"},
        {"SUBTOTAL(109,B:B)", "13"},
        {"AGGREGATE(9,5,B1:B6)", "13"},     // odd options pass over hidden rows
        {"AGGREGATE(9,4,B1:B6)", "21"},
        {"AGGREGATE(9,7,E1:E5)", "1"},      // hidden rows and errors: E3 is hidden
        {"AGGREGATE(14,1,B1:B6,1)", "6"},
        {"AGGREGATE(14,1,B1:C6,1)", "20"},  // C5 (50) is hidden with its row
    });
}

}  // namespace
}  // namespace cellvet
