// Expected values are the application's: the examples of its function
// reference where one exists (marked "ref"), else its rules worked by hand.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

// A1 = 1, A2 = "x", A3 = TRUE, A4 empty, A5 = #N/A, A6 = =1+1; B1:B2 = TRUE, FALSE.
Workbook info_book() {
    return WorkbookBuilder()
        .number("A1", 1).text("A2", "x").value("A3", CellValue::make_bool(true)).error("A5", "#N/A")
        .formula("A6", "1+1").value("B1", CellValue::make_bool(true)).value("B2", CellValue::make_bool(false))
        .name("Block", "Sheet1!$A$1:$A$3").name("Rate", "0.5")
        .build();
}

TEST(RecalcInfo, ChoicesAndLogic) {
    expect_all(info_book(), {
        {"IFS(A1>2,\"big\",A1>0,\"small\")", "text:small"},
        {"IFS(FALSE,1)", "error:#N/A"},               // no test is true
        {"IFS(1/0,1,TRUE,2)", "error:#DIV/0!"},
        {"IFS(\"x\",1)", "error:#VALUE!"},
        {"IFS(TRUE,1,FALSE)", "error:#VALUE!"},       // a test without its value
        {"SWITCH(2,1,\"one\",2,\"two\")", "text:two"},
        {"SWITCH(3,1,\"one\",2,\"two\",\"other\")", "text:other"},
        {"SWITCH(3,1,\"one\",2,\"two\")", "error:#N/A"},
        {"SWITCH(\"B\",\"a\",1,\"b\",2)", "2"},        // texts match ignoring case
        {"SWITCH(A4,0,\"zero\")", "text:zero"},        // an empty cell matches 0
        {"SWITCH(A4,FALSE,1)", "error:#N/A"},          // but not FALSE: pycel/logical.xlsx Switch!C32
        {"SWITCH(A4,\"\",1)", "error:#N/A"},           // nor "": pycel/logical.xlsx Switch!C38
        {"SWITCH(0,A4,1)", "1"},                        // pycel/logical.xlsx Switch!C36
        {"SWITCH(1/0,1,2)", "error:#DIV/0!"},
        {"XOR(3>0,2<9)", "FALSE"},    // ref
        {"XOR(3>12,4>6)", "FALSE"},   // ref
        {"XOR(TRUE,FALSE,TRUE,TRUE)", "TRUE"},
        {"XOR(B1:B2)", "TRUE"},
        {"XOR(A1:A4)", "FALSE"},      // 1 and TRUE; the text and the blank are passed over
        {"XOR(A2)", "error:#VALUE!"},
        {"XOR(\"x\")", "error:#VALUE!"},
        {"IFNA(A5,\"none\")", "text:none"},
        {"IFNA(1/0,\"none\")", "error:#DIV/0!"},
        {"IFNA(A1,\"none\")", "1"},
        {"NA()", "error:#N/A"},
    });
}

TEST(RecalcInfo, TestsOfValues) {
    expect_all(info_book(), {
        {"ISERR(A5)", "FALSE"},  {"ISERR(1/0)", "TRUE"},  {"ISERR(A1)", "FALSE"},
        {"ISLOGICAL(A3)", "TRUE"},  {"ISLOGICAL(A1)", "FALSE"},
        {"ISNONTEXT(A2)", "FALSE"}, {"ISNONTEXT(A4)", "TRUE"},  {"ISNONTEXT(1/0)", "TRUE"},
        {"ISEVEN(-1)", "FALSE"}, {"ISEVEN(2.5)", "TRUE"}, {"ISEVEN(5)", "FALSE"}, {"ISEVEN(0)", "TRUE"},  // ref
        {"ISEVEN(A4)", "TRUE"},
        {"ISODD(-1)", "TRUE"},  {"ISODD(2.5)", "FALSE"},  // ref
        {"ISEVEN(\"4\")", "TRUE"},
        {"ISEVEN(A2)", "error:#VALUE!"},
        {"ISEVEN(TRUE)", "error:#VALUE!"},
        {"ISREF(A1)", "TRUE"}, {"ISREF(A1:B2)", "TRUE"}, {"ISREF(Block)", "TRUE"},
        {"ISREF(Rate)", "FALSE"}, {"ISREF(1)", "FALSE"}, {"ISREF(\"A1\")", "FALSE"},
        {"ISFORMULA(A6)", "TRUE"}, {"ISFORMULA(A1)", "FALSE"}, {"ISFORMULA(Z99)", "FALSE"},
        {"N(A1)", "1"}, {"N(A2)", "0"}, {"N(A3)", "1"}, {"N(A5)", "error:#N/A"}, {"N(A4)", "0"},
        {"T(A2)", "text:x"}, {"T(A1)", "text:"}, {"T(A3)", "text:"}, {"T(A5)", "error:#N/A"},
        // A range gives its top-left cell, wherever the formula stands
        // (apache-poi/FormulaEvalTestData_Copy.xlsx EverythingTests!M1352:O1352,
        // formulas/test.xlsx INFORMATION!AH19).
        {"T(A1:A2)", "text:"}, {"T(A2:B2)", "text:x"}, {"N(A3:A5)", "1"}, {"N(Block)", "1"},
        {"T(A5:A6)", "error:#N/A"},
        {"TYPE(A1)", "1"}, {"TYPE(A2)", "2"}, {"TYPE(A3)", "4"}, {"TYPE(A5)", "16"}, {"TYPE(A4)", "1"},
        {"ERROR.TYPE(A5)", "7"}, {"ERROR.TYPE(1/0)", "2"}, {"ERROR.TYPE(#NULL!)", "1"},
        {"ERROR.TYPE(A1)", "error:#N/A"},
    });
}

// The cases of ironcalc/SHEET_SHEETS.xlsx B2:C11 and tables.xlsx Sheet1!A5:D12:
// sheets count from 1 in the workbook's order, hidden ones too.
TEST(RecalcInfo, SheetPlaces) {
    Workbook book = WorkbookBuilder()
                        .sheet("Sheet1").number("A1", 1)
                        .sheet("Data").number("B2", 2)
                        .sheet("Hidden", true)
                        .name("Fancy", "Data!$B$2:$C$3")
                        .build();
    expect_all(book, {
        {"SHEET()", "1"},               // the formula's own sheet (the probe sits on the first)
        {"SHEETS()", "3"},
        {"SHEET(Data!B2)", "2"},
        {"SHEET(Fancy)", "2"},          // a name for a range
        {"SHEET(\"hidden\")", "3"},   // a sheet's name, any letter case
        {"SHEET(\"Nowhere\")", "error:#N/A"},
        {"SHEET(\"\")", "error:#N/A"},
        {"SHEET(1)", "error:#N/A"},     // a number names no sheet
        {"SHEET(1/0)", "error:#DIV/0!"},
        {"SHEET(Hello)", "error:#NAME?"},
        {"SHEETS(Data!B2:C9)", "1"},
    });
}

TEST(RecalcInfo, VolatileFunctionsAreNeverVerified) {
    expect_all(WorkbookBuilder().build(), {
        {"RAND()", "unsupported:function RAND is volatile: its value changes on every calculation"},
        {"RANDBETWEEN(1,6)", "unsupported:function RANDBETWEEN is volatile: its value changes on every calculation"},
        {"TODAY()+1", "unsupported:function TODAY is volatile: its value changes on every calculation"},
        {"NOW()", "unsupported:function NOW is volatile: its value changes on every calculation"},
    });
}

}  // namespace
}  // namespace cellvet
