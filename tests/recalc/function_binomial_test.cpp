// Expected values are the application's, as ironcalc/BINOM.xlsx caches them
// (sheet and row in each comment; the cases are that workbook's).
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;
using test::expect_near_all;

// A1 TRUE, A2 the text "10", A3 #DIV/0!, A4 the text "abc"; A5 empty.
Workbook binomial_book() {
    return WorkbookBuilder()
        .value("A1", CellValue::make_bool(true)).text("A2", "10").error("A3", "#DIV/0!").text("A4", "abc")
        .build();
}

TEST(RecalcBinomial, DistributionAndItsTails) {
    expect_near_all(binomial_book(), {
        {"BINOM.DIST(7,8,0.7,TRUE)", 0.94235199},                 // BINOM.DIST row 2
        {"BINOM.DIST(3,17,0.2,FALSE)", 0.23925373020405763},      // row 3
        {"BINOM.DIST(1.2,2.7,0.1,TRUE)", 0.99},                   // row 4: counts truncated
        {"BINOM.DIST(1000,10000,0.1,TRUE)", 0.508421039265265},   // row 13
        {"BINOM.DIST(9999,10000,0.999,TRUE)", 0.9999548266540229},  // row 14
        {"BINOM.DIST(1,1000000,1E-05,TRUE)", 0.0004993787976951216},  // row 15
        {"BINOM.DIST(2,10,0,TRUE)", 1},                            // row 25
        {"BINOM.DIST(2,10,1,TRUE)", 0},                            // row 26
        {"BINOM.DIST(0,0,0,TRUE)", 1},                             // row 17
        {"BINOMDIST(5,10,0.3,FALSE)", 0.10291934520000003},        // row 20, the older name
        {"BINOM.DIST.RANGE(10.7,0.1,1.2,5.5)", 0.6511746573},      // BINOM.DIST.RANGE row 4
        {"BINOM.DIST.RANGE(3000,0.0001,1,1)", 0.2222643587611419}, // row 10
        {"BINOM.DIST.RANGE(10,0.3,A5)", 0.028247524899999994},     // row 30: one count only
        {"BINOM.DIST.RANGE(A2,\"0.3\",\"2\",\"3\")", 0.5003023725},  // row 41: numeric text
        {"NEGBINOM.DIST(7,8,0.7,TRUE)", 0.949987459946224},        // NEGBINOM.DIST row 2
        {"NEGBINOM.DIST(3,17,0.2,FALSE)", 6.50284892159999e-10},   // row 3
        {"NEGBINOM.DIST(10,2,0.3,TRUE)", 0.914974950051},          // row 43
        {"NEGBINOM.DIST(1000000,10,0.5,TRUE)", 1},                 // row 16: past a million terms
        {"NEGBINOM.DIST(A1,8,0.7,TRUE)", 0.19600323399999986},     // row 71: TRUE is 1
        {"NEGBINOM.DIST(7,8,0.7,6)", 0.949987459946224},           // row 56: any non-zero is cumulative
        {"NEGBINOMDIST(7,8,0.7)", 0.04326935110898399},            // row 55, the older name
    });
}

TEST(RecalcBinomial, InverseAndOutOfRangeArguments) {
    expect_all(binomial_book(), {
        {"BINOM.INV(10,0.7,0.8)", "8"},           // BINOM.INV row 2
        {"BINOM.INV(100000,0.7,0.8)", "70122"},   // row 13
        {"BINOM.INV(100000,0.1,0.5)", "10000"},   // row 14
        {"BINOM.INV(8,0.7,0.999999)", "8"},       // row 8
        {"CRITBINOM(10,0.5,0.25)", "4"},          // row 33, the older name
        {"BINOM.INV(A1,0.5,0.8)", "1"},           // row 43
        {"BINOM.INV(10,A1,0.8)", "error:#NUM!"},  // row 44: a certain success
        {"BINOM.INV(10,0,0.8)", "unsupported:BINOM.INV of a probability of 0 is not evaluated"},
        {"BINOM.INV(10,0.7,0)", "error:#NUM!"},   // row 3
        {"BINOM.INV(10,0.7,1)", "error:#NUM!"},   // row 4
        {"BINOM.INV(-10,0.7,0.8)", "error:#NUM!"},  // row 16
        {"BINOM.DIST(10,2,0.3,TRUE)", "error:#NUM!"},   // BINOM.DIST row 39
        {"BINOM.DIST(2,A5,0.3,TRUE)", "error:#NUM!"},   // row 43: no trials
        {"BINOM.DIST(2,10,-2,TRUE)", "error:#NUM!"},    // row 27
        {"BINOM.DIST.RANGE(10,0.3,5,3)", "error:#NUM!"},   // BINOM.DIST.RANGE row 19
        {"BINOM.DIST.RANGE(10,0.3,5,12)", "error:#NUM!"},  // row 20
        {"BINOM.DIST.RANGE(A3,3,0.8)", "error:#DIV/0!"},   // row 33
        {"NEGBINOM.DIST(5,0,0.5,TRUE)", "error:#NUM!"},    // NEGBINOM.DIST row 22
        {"NEGBINOM.DIST(2,10,0,TRUE)", "error:#NUM!"},     // row 32
        {"NEGBINOM.DIST(2,10,1,TRUE)", "error:#NUM!"},     // row 33
        {"NEGBINOM.DIST(7,8,0.7,A4)", "error:#VALUE!"},    // row 64
        {"BINOM.DIST(1E10,1E30,0.3,TRUE)",
         "unsupported:a binomial distribution of more than 2147483647 trials is not evaluated"},  // row 37 (#NUM!)
    });
}

}  // namespace
}  // namespace cellvet
