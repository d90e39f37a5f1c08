// Expected values are the application's: the examples of its function
// reference (marked "ref", given there to fewer digits, so compared within
// 1e-6 of their size) and cached values of corpus workbooks (marked with the
// workbook and cell).
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;
using test::expect_near_all;

// A1:A10 the strengths of the reference's STDEV example; B1:B5 10, 7, 9, 2
// and a text; C1:C5 7, 3.5, 3.5, 1, 2 (RANK); D1:D7 and E1:E7 the known y
// and x of SLOPE; F1:F5 and G1:G5 the lists of CORREL; H1 TRUE, H2 #DIV/0!.
Workbook statistics_book() {
    WorkbookBuilder b;
    const double strengths[] = {1345, 1301, 1368, 1322, 1310, 1370, 1318, 1350, 1303, 1299};
    for (int i = 0; i < 10; ++i) b.number("A" + std::to_string(i + 1), strengths[i]);
    b.number("B1", 10).number("B2", 7).number("B3", 9).number("B4", 2).text("B5", "Not available");
    const double ranks[] = {7, 3.5, 3.5, 1, 2};
    const double ys[] = {2, 3, 9, 1, 8, 7, 5}, xs[] = {6, 5, 11, 7, 5, 4, 4};
    const double c1[] = {3, 2, 4, 5, 6}, c2[] = {9, 7, 12, 15, 17};
    for (int i = 0; i < 7; ++i) {
        const std::string row = std::to_string(i + 1);
        if (i < 5) b.number("C" + row, ranks[i]).number("F" + row, c1[i]).number("G" + row, c2[i]);
        b.number("D" + row, ys[i]).number("E" + row, xs[i]);
    }
    b.value("H1", CellValue::make_bool(true)).error("H2", "#DIV/0!");
    b.error("I1", "#NULL!").error("I2", "#NUM!").error("J1", "#REF!").error("J2", "#DIV/0!");
    return b.build();
}

TEST(RecalcStatistics, MomentsOfOneList) {
    expect_near_all(statistics_book(), {
        {"STDEV(A1:A10)", 27.46391572},    // ref
        {"STDEV(OFFSET(A1,0,0,10,1))", 27.46391572},  // a function's range is read whole
        {"STDEV(A1:INDEX(A1:A10,10))", 27.46391572},
        {"STDEV.S(A1:A10)", 27.46391572},  // ref
        {"STDEVP(A1:A10)", 26.05455814},   // ref
        {"STDEV.P(A1:A10)", 26.05455814},  // ref
        {"VAR(A1:A10)", 754.2666667},      // ref
        {"VARP(A1:A10)", 678.84},          // ref
        {"AVERAGEA(B1:B5)", 5.6},          // ref: the text counts 0
        {"AVERAGE(B1:B5)", 7},
        {"STDEVA(B1:B5)", 4.393176527},    // 10, 7, 9, 2, 0
        {"VARPA(B1:B5)", 15.44},
        {"DEVSQ(4,5,8,7,11,4,3)", 48},     // ref
        {"AVEDEV(4,5,6,7,5,4,3)", 1.020408163},  // ref
    });
    expect_all(statistics_book(), {
        {"STDEV(\"1\",\"2\")", "0.7071067811865476"},    // apache-poi/FormulaEvalTestData_Copy.xlsx EverythingTests!G1288
        {"STDEV(TRUE,FALSE,TRUE)", "0.5773502691896258"},  // ... EverythingTests!K1288
        {"VAR(TRUE,FALSE,TRUE)", "0.33333333333333337"},   // ... EverythingTests!K1448
        {"VARP(\"1\",\"2\")", "0.25"},                     // ... EverythingTests!G1456
        {"DEVSQ(\"1\",\"2\",2)", "0.6666666666666666"},    // ... EverythingTests!I392
        {"AVEDEV(TRUE,FALSE)", "0.5"},                     // ... EverythingTests!L176
        {"AVERAGEA(\"TRUE\",1)", "error:#VALUE!"},         // ... misc!A13
        {"STDEV(5)", "error:#DIV/0!"},
        {"STDEVP(B5)", "error:#DIV/0!"},                   // a text in a reference is no number
        {"STDEV(A1:A10,H2)", "error:#DIV/0!"},             // the error of a cell is the result
        {"VAR(A1:A10,\"x\")", "error:#VALUE!"},            // a text written in the list must read as a number
        {"MAXA(0,0.2,0.5,0.4,H1)", "1"},                   // ref: TRUE counts 1
        {"MAX(0,0.2,0.5,0.4,H1)", "0.5"},
        {"MINA(B1:B5)", "0"},
        {"MAXA(B5)", "0"},
    });
}

TEST(RecalcStatistics, OrderStatistics) {
    expect_all(statistics_book(), {
        {"MEDIAN(1,2,3,4,5)", "3"},    // ref
        {"MEDIAN(1,2,3,4,5,6)", "3.5"},  // ref
        {"MEDIAN(\"2\",2)", "2"},        // apache-poi/FormulaEvalTestData_Copy.xlsx EverythingTests!J896
        {"MEDIAN(TRUE,2)", "1.5"},       // ... EverythingTests!K896
        {"MEDIAN(B5)", "error:#NUM!"},
        {"MEDIAN(OFFSET(B5,0,0))", "error:#NUM!"},  // a text in a function's reference is no number either
        {"MODE(1,1,2,3)", "1"},                              // ... EverythingTests!I936
        {"MODE(1,2,3)", "error:#N/A"},                       // no number repeats
        {"MODE(3,3,1,1)", "3"},                              // of equally frequent, the first
        {"MODE(\"1\",1,#DIV/0!,2,3)", "error:#VALUE!"},      // ... EverythingTests!K936
        {"MODE(C1,2,Z99)", "error:#VALUE!"},                 // an empty cell alone; ... EverythingTests!M936
        {"MODE.SNGL(1,2,3,4,3,2,1,2,1,2,2)", "2"},           // fastexcel/formula_stress_test.xlsx Statistical!B88
        {"MODE.SNGL(C1:C5,\"\")", "3.5"},                    // a text written in is passed over; formulas/test.xlsx STATISTICAL!S71
        {"LARGE(TRUE,1)", "1"},           // apache-poi/FormulaEvalTestData_Copy.xlsx EverythingTests!G816
        {"LARGE(\"2.3\",1)", "2.3"},      // ... EverythingTests!H816
        {"LARGE(B1:B5,1)", "10"},
        {"LARGE(B1:B5,1.2)", "9"},        // k is rounded up
        {"LARGE(B1:B5,5)", "error:#NUM!"},  // four numbers
        {"SMALL(B1:B5,0)", "error:#NUM!"},
        {"SMALL(B1:B5,2)", "7"},
        {"LARGE(B1:B5,H2)", "error:#DIV/0!"},
        {"SMALL(H2,B1)", "error:#DIV/0!"},
        {"RANK(C3,C1:C5,1)", "3"},        // ref
        {"RANK(C1,C1:C5,1)", "5"},        // ref
        {"RANK.EQ(C2,C1:C5)", "2"},
        {"RANK.AVG(C2,C1:C5)", "2.5"},
        {"RANK.AVG(C2,C1:C5,1)", "3.5"},
        {"RANK(4,C1:C5)", "error:#N/A"},
        {"PERCENTILE.INC(C1:C4,0.3)", "3.25"},  // 1, 3.5, 3.5, 7: rank 0.9
        {"PERCENTILE(B1:B5,1)", "10"},
        {"PERCENTILE(B1:B5,1.1)", "error:#NUM!"},
        {"PERCENTILE(B5,0.5)", "error:#NUM!"},
        {"PERCENTILE.EXC(B1:B5,0.5)", "8"},
        {"PERCENTILE.EXC(B1:B5,0.1)", "error:#NUM!"},  // rank 0.5 is below the first
        {"PERCENTILE.EXC(B1:B5,0)", "error:#NUM!"},
        {"QUARTILE(B1:B5,1)", "5.75"},
        {"QUARTILE.INC(B1:B5,4.9)", "10"},
        {"QUARTILE(B1:B5,-0.1)", "error:#NUM!"},   // formulas/test.xlsx COMPATIBILITY!U32
        {"QUARTILE.EXC(B1:B5,1)", "3.25"},
        {"QUARTILE.EXC(B1:B5,0)", "error:#NUM!"},
        // The number's error comes before the list's: formulas/test.xlsx STATISTICAL!AA79.
        {"PERCENTILE.INC(H2,1/0)", "error:#DIV/0!"},
    });
    expect_near_all(statistics_book(), {
        {"PERCENTILE.EXC(B1:B4,0.25)", 3.25},
        {"QUARTILE.INC(A1:A10,3)", 1348.75},
    });
}

// The application's last digits: one-pass sums where they keep their
// digits (closedxml/functions-excel-2010.xlsx Sheet2!L22), two passes where
// they would cancel.
TEST(RecalcStatistics, VarianceDigits) {
    expect_all(WorkbookBuilder().build(), {
        {"VAR.S(15,77,30,28,31,96,77,53,34,12.545454545454545,91)", "939.0138241923374"},
        {"VAR.S(1000000001,1000000002,1000000003)", "1"},
        {"VAR.P(5,5,5)", "0"},
    });
}

TEST(RecalcStatistics, PairedLists) {
    expect_near_all(statistics_book(), {
        {"CORREL(F1:F5,G1:G5)", 0.997054486},   // ref
        {"PEARSON(F1:F5,G1:G5)", 0.997054486},
        {"RSQ(D1:D7,E1:E7)", 0.05795},          // ref
        {"SLOPE(D1:D7,E1:E7)", 0.305556},       // ref
        {"INTERCEPT(D1:D5,E1:E5)", 0.0483871},  // ref
        {"INTERCEPT(D1:D7,E1:E7)", 3.166666667},
        {"FORECAST(8,D1:D7,E1:E7)", 5.611111111},
        {"FORECAST.LINEAR(8,D1:D7,E1:E7)", 5.611111111},
        {"COVARIANCE.P(F1:F5,G1:G5)", 5.2},     // ref
        {"COVAR(F1:F5,G1:G5)", 5.2},
        {"COVARIANCE.S(F1:F5,G1:G5)", 6.5},
    });
    expect_all(statistics_book(), {
        {"CORREL(F1:F5,G1:G4)", "error:#N/A"},          // lengths differ
        {"SLOPE(B1:B5,C1:C5)", "1.2602739726027397"},  // the text's position is left out of both
        {"SLOPE(D1:D2,H1:H2)", "error:#DIV/0!"},
        {"SLOPE(H1:H2,D1:D2)", "error:#DIV/0!"},
        {"SLOPE(F1,G1)", "error:#DIV/0!"},            // one point has no slope
        {"CORREL(unknown_name,F1:F5)", "error:#NAME?"},  // fastexcel/named_ranges_2011.xlsx Named Ranges!E7
        {"COVARIANCE.S(F1,G1)", "error:#DIV/0!"},
        // Position by position, a #NULL! in the first list passing over
        // its whole position: formulas/test.xlsx STATISTICAL!AD77, AB77, Y20.
        {"PEARSON(I1:I2,J1:J2)", "error:#NUM!"},
        {"PEARSON(J1:J2,I1:I2)", "error:#REF!"},
        {"PEARSON(F1:F2,J1:J2)", "error:#REF!"},
        {"SLOPE(I1,F1)", "error:#DIV/0!"},
    });
}

TEST(RecalcStatistics, NormalDistribution) {
    expect_near_all(statistics_book(), {
        {"NORM.DIST(42,40,1.5,TRUE)", 0.9087888},   // ref
        {"NORM.DIST(42,40,1.5,FALSE)", 0.10934005},  // ref
        {"NORMDIST(42,40,1.5,TRUE)", 0.9087888},
        {"NORM.INV(0.908789,40,1.5)", 42.000002},   // ref
        {"NORMINV(0.908789,40,1.5)", 42.000002},
        {"NORM.S.DIST(1.333333,TRUE)", 0.908788726},  // ref
        {"NORM.S.DIST(1.333333,FALSE)", 0.1640101},   // ref
        {"NORMSDIST(1.333333)", 0.908788726},          // ref
        {"NORM.S.INV(0.908789)", 1.3333347},           // ref
        {"NORMSINV(0.908789)", 1.3333347},
        {"NORM.S.INV(1e-300)", -37.0471},              // the far tail
    });
    expect_all(statistics_book(), {
        {"NORM.INV(0.3,60,2)", "58.95119897458392"},    // formulas/test.xlsx STATISTICAL!X76
        {"NORM.DIST(1,0,0,TRUE)", "error:#NUM!"},
        {"NORM.INV(0,0,1)", "error:#NUM!"},
        {"NORM.S.INV(1)", "error:#NUM!"},
        {"NORMSDIST(\"x\")", "error:#VALUE!"},
        {"NORM.S.DIST(0,\"x\")", "error:#VALUE!"},
    });
}

// formulas/test.xlsx STATISTICAL!R60:W61 and fastexcel/formula_stress_test.xlsx
// Statistical!B35:B38.
TEST(RecalcStatistics, LognormalDistribution) {
    expect_near_all(statistics_book(), {
        {"LOGNORM.DIST(5,1,2,FALSE)", 0.038084403129689026},   // S60
        {"LOGNORM.DIST(0.7,\"1\",\"3\",5)", 0.32555345664186924},  // T60
        {"LOGNORM.DIST(3,-1,2,\"TRUE\")", 0.8529813804934137},  // U60
        {"LOGNORMDIST(4,3.5,1.2)", 0.039083556},                // ref
        {"LOGNORM.INV(0.1,2,2)", 0.5694392746085291},            // S61
        {"LOGNORM.INV(0.4,2,0.7)", 6.18827905473437},            // T61
        {"LOGINV(0.039084,3.5,1.2)", 4.0000252},                 // ref
    });
    expect_all(statistics_book(), {
        {"LOGNORM.DIST(0,,,)", "error:#NUM!"},     // R60: x must be above 0
        {"LOGNORM.DIST(4,0,0,1)", "error:#NUM!"},  // V60
        {"LOGNORM.INV(0,4,4)", "error:#NUM!"},     // R61
        {"LOGNORM.INV(1,4,4)", "error:#NUM!"},
    });
}

}  // namespace
}  // namespace cellvet
