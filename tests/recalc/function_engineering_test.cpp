// Expected values are the application's, as formulas/test.xlsx caches them:
// EXTRA!U:AR converts one of every unit to its base unit with each prefix,
// ENGINEERING!R16:AF16 converts a row of inputs from C to F.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;
using test::expect_near_all;

// A1 TRUE, A2 the text "3.6", A3 #DIV/0!, A4 the text "C"; A5 empty.
Workbook convert_book() {
    return WorkbookBuilder()
        .value("A1", CellValue::make_bool(true)).text("A2", "3.6").error("A3", "#DIV/0!").text("A4", "C")
        .build();
}

TEST(RecalcConvert, UnitsAndPrefixes) {
    expect_near_all(convert_book(), {
        {"CONVERT(1,\"sg\",\"g\")", 14593.902937206363},        // EXTRA!U3
        {"CONVERT(1,\"survey_mi\",\"m\")", 1609.3472186944373},  // U33
        {"CONVERT(1,\"parsec\",\"km\")", 30856775812815.53},     // U28: a prefix on the result's unit
        {"CONVERT(1,\"Yparsec\",\"Yly\")", 3.26156377694566},    // X28
        {"CONVERT(1,\"psi\",\"Pa\")", 6894.757293168362},        // U49
        {"CONVERT(1,\"HPh\",\"J\")", 2684519.537696173},          // U63
        {"CONVERT(1,\"cup\",\"L\")", 0.2365882365},               // U93
        {"CONVERT(1,\"ly3\",\"L\")", 8.467866646237152e+50},      // U112
        {"CONVERT(1,\"us_acre\",\"m2\")", 4046.8726098742522},    // U130
        {"CONVERT(1,\"kn\",\"m/hr\")", 1852},                      // U159
        {"CONVERT(1,\"daPa\",\"Pa\")", 10},                        // AG44: "da" before "d"
        {"CONVERT(1,\"ePa\",\"Pa\")", 10},                         // AH44: "e" is deka too
        {"CONVERT(1,\"kang2\",\"m2\")", 1e-14},                   // AE131: squared with its unit
        {"CONVERT(1,\"Pang3\",\"L\")", 1e18},                     // T183: cubed with its unit
        {"CONVERT(1,\"kL\",\"L\")", 1000},                        // AE102: a litre is not cubed
        {"CONVERT(1,\"kmph\",\"m/hr\")", 1609344},                // AE164
        {"CONVERT(1,\"Puk_pt\",\"L\")", 568261250000000},         // AA96
        {"CONVERT(1,\"kibyte\",\"bit\")", 8192},                   // binary prefixes: function reference
        {"CONVERT(1,\"pc\",\"J\")", 4.184e-12},                    // AN59: a picocalorie where energy is wanted
        {"CONVERT(1,\"F\",\"K\")", 255.92777777777775},            // U82
        {"CONVERT(1,\"Reau\",\"K\")", 274.4},                      // U87
        {"CONVERT(1,\"kK\",\"K\")", 1000},                         // AE84
        {"CONVERT(0,\"K\",\"C\")", -273.15},                       // fastexcel formula_stress_test Engineering!B14
        {"CONVERT(13,\"C\",\"F\")", 55.400000000000006},           // ENGINEERING!R16
        {"CONVERT(A2,\"C\",\"F\")", 38.480000000000004},           // X16: numeric text
        {"CONVERT(A5,A4,\"F\")", 32},                              // W16: blank is 0
    });
}

TEST(RecalcConvert, UnknownOrMismatchedUnitsAndBadNumbers) {
    expect_all(convert_book(), {
        {"CONVERT(1,\"kpsi\",\"Pa\")", "error:#N/A"},   // EXTRA!AE49: psi takes no prefix
        {"CONVERT(1,\"kyr\",\"sec\")", "error:#N/A"},   // AE35
        {"CONVERT(1,\"kibit\",\"byte\")", "128"},
        {"CONVERT(1,\"kig\",\"g\")", "error:#N/A"},     // binary prefixes are for bits and bytes
        {"CONVERT(1,\"G\",\"g\")", "error:#N/A"},       // a prefix alone is no unit
        {"CONVERT(1,\"KG\",\"g\")", "error:#N/A"},      // letter case counts
        {"CONVERT(1,\"m\",\"g\")", "error:#N/A"},       // distance to mass
        {"CONVERT(1,1,\"g\")", "error:#N/A"},
        {"CONVERT(A1,\"C\",\"F\")", "error:#VALUE!"},   // ENGINEERING!Y16: TRUE is no number here
        {"CONVERT(\"x\",\"C\",\"F\")", "error:#VALUE!"},
        {"CONVERT(A3,\"C\",\"F\")", "error:#DIV/0!"},   // AB16
        {"CONVERT(1,A3,\"F\")", "error:#DIV/0!"},
    });
}

}  // namespace
}  // namespace cellvet
