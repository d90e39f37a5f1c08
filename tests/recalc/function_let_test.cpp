// LET's scoping: names bound in order, shadowing defined names and outer
// LETs, seen by their own formula text only. Expected values follow the
// application's rules; the file format writes LET's names as _xlpm.x, and
// formulas typed as LET(x, ...) bind the same names.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

// A1:A3 1, 2, 3; B1 =x*2 reading the defined name x, which is 100; Vals
// the defined name of A1:A3.
Workbook let_book() {
    return WorkbookBuilder()
        .number("A1", 1).number("A2", 2).number("A3", 3)
        .formula("B1", "x*2")
        .name("x", "100")
        .name("Vals", "Sheet1!$A$1:$A$3")
        .build();
}

TEST(RecalcLet, BindsNamesInOrder) {
    expect_all(let_book(), {
        {"LET(y,2,y*3)", "6"},
        {"_xlfn.LET(_xlpm.y,2,_xlpm.y*3)", "6"},              // as the file format writes it
        {"LET(a,2,b,a+1,a*b)", "6"},                          // a later value sees the earlier names
        {"LET(a,1/0,IFERROR(a,5))", "5"},                     // an error is a value like any other
        {"LET(a,\"x\",b,TRUE,a&b)", "text:xTRUE"},
        {"LET(a,1)", "error:#VALUE!"},                        // no calculation
        {"LET(a,1,b,2)", "error:#VALUE!"},
        {"LET(1,2,3)", "unsupported:LET argument 1 is not a name"},
        {"LET(a,SEQUENCE(3),SUM(a))", "unsupported:function SEQUENCE is outside the recalc subset"},
    });
}

TEST(RecalcLet, ShadowsAndScopes) {
    expect_all(let_book(), {
        {"x+1", "101"},
        {"LET(x,1,x+1)", "2"},                          // a LET name shadows the defined name
        {"LET(x,1,x)+x", "101"},                        // and only inside the LET
        {"LET(a,1,LET(a,10,a)+a)", "11"},               // a nested LET shadows the outer one
        {"LET(a,1,LET(b,a+1,b*10))", "20"},             // and sees its names
        {"LET(x,1,B1)", "200"},                         // B1's x is the defined name: LET names stay in their formula
        {"LET(a,b+1,b,2,a)", "error:#NAME?"},           // b is used before it is bound: no such name
        {"LET(_xlpm.a,_xlpm.b+1,_xlpm.b,2,_xlpm.a)",
         "unsupported:unsupported construct: LET/LAMBDA parameter _xlpm.b"},
    });
}

TEST(RecalcLet, NamesStandingForReferences) {
    expect_all(let_book(), {
        {"LET(r,A1:A3,SUM(r))", "6"},                   // the range, not one of its cells
        {"LET(r,Vals,SUM(r)+COUNT(r))", "9"},
        {"LET(r,A1:A3,COUNTIF(r,\">1\"))", "2"},
        {"LET(r,A1:A3,INDEX(r,2))", "2"},
        {"LET(r,A1:A3,MEDIAN(r))", "2"},
        {"LET(r,A1:A3,s,r,ROWS(s))", "3"},
        {"LET(c,A3,c*2)", "6"},
        {"LET(r,A1:A3,x,10,SUM(r,x))", "16"},
    });
}

}  // namespace
}  // namespace cellvet
