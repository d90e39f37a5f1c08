// Expected values are the application's: the examples of its function
// reference (marked "ref", given there to the cent or to fewer digits, so
// compared within 0.005 or 1e-6 of their size) and cached values of corpus
// workbooks (marked with the workbook and cell).
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;
using test::expect_near_all;

// A1:A6 the flows of the reference's IRR example; B1:B5 and C1:C5 the
// values and dates of its XNPV example; D1:D5 -0.1, 2, 0, 4, 5 and D6
// #N/A (formulas/test.xlsx FINANCIAL row 27); E1 TRUE; F1:F3 -1, 2, -2.
Workbook finance_book() {
    WorkbookBuilder b;
    const double flows[] = {-70000, 12000, 15000, 18000, 21000, 26000};
    const double values[] = {-10000, 2750, 4250, 3250, 2750}, dates[] = {39448, 39508, 39751, 39859, 39904};
    const double row27[] = {-0.1, 2, 0, 4, 5};
    for (int i = 0; i < 6; ++i) b.number("A" + std::to_string(i + 1), flows[i]);
    for (int i = 0; i < 5; ++i) {
        const std::string row = std::to_string(i + 1);
        b.number("B" + row, values[i]).number("C" + row, dates[i]).number("D" + row, row27[i]);
    }
    b.error("D6", "#N/A").value("E1", CellValue::make_bool(true));
    b.number("F1", -1).number("F2", 2).number("F3", -2);
    return b.build();
}

TEST(RecalcFinance, LoansAndAnnuities) {
    const double cent = 0.005;
    expect_near_all(finance_book(), {
        {"PMT(0.08/12,10,10000)", -1037.03, cent},        // ref
        {"PMT(0.06/12,18*12,0,50000)", -129.08, cent},    // ref
        {"PMT(0,10,1000)", -100, 1e-12},
        {"IPMT(0.1/12,1,3*12,8000)", -66.67, cent},       // ref
        {"IPMT(0.1,3,3,8000)", -292.45, cent},            // ref
        {"IPMT(0.1,1,3,8000,0,1)", 0, 1e-12},             // paid in advance: no interest yet
        {"PPMT(0.1/12,1,2*12,2000)", -75.62, cent},       // ref
        {"PPMT(0.08,10,10,200000)", -27598.05, cent},     // ref
        {"PV(0.08/12,12*20,500,,0)", -59777.15, cent},    // ref
        {"FV(0.06/12,10,-200,-500,1)", 2581.40, cent},    // ref
        {"FV(0.12/12,12,-1000)", 12682.50, cent},         // ref
        {"FV(0,12,-1000)", 12000, 1e-9},
        {"NPER(0.12/12,-100,-1000,10000,1)", 59.6738657, 1e-6},  // ref
        {"NPER(0.01,-100,-1000,10000)", 60.0821229, 1e-6},       // ref
        {"NPER(0.01,-100,1000)", 10.5886444, 1e-6},              // ref
        {"RATE(4*12,-200,8000)", 0.0077014725, 1e-9},            // ref: 0.77 %
        {"RATE(4*12,-200,8000)*12", 0.09241767, 1e-7},           // ref: 9.24 %
        {"SLN(30000,7500,10)", 2250, 1e-9},                      // ref
        {"DB(1000000,100000,6,1,7)", 186083.33, cent},           // ref
        {"DB(1000000,100000,6,2,7)", 259639.42, cent},           // ref
        {"DB(1000000,100000,6,7,7)", 15845.10, cent},            // ref: the months left after the life
        {"DDB(2400,300,10*365,1)", 1.32, cent},                  // ref
        {"DDB(2400,300,10*12,1,2)", 40.00, cent},                // ref
        {"DDB(2400,300,10,1,2)", 480.00, cent},                  // ref
        {"DDB(2400,300,10,2,1.5)", 306.00, cent},                // ref
        {"DDB(2400,300,10,10)", 22.12, cent},                    // ref
    });
    expect_all(finance_book(), {
        {"PMT(0.1,0,1000)", "error:#NUM!"},
        {"IPMT(0.1,4,3,8000)", "error:#NUM!"},     // no fourth payment of three
        {"NPER(0,0,1000)", "error:#DIV/0!"},
        {"NPER(0.1,-10,1000)", "error:#NUM!"},     // the interest outgrows the payment
        {"RATE(10,100,1000)", "error:#NUM!"},      // money only received: Newton's search runs out of steps
        {"SLN(1,0,0)", "error:#DIV/0!"},
        {"DB(1000,100,5,7)", "error:#NUM!"},       // past the life
        {"DDB(2400,300,10,11)", "error:#NUM!"},
        {"PMT(\"x\",10,1000)", "error:#VALUE!"},
    });
}

TEST(RecalcFinance, CashFlows) {
    expect_near_all(finance_book(), {
        {"NPV(0.1,-10000,3000,4200,6800)", 1188.44, 0.005},   // ref
        {"XNPV(0.09,B1:B5,C1:C5)", 2086.65, 0.005},           // ref
        {"IRR(A1:A5)", -0.021244848, 1e-8},                   // ref: -2.1 %
        {"IRR(A1:A6)", 0.086630948, 1e-8},                    // ref: 8.7 %
        {"IRR(A1:A3,-0.1)", -0.443506941, 1e-8},              // ref: -44.4 %
        {"IRR(D1:D5)", 19.105109618587242, 1e-8},             // formulas/test.xlsx FINANCIAL!W27
    });
    expect_all(finance_book(), {
        {"IRR(D1:D6)", "error:#VALUE!"},            // any error among the values; ... FINANCIAL!Z27
        {"IRR(D2:D5)", "error:#NUM!"},              // nothing paid out; ... FINANCIAL!AG27
        {"IRR(F1:F3)", "error:#NUM!"},              // no rate makes -1, 2, -2 worth nothing: no convergence
        {"NPV(-1,1,2)", "error:#DIV/0!"},
        {"NPV(0.1,D6)", "error:#N/A"},
        {"XNPV(0,B1:B5,C1:C5)", "error:#NUM!"},     // formulas/test.xlsx FINANCIAL!U56
        {"XNPV(E1,B1:B5,C1:C5)", "error:#VALUE!"},  // ... FINANCIAL!Z56
        {"XNPV(0.09,B1:B5,C1:C4)", "error:#NUM!"},
        {"XNPV(0.09,B1:B5,C5:C9)", "error:#VALUE!"},  // empty dates
        {"XIRR(B1:B5,C1:C5)", "unsupported:function XIRR is outside the recalc subset"},
    });
}

}  // namespace
}  // namespace cellvet
