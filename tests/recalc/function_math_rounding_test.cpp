// Expected values are the application's: the examples of its function
// reference where one exists (marked "ref"), else its rules worked by hand.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

TEST(RecalcMathRounding, MultiplesOfASignificance) {
    expect_all(WorkbookBuilder().build(), {
        {"CEILING(2.5,1)", "3"},        // ref
        {"CEILING(-2.5,-2)", "-4"},     // ref
        {"CEILING(-2.5,2)", "-2"},      // ref
        {"CEILING(1.5,0.1)", "1.5"},    // ref
        {"CEILING(0.234,0.01)", "0.24"},  // ref
        {"CEILING(2.5,-2)", "error:#NUM!"},  // ref
        {"CEILING(0.7,0.1)", "0.7"},    // 0.7/0.1 is 6.999999999999999 in binary
        {"FLOOR(3.7,2)", "2"},          // ref
        {"FLOOR(-2.5,-2)", "-2"},       // ref
        {"FLOOR(2.5,-2)", "error:#NUM!"},  // ref
        {"FLOOR(1.58,0.1)", "1.5"},     // ref
        {"FLOOR(0.234,0.01)", "0.23"},  // ref
        {"FLOOR(1,0)", "error:#DIV/0!"},
        {"CEILING.MATH(24.3,5)", "25"},     // ref
        {"CEILING.MATH(6.7)", "7"},         // ref
        {"CEILING.MATH(-8.1,2)", "-8"},     // ref
        {"CEILING.MATH(-5.5,2,-1)", "-6"},  // ref
        {"FLOOR.MATH(24.3,5)", "20"},       // ref
        {"FLOOR.MATH(6.7)", "6"},           // ref
        {"FLOOR.MATH(-8.1,2)", "-10"},      // ref
        {"FLOOR.MATH(-5.5,2,-1)", "-4"},    // ref
        {"CEILING.PRECISE(-4.3,-2)", "-4"},  // ref
        {"FLOOR.PRECISE(-3.2,-1)", "-4"},    // ref
        {"MROUND(10,3)", "9"},          // ref
        {"MROUND(-10,-3)", "-9"},       // ref
        {"MROUND(1.3,0.2)", "1.4"},     // ref
        {"MROUND(5,-2)", "error:#NUM!"},  // ref
        {"TRUNC(8.9)", "8"},            // ref
        {"TRUNC(-8.9)", "-8"},          // ref
        {"TRUNC(0.45,1)", "0.4"},
        {"TRUNC(123.456,-1)", "120"},
        {"QUOTIENT(5,2)", "2"},         // ref
        {"QUOTIENT(4.5,3.1)", "1"},     // ref
        {"QUOTIENT(-10,3)", "-3"},      // ref
        {"QUOTIENT(1,0)", "error:#DIV/0!"},
        {"EVEN(1.5)", "2"},  {"EVEN(3)", "4"},  {"EVEN(2)", "2"},  {"EVEN(-1)", "-2"},  // ref
        {"ODD(1.5)", "3"},   {"ODD(3)", "3"},   {"ODD(2)", "3"},   {"ODD(-1)", "-1"},   // ref
        {"ODD(-2)", "-3"},   {"ODD(0)", "1"},   {"EVEN(0)", "0"},
        {"SIGN(10)", "1"}, {"SIGN(4-4)", "0"}, {"SIGN(-0.00001)", "-1"},  // ref
    });
}

TEST(RecalcMathRounding, CountsAndNumberLists) {
    // A1:A4 = 5, "x", TRUE, empty; B1 = #DIV/0!.
    Workbook book = WorkbookBuilder()
                        .number("A1", 5).text("A2", "x").value("A3", CellValue::make_bool(true))
                        .error("B1", "#DIV/0!").number("C1", 24).number("C2", 36)
                        .build();
    expect_all(book, {
        {"FACT(5)", "120"},  {"FACT(1.9)", "1"},  {"FACT(0)", "1"},  {"FACT(-1)", "error:#NUM!"},  // ref
        {"FACT(171)", "error:#NUM!"},
        {"COMBIN(8,2)", "28"},  // ref
        {"COMBIN(1,2)", "error:#NUM!"},
        {"COMBIN(10,3)", "120"},
        {"COMBIN(2000,1000)", "error:#NUM!"},  // past the largest number
        // With repetition: ironcalc/COMBIN_COMBINA.xlsx D2:D16.
        {"COMBINA(5,2)", "15"},
        {"COMBINA(3,10)", "66"},        // more chosen than there are kinds
        {"COMBINA(10,-3)", "error:#NUM!"},
        {"COMBINA(0,5)", "error:#NUM!"},
        {"COMBINA(0,0)", "1"},
        {"COMBINA(3.576,2)", "6"},      // both truncated
        {"PRODUCT(5,15,30)", "2250"},  // ref
        {"PRODUCT(A1:A4,2)", "10"},    // texts and truth values in a range are passed over
        {"PRODUCT(A2:A4)", "0"},       // nothing to multiply
        {"PRODUCT(\"2\",TRUE,3)", "6"},  // values written in the list are converted
        {"PRODUCT(\"x\")", "error:#VALUE!"},
        {"PRODUCT(A1,B1)", "error:#DIV/0!"},
        {"SUMSQ(3,4)", "25"},          // ref
        {"SUMSQ(A1:A4)", "25"},
        {"GCD(5,2)", "1"}, {"GCD(24,36)", "12"}, {"GCD(7,1)", "1"}, {"GCD(5,0)", "5"},  // ref
        {"GCD(C1:C2)", "12"},
        {"GCD(-1,2)", "error:#NUM!"},
        {"GCD(A1:A2)", "error:#VALUE!"},
        {"LCM(5,2)", "10"}, {"LCM(24,36)", "72"},  // ref
        {"LCM(3,0)", "0"},
    });
}

// GCD, LCM, MROUND and QUOTIENT came from the Analysis ToolPak and convert
// as it did; the values are the application's cached ones.
TEST(RecalcMathRounding, ToolPakArguments) {
    // A1 TRUE, A2 -0.4, A3 empty, A4 5, A5 "8" (a formula's text), A6 FALSE.
    Workbook book = WorkbookBuilder()
                        .value("A1", CellValue::make_bool(true)).number("A2", -0.4).number("A4", 5)
                        .formula("A5", "\"8\"", CellValue::make_text("8")).value("A6", CellValue::make_bool(false))
                        .build();
    expect_all(book, {
        {"GCD(A2)", "error:#NUM!"},          // formulas/test.xlsx MATH & TRIG!U34: -0.4 is negative
        {"GCD(A3)", "error:#VALUE!"},        // formulas/test.xlsx MATH & TRIG!W34: no number at all
        {"GCD(A3,A4)", "5"},                 // ironcalc/LCM_GCD.xlsx E35: a blank cell is passed over
        {"GCD(A2,A1)", "error:#VALUE!"},     // formulas/test.xlsx MATH & TRIG!Y34: conversions first
        {"GCD(A1:A4)", "error:#VALUE!"},     // a truth value in a range too
        {"GCD(A4,A2,A3)", "error:#NUM!"},    // ironcalc/LCM_GCD.xlsx E23
        {"GCD(,A4,A3)", "error:#N/A"},       // ironcalc/LCM_GCD.xlsx E34: an argument left out
        {"GCD(A5,2)", "2"},                  // ironcalc/LCM_GCD.xlsx E24
        {"LCM(A6,A4)", "error:#VALUE!"},     // ironcalc/LCM_GCD.xlsx D45
        {"LCM(A2)", "error:#NUM!"},          // formulas/test.xlsx MATH & TRIG!U37
        {"LCM(A3)", "error:#VALUE!"},        // formulas/test.xlsx MATH & TRIG!W37
        {"LCM(A4,A3)", "5"},
        {"MROUND(A1,0)", "error:#VALUE!"},   // formulas/test.xlsx MATH & TRIG!Y45
        {"MROUND(A3,-2)", "0"},              // formulas/test.xlsx MATH & TRIG!W45
        {"QUOTIENT(7,TRUE)", "error:#VALUE!"},
        {"PRODUCT(A1,3)", "3"},              // not a ToolPak function: TRUE in a cell is passed over
    });
}

TEST(RecalcMathRounding, TrigonometricAndHyperbolic) {
    expect_all(WorkbookBuilder().build(), {
        {"RADIANS(270)=3*PI()/2", "TRUE"},   // ref: 4.712389
        {"DEGREES(PI())", "180"},            // ref
        {"ROUND(ASIN(-0.5),9)", "-0.523598776"},  // ref: -PI()/6
        {"ROUND(ACOS(-0.5),9)", "2.094395102"},   // ref: 2*PI()/3
        {"ATAN(1)=PI()/4", "TRUE"},          // ref
        {"ATAN2(1,1)=PI()/4", "TRUE"},       // ref
        {"ATAN2(-1,-1)=-3*PI()/4", "TRUE"},  // ref
        {"ATAN2(0,0)", "error:#DIV/0!"},
        {"ASIN(2)", "error:#NUM!"},
        {"ACOSH(1)", "0"},                   // ref
        {"ACOSH(0.5)", "error:#NUM!"},
        {"ATANH(1)", "error:#NUM!"},
        // ironcalc/TRIGONOMETRIC.xlsx ACOT_ACOTH!B2:C25.
        {"ACOT(-1)=3*PI()/4", "TRUE"},
        {"ACOT(0)=PI()/2", "TRUE"},
        {"ROUND(ACOT(7.1),15)", "0.139924670574118"},
        {"ACOTH(1)", "error:#NUM!"},
        {"ACOTH(0.9999999999)", "error:#NUM!"},
        {"ROUND(ACOTH(-7.1),15)", "-0.141787645249564"},
        {"ROUND(ACOTH(1.0000000001),9)", "11.859499014"},  // just past the pole, digits kept
        {"ACOTH(\"eight\")", "error:#VALUE!"},
        {"ROUND(ASINH(-2.5),6)", "-1.647231"},  // ref
        {"ROUND(SINH(1),6)", "1.175201"},
        {"ROUND(COSH(4),6)", "27.308233"},      // ref
        {"ROUND(TANH(-2),6)", "-0.964028"},     // ref
        {"ROUND(COT(30),6)", "-0.15612"},       // ref: -0.156
        {"COT(0)", "error:#DIV/0!"},            // ref
        // A hair from a pole the application's own argument reduction shows:
        // ironcalc/TRIGONOMETRIC.xlsx COT_CSC_SEC!B33 caches -999788629259.2037.
        {"COT(PI()-1E-12)", "unsupported:a tangent, cotangent, secant or cosecant within a hair of its pole turns on "
                            "the argument's last bits"},
        {"SEC(PI()/2+1E-12)", "unsupported:a tangent, cotangent, secant or cosecant within a hair of its pole turns on "
                              "the argument's last bits"},
        {"ROUND(SEC(PI()/2-0.001),4)", "1000.0002"},  // near, but not a hair from it
        {"ROUND(CSC(15),6)", "1.537781"},       // ref: 1.537780562
        {"ROUND(SEC(45),6)", "1.903594"},       // ref: 1.90359
        {"ROUND(COTH(2),6)", "1.037315"},       // ref
        {"ROUND(CSCH(1.5),6)", "0.469642"},     // ref
        {"ROUND(SECH(1),6)", "0.648054"},       // ref
    });
}

}  // namespace
}  // namespace cellvet
