// Expected values are the application's, as formulas/test.xlsx STATISTICAL
// caches them (row 29 EXPON.DIST, 85 POISSON.DIST, 102-104 the t
// distribution, 120 WEIBULL.DIST; columns R:W run each over a row of
// inputs) and closedxml/functions-excel-2010.xlsx Sheet1.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;
using test::expect_near_all;

TEST(RecalcProbability, DensitiesAndCumulativeChances) {
    expect_near_all(WorkbookBuilder().build(), {
        {"EXPON.DIST(5,10,FALSE)", 1.9287498479639177e-21},   // S29
        {"EXPON.DIST(0.7,\"1\",5)", 0.5034146962085905},       // T29
        {"EXPON.DIST(4,7,1)", 0.9999999999993086},             // V29
        {"EXPONDIST(4,7,1)", 0.9999999999993086},              // the older name
        {"POISSON.DIST(0,0,FALSE)", 1},                        // R85
        {"POISSON.DIST(5,10,FALSE)", 0.037833274802070715},    // S85
        {"POISSON.DIST(0.7,\"1\",5)", 0.36787944117144233},    // T85: x truncated
        {"POISSON.DIST(4,7,1)", 0.17299160788207132},          // V85
        {"POISSON(4,7,1)", 0.17299160788207132},
        {"WEIBULL.DIST(0.7,\"1\",\"3\",5)", 0.2081104336632183},  // T120
        {"T.DIST(5,10,FALSE)", 0.0003960010564637988},         // S102
        {"T.DIST(0.7,\"1\",5)", 0.6944001122142147},           // T102
        {"T.DIST(4,7,1)", 0.9974050433253516},                 // V102
        {"T.DIST.2T(5,10)", 0.0005373336027564523},            // S103
        {"T.DIST.2T(4,7)", 0.0051899133492968146},             // V103
        {"T.DIST.RT(5,10)", 0.0002686668013782261},            // S104
        {"T.DIST.RT(0.7,\"1\")", 0.30559988778578523},         // T104
        {"TDIST(4,7,1)", 0.0025949566746484073},               // one tail is T.DIST.RT: V104
        {"TDIST(4,7,2)", 0.0051899133492968146},
    });
}

TEST(RecalcProbability, OutOfRangeArguments) {
    expect_all(WorkbookBuilder().build(), {
        {"EXPON.DIST(0,,)", "error:#NUM!"},            // R29: a rate of 0
        {"EXPON.DIST(3,-1,\"TRUE\")", "error:#NUM!"},  // U29
        {"POISSON.DIST(3,-1,\"TRUE\")", "error:#NUM!"},  // U85
        {"WEIBULL.DIST(-0.1,1,2,FALSE)", "error:#NUM!"},  // S120
        {"WEIBULL.DIST(4,0,0,1)", "error:#NUM!"},         // V120
        {"T.DIST(0,,)", "error:#DIV/0!"},               // R102: the density divides by no freedom
        {"T.DIST(0,0,1)", "error:#NUM!"},               // W102
        {"T.DIST.2T(0,)", "error:#NUM!"},               // R103
        {"T.DIST.2T(-1,5)", "error:#NUM!"},
        {"T.DIST.RT(3,-1)", "error:#NUM!"},             // U104
        {"TDIST(1,5,3)", "error:#NUM!"},
        {"T.DIST.RT(1,2.5)", "unsupported:a t distribution with fractional degrees of freedom is not evaluated"},
    });
}

}  // namespace
}  // namespace cellvet
