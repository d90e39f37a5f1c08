// Expected values are the application's: the examples of its function
// reference where one exists (marked "ref"), else its rules worked by hand.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

TEST(RecalcTextCodes, CharactersAndCodes) {
    expect_all(WorkbookBuilder().build(), {
        {"CHAR(65)", "text:A"},                      // ref
        {"CHAR(33)", "text:!"},                      // ref
        {"CHAR(128)", "text:\xE2\x82\xAC"},          // the code page's euro sign
        {"CHAR(233)", "text:\xC3\xA9"},
        {"CHAR(0)", "error:#VALUE!"},
        {"CHAR(256)", "error:#VALUE!"},
        {"CODE(\"A\")", "65"},                       // ref
        {"CODE(\"!\")", "33"},                       // ref
        {"CODE(\"\xE2\x82\xAC\")", "128"},
        {"CODE(\"\xE2\x9C\x93\")", "63"},            // outside the code page: "?"
        {"CODE(\"\")", "error:#VALUE!"},
        {"CODE(1)", "49"},
        {"UNICHAR(66)", "text:B"},                   // ref
        {"UNICHAR(32)", "text: "},                   // ref
        {"UNICHAR(0)", "error:#VALUE!"},             // ref
        {"UNICHAR(55296)", "error:#N/A"},            // a lone surrogate
        {"UNICHAR(1114112)", "error:#VALUE!"},
        {"UNICODE(\"B\")", "66"},                    // ref
        {"UNICODE(\"\xE2\x82\xAC\")", "8364"},
        {"UNICODE(\"\")", "error:#VALUE!"},
        {"CLEAN(CHAR(9)&\"Monthly report\"&CHAR(10))", "text:Monthly report"},  // ref
        {"PROPER(\"this is a TITLE\")", "text:This Is A Title"},  // ref
        {"PROPER(\"2-way street\")", "text:2-Way Street"},        // ref
        {"PROPER(\"76BudGet\")", "text:76Budget"},                // ref
        {"PROPER(\"don't \xC3\xA9t\xC3\xA9\")", "text:Don'T \xC3\x89t\xC3\xA9"},
    });
}

// The application for the Mac uses Mac Roman (formulas/test.xlsx, saved by
// "Microsoft Macintosh Excel": CORE!B159 CHAR(128) is "Ä", TEXT!S7 CHAR(157)
// "ù"; fastexcel/formula_stress_test.xlsx Text!B20 CHAR(240) the Apple logo).
TEST(RecalcTextCodes, TheMacCodePage) {
    Workbook book = WorkbookBuilder().build();
    book.application = "Microsoft Macintosh Excel";
    expect_all(book, {
        {"CHAR(65)", "text:A"},
        {"CHAR(128)", "text:\xC3\x84"},
        {"CHAR(157)", "text:\xC3\xB9"},
        {"CHAR(240)", "text:\xEF\xA3\xBF"},
        {"CHAR(202)", "text:\xC2\xA0"},       // the no-break space
        {"CODE(\"\xEF\xA3\xBF\")", "240"},  // fastexcel/formula_stress_test.xlsx Text!B21
        {"CODE(\"\xC3\x84\")", "128"},
        {"CODE(\"\xC2\xA0\")", "202"},
        {"CODE(\"\xE2\x9C\x93\")", "63"},   // outside the code page: "?"
        {"UNICODE(CHAR(128))", "196"},            // formulas/test.xlsx CORE!E159
    });
}

TEST(RecalcTextCodes, NumbersAsText) {
    expect_all(WorkbookBuilder().build(), {
        {"FIXED(1234.567,1)", "text:1,234.6"},         // ref
        {"FIXED(1234.567,-1)", "text:1,230"},          // ref
        {"FIXED(-1234.567,-1,TRUE)", "text:-1230"},    // ref
        {"FIXED(44.332)", "text:44.33"},               // ref
        {"FIXED(0.125,2)", "text:0.13"},               // half away from zero in decimal
        {"FIXED(-0.001,2)", "text:0.00"},
        {"FIXED(1,128)", "error:#VALUE!"},
        {"DOLLAR(1234.567,2)", "text:$1,234.57"},      // ref
        {"DOLLAR(1234.567,-2)", "text:$1,200"},        // ref
        {"DOLLAR(-1234.567,-2)", "text:($1,200)"},     // ref
        {"DOLLAR(-0.123,4)", "text:($0.1230)"},        // ref
        {"DOLLAR(99.888)", "text:$99.89"},             // ref
        {"NUMBERVALUE(\"2.500,27\",\",\",\".\")", "2500.27"},  // ref
        {"NUMBERVALUE(\"3.5%\")", "0.035"},                     // ref
        {"NUMBERVALUE(\"9%%\")", "0.0009"},
        {"NUMBERVALUE(\"\")", "0"},
        {"NUMBERVALUE(\" 1 000 \")", "1000"},
        {"NUMBERVALUE(\"1,000.5\")", "1000.5"},
        {"NUMBERVALUE(\"1.2.3\")", "error:#VALUE!"},
        {"NUMBERVALUE(\"1.000,5\")", "error:#VALUE!"},  // a group separator after the decimal one
        {"NUMBERVALUE(\"1,5\",\",\",\",\")", "error:#VALUE!"},
        {"NUMBERVALUE(\"abc\")", "error:#VALUE!"},
        // Parentheses make it negative, percent signs may follow them, and a
        // decimal comma given alone leaves no group separator
        // (formulas/test.xlsx TEXT!R27, U27, V27, W28).
        {"NUMBERVALUE(\"(2.500,27)\",\",\",\".\")", "-2500.27"},
        {"NUMBERVALUE(\"(2,500.27%)%\",\".\",\",.,\")", "-0.250027"},
        {"NUMBERVALUE(\"(,25,,0,0.27E + 6%)%\",\".\",\",.,\")", "-250027"},
        {"NUMBERVALUE(\"(2500,27E+6%)%\",\",\")", "-250027"},
        {"NUMBERVALUE(\"(12\")", "error:#VALUE!"},
        {"NUMBERVALUE(\"(-2500.27E+2%)%\",\".\",\",.,\")", "error:#VALUE!"},  // TEXT!R28
    });
}

// A1:A3 = "a", empty, "c"; A5:A6 the delimiters "-" and "+"; B1 = 1, B2 = #N/A.
TEST(RecalcTextCodes, TextJoinReadsRanges) {
    Workbook book = WorkbookBuilder()
                        .text("A1", "a").text("A3", "c").text("A5", "-").text("A6", "+")
                        .number("B1", 1).error("B2", "#N/A").formula("C1", "\"\"")
                        .build();
    expect_all(book, {
        {"TEXTJOIN(\", \",TRUE,\"a\",\"\",\"b\")", "text:a, b"},
        {"TEXTJOIN(\", \",FALSE,\"a\",\"\",\"b\")", "text:a, , b"},
        {"TEXTJOIN(\",\",TRUE,A1:A3)", "text:a,c"},
        {"TEXTJOIN(\",\",FALSE,A1:A3)", "text:a,,c"},           // empty cells too
        {"TEXTJOIN(\",\",TRUE,A1:A3,C1,B1)", "text:a,c,1"},     // "" from a formula is empty
        {"TEXTJOIN(A5:A6,TRUE,\"x\",\"y\",\"z\",\"w\")", "text:x-y+z-w"},  // delimiters in turn
        {"TEXTJOIN(\",\",TRUE,B1:B2)", "error:#N/A"},
        {"TEXTJOIN(\",\",TRUE,REPT(\"a\",20000),REPT(\"b\",20000))", "error:#VALUE!"},
    });
}

}  // namespace
}  // namespace cellvet
