#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

// A1 = 1, A2 = "x", A3 = TRUE, A4 empty, A5 = 4; column B the same with #N/A in B2.
Workbook aggregate_book() {
    return WorkbookBuilder()
        .number("A1", 1).text("A2", "x").value("A3", CellValue::make_bool(true)).value("A4", CellValue::empty()).number("A5", 4)
        .number("B1", 1).value("B2", CellValue::make_error("#N/A")).value("B3", CellValue::make_bool(true)).number("B5", 4)
        .formula("C1", "A1*10").formula("C2", "\"t\"").formula("C3", "1/0").formula("C4", "CUBEVALUE(1,A1:A2,1)")
        .formula("D1", "D2").formula("D2", "D1")
        .sheet("Other").number("A1", 100)
        .build();
}

TEST(RecalcFunctions, AggregatesReadRangesCellByCell) {
    expect_all(aggregate_book(), {
        {"SUM(A1:A5)", "5"},
        {"COUNT(A1:A5)", "2"},
        {"COUNTA(A1:A5)", "4"},
        {"AVERAGE(A1:A5)", "2.5"},
        {"MIN(A1:A5)", "1"},
        {"MAX(A1:A5)", "4"},
        {"SUM(B1:B5)", "error:#N/A"},
        {"COUNT(B1:B5)", "2"},  // COUNT passes over errors
        {"COUNTA(B1:B5)", "4"},  // COUNTA counts them
        {"AVERAGE(B1:B5)", "error:#N/A"},
        {"MIN(B1:B5)", "error:#N/A"},
        {"MAX(B1:B5)", "error:#N/A"},
        {"SUM(A5:A1)", "5"},
        {"SUM((A1:A5))", "5"},
        {"SUM(A1:C1)", "12"},           // formula cells in a range are computed
        {"SUM(C1:C2)", "10"},
        {"SUM(C1:C3)", "error:#DIV/0!"},
        {"SUM(C3:C4)", "unsupported:function CUBEVALUE is outside the recalc subset"},  // aborts beat errors
        {"SUM(D1:D2)", "circular"},
        {"SUM(A1:A5,10)", "15"},
        {"SUM(Other!A1:B2,1)", "101"},
        {"SUM(other!A1)", "100"},
        {"SUM(Nope!A1:A2)", "error:#REF!"},
        {"SUM()", "0"},
        {"AVERAGE()", "error:#DIV/0!"},
        {"MAX(\"a\")", "error:#VALUE!"},
        {"MIN()", "0"},
        {"COUNTA(\"\")", "1"},
        {"COUNTA(Z99)", "0"},
        {"SUM(\"5\",TRUE)", "6"},
        {"COUNT(\"5\",TRUE,2)", "3"},
        {"SUM(1/0,CUBEVALUE(1))", "error:#DIV/0!"},  // the error ends it before the next argument
        {"SUM(CUBEVALUE(1),1/0)", "unsupported:function CUBEVALUE is outside the recalc subset"},
        {"MIN(-3,2)", "-3"},
        {"MAX(-3,-2)", "-2"},
        {"SUM(1e308,1e308)", "inf"},
        {"SUM(A1:XFD1048576)", "unsupported:range A1:XFD1048576 has 17179869184 cells, over the 100000 cap"},
        {"SUM(A1:A100000)", "5"},
        {"SUM(A1:A100001)", "unsupported:range A1:A100001 has 100001 cells, over the 100000 cap"},
    });
}

TEST(RecalcFunctions, ArgumentCountsAreCheckedBeforeEvaluation) {
    expect_all(WorkbookBuilder().build(), {
        {"IF(TRUE,1)", "1"},
        {"IF(1,2,3,4)", "error:#VALUE!"},
        {"IFERROR(1)", "error:#VALUE!"},
        {"LEFT(\"abc\")", "text:a"},  // one character when the count is left out
        {"RIGHT(\"abc\")", "text:c"},
        {"LEFT(\"abc\",1,2)", "error:#VALUE!"},
        {"LOG(100)", "2"},  // base 10 when left out
        {"MID(\"abc\",1)", "error:#VALUE!"},
        {"NOT(1,2)", "error:#VALUE!"},
        {"ABS()", "error:#VALUE!"},
        {"TEXT(1)", "error:#VALUE!"},
        {"ISNA()", "error:#VALUE!"},
        {"AND()", "error:#VALUE!"},
        {"OR()", "error:#VALUE!"},
        {"ABS(CUBEVALUE(1),2)", "error:#VALUE!"},  // the argument is never evaluated
        {"PI(5)", "3.141592653589793"},
        {"PI(CUBEVALUE(1))", "3.141592653589793"},
        {"TRUE(1)", "TRUE"},
        {"FALSE(1,2)", "FALSE"},
        {"PI()", "3.141592653589793"},
    });
}

TEST(RecalcFunctions, UnknownNamesAreOutsideTheSubset) {
    expect_all(WorkbookBuilder().build(), {
        {"CUBEVALUE(1,A1:B9,2,0)", "unsupported:function CUBEVALUE is outside the recalc subset"},
        {"_xlfn.CONCAT(\"a\")", "text:a"},  // the prefix newer functions carry in the file
        {"cell(\"row\")", "unsupported:function CELL is outside the recalc subset"},  // names are upper-cased
        {"now()", "unsupported:function NOW is volatile: its value changes on every calculation"},
        {"IFERROR(CUBEVALUE(1,A1:B2,2),0)", "unsupported:function CUBEVALUE is outside the recalc subset"},
    });
}

TEST(RecalcFunctions, ConditionalsAndLogic) {
    Workbook book = WorkbookBuilder().formula("A9", "A9").build();
    expect_all(book, {
        {"IF(1,\"a\",\"b\")", "text:a"},
        {"IF(\"yes\",1,2)", "error:#VALUE!"},
        {"IF(\"TRUE\",1,2)", "1"},
        {"IF(A1,1,2)", "2"},
        {"IF(FALSE,1/0,2)", "2"},
        {"IF(1/0,1,2)", "error:#DIV/0!"},
        {"IF(FALSE,A9,Z1)", "0"},  // the formula cell holds 0, not a blank
        {"IF(A1:A2,1,2)", "error:#VALUE!"},
        {"IFERROR(1/0,\"x\")", "text:x"},
        {"IFERROR(2,1/0)", "2"},
        {"IFERROR(#N/A,A9)", "circular"},
        // An empty argument IF hands back is 0, an empty condition FALSE:
        // formulas/test.xlsx CORE!F29:F30, pycel/logical.xlsx Logical!H26, E33.
        {"IF(,,4)", "4"},
        {"IF(,4,)", "0"},
        {"IF(1,,\"b\")", "0"},
        {"IF(TRUE,,1)&\"x\"", "text:0x"},
        {"IFERROR(1/0,)", "0"},
        {"AND(1,\"true\")", "TRUE"},
        {"AND(1,0)", "FALSE"},
        {"AND(0,1/0)", "error:#DIV/0!"},   // no short cut
        {"OR(0,\"x\")", "error:#VALUE!"},
        {"OR(0,Z9)", "FALSE"},
        {"OR(1,0)", "TRUE"},
        {"OR(TRUE,A9)", "circular"},
        {"AND(A1:A2)", "error:#VALUE!"},
        {"NOT(0)", "TRUE"},
        {"NOT(\"false\")", "TRUE"},
        {"NOT(\"x\")", "error:#VALUE!"},
        {"NOT(#N/A)", "error:#N/A"},
    });
}

TEST(RecalcFunctions, Math) {
    expect_all(WorkbookBuilder().build(), {
        {"ABS(-2.5)", "2.5"},
        {"INT(-2.5)", "-3"},
        {"INT(2.5)", "2"},
        {"SQRT(-1)", "error:#NUM!"},
        {"SQRT(16)", "4"},
        {"EXP(1)", "2.718281828459045"},
        {"EXP(1000)", "error:#NUM!"},
        {"LN(0)", "error:#NUM!"},
        {"LN(1)", "0"},
        {"LOG10(1000)", "3"},
        {"LOG10(-1)", "error:#NUM!"},
        {"SIN(0)", "0"},
        {"COS(0)", "1"},
        {"TAN(0)", "0"},
        {"ABS(\"x\")", "error:#VALUE!"},
        {"ABS(#N/A)", "error:#N/A"},
        {"ABS(\"-3\")", "3"},
        {"MOD(-3,2)", "1"},
        {"MOD(3,-2)", "-1"},
        {"MOD(5.5,2)", "1.5"},
        {"MOD(1,0)", "error:#DIV/0!"},
        {"MOD(1/0,CUBEVALUE(1))", "error:#DIV/0!"},  // the first failure is the result
        {"MOD(CUBEVALUE(1),1/0)", "unsupported:function CUBEVALUE is outside the recalc subset"},
        {"LOG(8,2)", "3"},
        {"LOG(8,1)", "error:#NUM!"},
        {"LOG(0,2)", "error:#NUM!"},
        {"LOG(8,-2)", "error:#NUM!"},
        {"POWER(2,0.5)", "1.4142135623730951"},
        {"POWER(-8,1/3)", "error:#NUM!"},
        {"POWER(10,400)", "error:#NUM!"},
        {"POWER(0,0)", "error:#NUM!"},     // formulas/test.xlsx MATH & TRIG!T51
        {"POWER(0,-1)", "error:#DIV/0!"},  // formulas/test.xlsx MATH & TRIG!U51
        {"POWER(TRUE,2.3)", "1"},          // formulas/test.xlsx MATH & TRIG!Y51
        {"0^0", "error:#NUM!"},
        {"0^-1", "error:#DIV/0!"},
    });
}

TEST(RecalcFunctions, RoundingWorksOnFifteenSignificantDigits) {
    // As the application and LibreOffice round: the product cut to 15 digits.
    expect_all(WorkbookBuilder().build(), {
        {"ROUND(1.005,2)", "1.01"},  // 1.005 * 100 is 100.49999999999999 in binary
        {"ROUND(-1.005,2)", "-1.01"},
        {"ROUND(0.285,2)", "0.29"},
        {"ROUND(5.015,2)", "5.02"},
        {"ROUND(2.675,2)", "2.68"},
        {"ROUND(2.5,0)", "3"},
        {"ROUND(-2.5,0)", "-3"},
        {"ROUND(1234,-2)", "1200"},
        {"ROUND(1250,-2)", "1300"},
        {"ROUND(2.45,1.9)", "2.5"},  // digits truncated toward zero
        {"ROUND(3.7,\"x\")", "error:#VALUE!"},
        {"ROUND(1,400)", "error:#NUM!"},  // 10^400 overflows
        {"ROUND(1,-400)", "error:#NUM!"},
        {"ROUND(1.5,1e10)", "error:#NUM!"},  // clamped to 2147483647 digits
        {"ROUNDUP(2.001,2)", "2.01"},
        {"ROUNDUP(-2.1,0)", "-3"},
        {"ROUNDUP(2.1,0)", "3"},
        {"ROUNDDOWN(-2.001,2)", "-2"},
        {"ROUNDDOWN(-2.9,0)", "-2"},
        {"ROUNDDOWN(2.9,0)", "2"},
        {"ROUNDDOWN(1999,-3)", "1000"},
    });
}

TEST(RecalcFunctions, TextFunctionsPassErrorsOn) {
    Workbook book = WorkbookBuilder().formula("A9", "A9").text("B1", "a").number("B2", 2).error("B3", "#N/A").build();
    expect_all(book, {
        {"LEN(\"héllo\")", "5"},
        {"LEN(1/0)", "error:#DIV/0!"},  // errors pass through text functions
        {"LEN(12.5)", "4"},
        {"LEN(Z1)", "0"},
        {"LEN(A9)", "circular"},
        {"UPPER(\"straße\")", "text:STRASSE"},
        {"UPPER(#N/A)", "error:#N/A"},
        {"LOWER(\"ÀÉ\")", "text:àé"},
        {"LOWER(TRUE)", "text:true"},
        {"TRIM(\"  a \t b  \")", "text:a b"},
        {"TRIM(\"\u00a0x\u2003\u2003y\u3000\")", "text:x y"},
        {"TRIM(\"   \")", "text:"},
        {"VALUE(\" 1e3 \")", "1000"},
        {"VALUE(\"1,000\")", "1000"},  // the application reads thousands separators
        {"VALUE(5)", "5"},
        {"VALUE(TRUE)", "error:#VALUE!"},
        {"VALUE(1/0)", "error:#DIV/0!"},
        {"LEFT(\"abc\",5)", "text:abc"},
        {"LEFT(\"abc\",2.9)", "text:ab"},
        {"LEFT(\"héllo\",2)", "text:hé"},
        {"LEFT(\"abc\",-1)", "error:#VALUE!"},   // formulas/test.xlsx TEXT!V20
        {"LEFT(1/0,2)", "error:#DIV/0!"},
        {"LEFT(\"abc\",\"x\")", "error:#VALUE!"},
        {"RIGHT(\"abc\",-1)", "error:#VALUE!"},  // formulas/test.xlsx TEXT!V37
        {"RIGHT(\"abc\",2)", "text:bc"},
        {"RIGHT(\"héllo\",4)", "text:éllo"},
        {"RIGHT(\"abc\",1e300)", "text:abc"},
        {"MID(\"abcdef\",0,2)", "error:#VALUE!"},  // formulas/test.xlsx TEXT!W25
        {"MID(\"abcdef\",3,2)", "text:cd"},
        {"MID(\"abc\",10,2)", "text:"},
        {"MID(\"abc\",2,-1)", "error:#VALUE!"},     // formulas/test.xlsx TEXT!V25
        {"MID(\"abc\",TRUE,Z1)", "text:"},          // formulas/test.xlsx TEXT!Y25
        {"MID(\"abc\",2,100)", "text:bc"},
        {"MID(\"abc\",#N/A,1)", "error:#N/A"},
        {"CONCAT(\"a\",1,TRUE)", "text:a1TRUE"},
        {"CONCAT(1/0)", "error:#DIV/0!"},
        // CONCAT joins every cell of a range (ironcalc/tables.xlsx
        // WithHeaders!F16); CONCATENATE takes a range as one value, which
        // meets no row of the probe cell.
        {"CONCAT(B1:B2,\"z\")", "text:a2z"},
        {"CONCAT(A1:B2)", "text:a2"},
        {"CONCAT(B1:B3)", "error:#N/A"},
        {"CONCATENATE(B1:B2,\"z\")", "error:#VALUE!"},
        {"CONCATENATE()", "text:"},
        {"CONCATENATE(\"x\",Z1,2.5)", "text:x2.5"},
        {"CONCAT(\"x\",A9)", "circular"},
    });
}

TEST(RecalcFunctions, TextFormats) {
    expect_all(WorkbookBuilder().build(), {
        {"TEXT(1234567.891,\"#,##0\")", "text:1,234,568"},
        {"TEXT(-1000,\"#,##0\")", "text:-1,000"},
        {"TEXT(999.5,\"#,##0\")", "text:1,000"},
        {"TEXT(12,\"#,##0\")", "text:12"},
        {"TEXT(0.256,\"0.0%\")", "text:25.6%"},
        {"TEXT(0.5,\"0%\")", "text:50%"},
        {"TEXT(2.5,\"0\")", "text:3"},
        {"TEXT(-2.5,\"0\")", "text:-3"},
        {"TEXT(-0.4,\"0\")", "text:0"},
        {"TEXT(0.125,\"0.00\")", "text:0.13"},  // half away from zero, as the application shows it
        {"TEXT(0.375,\"0.00\")", "text:0.38"},
        {"TEXT(0.25,\"0.0\")", "text:0.3"},
        {"TEXT(0.35,\"0.0\")", "text:0.4"},  // below 0.35 in binary, 0.35 in 15 digits
        {"TEXT(-0.001,\"0.00\")", "text:0.00"},
        {"TEXT(-1.25,\"0.0\")", "text:-1.3"},
        {"TEXT(1.005,\"0.00\")", "text:1.01"},
        {"TEXT(0.0000001,\"0.00\")", "text:0.00"},
        {"TEXT(0.995,\"0.00\")", "text:1.00"},
        {"TEXT(123456789012345678,\"0\")", "text:123456789012346000"},  // 15 digits, then zeros
        {"TEXT(99999.96,\"#,##0.0\")", "text:100,000.0"},
        {"TEXT(1234.5,\"#,##0.00\")", "text:1,234.50"},
        {"TEXT(-0.5,\"#,##0.00\")", "text:-0.50"},
        {"TEXT(1.999,\"#,##0.00\")", "text:2.00"},
        {"TEXT(-1.999,\"#,##0.00\")", "text:-2.00"},
        {"TEXT(-0.001,\"#,##0.00\")", "text:0.00"},
        {"TEXT(1234567.005,\"#,##0.00\")", "text:1,234,567.01"},  // .0049999... in binary
        {"TEXT(999999.995,\"#,##0.00\")", "text:1,000,000.00"},
        {"TEXT(1234567.006,\"#,##0.00\")", "text:1,234,567.01"},
        {"TEXT(\"12\",\"0.00\")", "text:12.00"},  // a text that reads as a number is that number
        {"TEXT(\" 2 \",\"0\")", "text:2"},
        {"TEXT(\"12\",\"yyyy\")", "text:1900"},
        {"TEXT(TRUE,\"0.00\")", "text:TRUE"},
        {"TEXT(Z1,\"0\")", "text:0"},  // an empty cell is 0
        {"TEXT(123,\"\")", "text:"},  // the empty format shows only a minus sign
        {"TEXT(-5,\"\")", "text:-"},
        {"TEXT(Z1,Z2)", "text:"},
        {"TEXT(1/0,\"0\")", "error:#DIV/0!"},
        {"TEXT(\"a\",\"yyyy\")", "text:a"},
        {"TEXT(1,\"yyyy\")", "text:1900"},
        {"TEXT(1,\"%\")", "unsupported:TEXT format '%' is not supported"},
        {"TEXT(1,\"0.000\")", "text:1.000"},
        {"TEXT(0,\"#.00\")", "text:.00"},                 // formulas/test.xlsx TEXT!R43: "#" shows no zero
        {"TEXT(-0.5,\"#.00\")", "text:-.50"},
        {"TEXT(0,\"#,###\")", "text:"},
        {"TEXT(1234.5,\"#,###\")", "text:1,235"},
        {"TEXT(\"1987-08-26\",\"#.00\")", "text:32015.00"},  // formulas/test.xlsx TEXT!X43: a date text is its serial
        {"TEXT(1,\"0.\")", "text:1."},
        {"TEXT(1,\"0.0#\")", "text:1.0"},
        {"TEXT(0,\"#.###\")", "text:."},               // pycel/text.xlsx All!L2
        {"TEXT(\"59:9999.012345\",\"0.########\")", "text:0.15670153"},  // TextDates!C43
        {"TEXT(1,1/0)", "error:#DIV/0!"},
        {"TEXT(1,0)", "text:1"},
        {"TEXT(1e308,\"0%\")", "error:#NUM!"},
    });
}

// Sections, literal text, General, dates and times; the expectations are
// the application's cached values in pycel/text.xlsx TextDates and
// apache-poi/GeneralFormatTests.xlsx and ElapsedFormatTests.xlsx (cells named).
TEST(RecalcFunctions, TextSectionsDatesAndTimes) {
    expect_all(WorkbookBuilder().text("A1", "2007-02-03 19:08:07.0123").build(), {
        {"TEXT(-1,\"##.00;-  ##.0;\"\"ZERO\"\"\")", "text:-  1.0"},      // TextDates!C5
        {"TEXT(0,\"##.00;-  ##.0;\"\"ZERO\"\"\")", "text:ZERO"},         // C6
        {"TEXT(\"X\",\"##.00;-  ##.0;\"\"ZERO\"\";->@<-@\")", "text:->X<-X"},  // C8: the text section
        {"TEXT(\"X\",\";-  ##.0;\"\"ZERO\"\"@;\"\"X\"\"\")", "error:#VALUE!"},  // C9: @ in a number section
        {"TEXT(0,\"\"\"-> \"\"#.00;-#;\"\"SS\"\"m;\"\"ZERO\"\"@\")", "text:SS1"},  // C10: serial 0 is in January
        {"TEXT(\"ab\",\"0.0\")", "text:ab"},                 // a text without a text section is itself
        {"TEXT(A1,\"[h]\")", "text:938803"},                   // C2
        {"TEXT(A1,\"[s]\")", "text:3379691287"},               // C4
        {"TEXT(2958465,\"[hh]\")", "text:71003160"},           // C11
        {"TEXT(2958466,\"h\")", "error:#VALUE!"},              // C14: past 9999-12-31
        {"TEXT(2958465,\"h\")", "text:0"},                     // C16
        {"TEXT(-1,\"[h]\")", "text:-24"},                      // C18: a lone elapsed count keeps the sign
        {"TEXT(-1,\"[h]:m\")", "error:#VALUE!"},               // C19
        {"TEXT(0,\"[h]:m\")", "text:0:0"},                     // C20
        {"TEXT(-1,\"m\")", "error:#VALUE!"},                   // C25
        {"TEXT(0,\"[s].000\")", "text:0.000"},                 // C28
        {"TEXT(\"23:59.\",\"#.###########\")", "text:.99930555556"},  // C47
        {"TEXT(3.14159,\"[h]:m:s.000\")", "text:75:23:53.376"},         // ElapsedFormatTests!A2
        {"TEXT(3.14159,\"[mm]:ss.0\")", "text:4523:53.4"},              // A6
        {"TEXT(3.14159,\"s:m\"\" @ hour \"\"[hh]\")", "text:53:23 @ hour 75"},  // A8: m after s is minutes
        {"TEXT(3.14159,\"\"\"It was \"\"[h]\"\" [yes, \"\"h\"\"] hours and \"\"mm:ss\")",
         "text:It was 75 [yes, 75] hours and 23:53"},  // A10: h beside [h] counts in full too
        {"TEXT(0,\"[ss].000\")", "text:00.000"},                // A27
        {"TEXT(45306.75,\"yyyy-mm-dd hh:mm AM/PM\")", "text:2024-01-15 06:00 PM"},
        {"TEXT(45306,\"dddd, mmmm d, yy\")", "text:Monday, January 15, 24"},
        {"TEXT(45306,\"ddd mmm mmmmm\")", "text:Mon Jan J"},
        {"TEXT(0.5,\"h a/p\")", "text:12 p"},
        {"TEXT(1234.5,\"[$$-409]#,##0.00\")", "text:$1,234.50"},
        {"TEXT(-1234.5,\"[Red]$#,##0\")", "text:-$1,235"},
        {"TEXT(1.2345678912,\"General\")", "text:1.234567891"},  // GeneralFormatTests!A12
        {"TEXT(10000000000,\"General\")", "text:10000000000"},   // A17
        {"TEXT(112345600000,\"General\")", "text:1.12346E+11"},   // A24
        {"TEXT(-0.000000001,\"General\")", "text:-0.000000001"},  // A61
        {"TEXT(1.1e-10,\"General\")", "text:1.1E-10"},            // A29
        {"TEXT(5,\"[<10]0\")", "unsupported:TEXT format '[<10]0' is not supported"},
        {"TEXT(5,\"0\"\"x\")", "error:#VALUE!"},               // an open quote
    });
}

TEST(RecalcFunctions, Tests) {
    Workbook book = WorkbookBuilder().formula("A9", "A9").text("A1", "").build();
    expect_all(book, {
        {"ISNA(#N/A)", "TRUE"},
        {"ISNA(1/0)", "FALSE"},
        {"ISERROR(1/0)", "TRUE"},
        {"ISERROR(1)", "FALSE"},
        {"ISBLANK(Z99)", "TRUE"},
        {"ISBLANK(\"\")", "FALSE"},
        {"ISBLANK(A1)", "FALSE"},
        {"ISNUMBER(\"1\")", "FALSE"},
        {"ISNUMBER(1)", "TRUE"},
        {"ISTEXT(\"\")", "TRUE"},
        {"ISTEXT(A1:A2)", "FALSE"},
        {"ISERROR(A1:A2)", "TRUE"},
        {"ISNUMBER(A9)", "circular"},
    });
}

}  // namespace
}  // namespace cellvet
