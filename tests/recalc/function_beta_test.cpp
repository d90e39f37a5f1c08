// Expected values are the application's, as ironcalc/BETADIST_BETAINV.xlsx
// caches them (Sheet1, row in each comment) and formulas/test.xlsx
// STATISTICAL!R8:Y9.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;
using test::expect_near_all;

TEST(RecalcBeta, DistributionOnAnInterval) {
    expect_near_all(WorkbookBuilder().build(), {
        {"BETA.DIST(3,2,3,TRUE,1,10)", 0.21582075903063558},         // row 2
        {"BETA.DIST(3,2,3,FALSE,1,10)", 0.17924096936442618},        // row 3
        {"BETA.DIST(33587,3,600,TRUE,2000,5489582)", 0.6734553797493481},  // row 5
        {"BETA.DIST(0.2345,2,3,TRUE,0.234,0.2346)", 0.9837962962962877},   // row 6
        {"BETA.DIST(0.234,2,2.5,TRUE,0.234,1.2)", 0},                // row 7: at the lower bound
        {"BETA.DIST(1.2,2,2.5,TRUE,0.234,1.2)", 1},                  // row 8
        {"BETA.DIST(0.9,0.1,10,TRUE,0,1)", 0.9999999999985647},      // row 21
        {"BETA.DIST(0.234,0.0001,0.0001,TRUE,0.15,1.2)", 0.4998779049300665},  // row 26
        {"BETA.DIST(0.555,1000,1000,TRUE,0.1,1)", 0.6903551301985376},  // row 29
        {"BETA.DIST(0.7,\"1\",\"3\",5,0.5,5)", 0.12749519890260627},  // STATISTICAL!T8
        {"BETADIST(0.7,2,2,0.2,1.2)", 0.4999999999999999},           // row 15, the older name
        {"BETA.INV(0.21582075903063558,2,3,1,10)", 3},               // row 2
        {"BETA.INV(0.17924096936442618,2,3,1,10)", 2.79085340092616},  // row 3
        {"BETA.INV(0.0001,1,2,0,1)", 5.000125006250391e-05},         // row 72
        {"BETA.INV(0.99999,1,2,0,1)", 0.9968377223398388},           // row 73
        {"BETA.INV(0.1,2,2)", 0.19580010565909176},                  // STATISTICAL!S9
        {"BETAINV(0.4,2,0.7)", 0.7332922921466927},                  // T9, the older name
    });
}

TEST(RecalcBeta, OutOfRangeArguments) {
    expect_all(WorkbookBuilder().build(), {
        {"BETA.DIST(0.234,2,2.5,TRUE,0.234,0.234)", "error:#NUM!"},  // row 12: A = B
        {"BETA.DIST(0.23,2,2.5,TRUE,0.234,1.2)", "error:#NUM!"},     // row 17: x below A
        {"BETA.DIST(0.234,2,2.5,TRUE,1.2,0.15)", "error:#NUM!"},     // row 20: A above B
        {"BETA.DIST(0.234,0,2.5,TRUE,0.15,1.2)", "error:#NUM!"},     // row 36
        {"BETA.DIST(0.234,2,2.5,\"abc\",0.15,1.2)", "error:#VALUE!"},  // row 51
        {"BETA.DIST(5,1,2,FALSE)", "error:#NUM!"},                   // STATISTICAL!S8
        {"BETA.INV(0,1,2,1,10)", "error:#NUM!"},                     // row 68
        {"BETA.INV(1,1,2,0,1)", "error:#NUM!"},                      // row 69
        {"BETA.INV(1.5,1,2,0,1)", "error:#NUM!"},                    // row 71
        // Where the distribution is this flat the application's search ends
        // at 1.199999004 and an exact one at 1.199999: row 10.
        {"BETA.INV(0.9999999999999962,2,2.5,0.234,1.2)",
         "unsupported:BETA.INV where the distribution is too flat to fix the answer's digits"},
    });
}

}  // namespace
}  // namespace cellvet
