// Expected values are the application's, as formulas/test.xlsx caches them
// (TEXT!R31:AF33 runs each function over a row of inputs; EXTRA!I2:K6
// extracts phone numbers) and ironcalc/wordle.xlsx Words!B2.
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

// The inputs of TEXT!C31:Q31: A1 0, A2 1.9, A3 10, A4 -1, A5 empty,
// A6 "ciao", A7 TRUE, A8 #N/A; B1 two phone-book lines.
Workbook regex_book() {
    return WorkbookBuilder()
        .number("A1", 0).number("A2", 1.9).number("A3", 10).number("A4", -1).text("A6", "ciao")
        .value("A7", CellValue::make_bool(true)).error("A8", "#N/A")
        .text("B1", "Sonia Rees    (378) 555-4195\nAngel Brown    (878) 555-8622")
        .build();
}

TEST(RecalcRegex, TestMatchesTextAndNumbersAsText) {
    expect_all(regex_book(), {
        {"REGEXTEST(A1,\"^\\d+$\")", "TRUE"},           // TEXT!R33
        {"REGEXTEST(A2,1.9)", "TRUE"},                  // S33: the pattern is text too
        {"REGEXTEST(A2,\"^\\d+$\",2)", "error:#VALUE!"}, // T33: case is 0 or 1
        {"REGEXTEST(A3,\"^\\d+$\",1.9)", "TRUE"},       // U33: truncated to 1
        {"REGEXTEST(A4,\"^\\d+$\")", "FALSE"},          // V33
        {"REGEXTEST(A5,\"^\\d+$\")", "FALSE"},          // W33: blank is ""
        {"REGEXTEST(A6,\"^ciaO$\",1)", "TRUE"},         // X33: letter case ignored
        {"REGEXTEST(A6,\"^ciaO$\")", "FALSE"},
        {"REGEXTEST(A7,\"^\\d+$\")", "FALSE"},          // Y33: TRUE is the text TRUE
        {"REGEXTEST(A8,\"^\\d+$\")", "error:#N/A"},     // AA33
        {"REGEXTEST(\"CRANE\",\"^[A-Z]{5}$\")", "TRUE"},  // wordle.xlsx Words!B2
        {"REGEXTEST(\"a\",\"(\")", "error:#VALUE!"},     // a pattern that does not compile
        // Backtracking without end is cut off, not waited for.
        {"REGEXTEST(REPT(\"a\",60)&\"b\",\"^(a+)+$\")",
         "unsupported:regular expression over the match engine's time limit"},
    });
}

TEST(RecalcRegex, ExtractFirstMatchOrGroup) {
    expect_all(regex_book(), {
        {"REGEXEXTRACT(A1,\"^\\d+$\")", "text:0"},                         // TEXT!R31
        {"REGEXEXTRACT(A2,\"^\\d+$\")", "error:#N/A"},                     // S31
        {"REGEXEXTRACT(A7,\"^\\d+$\")", "error:#N/A"},                     // Y31
        {"REGEXEXTRACT(B1,\"[0-9()]+ [0-9-]+\",0)", "text:(378) 555-4195"}, // EXTRA!I3
        {"REGEXEXTRACT(B1,\"([0-9()]+) [0-9-]+\",2)", "text:(378)"},       // I4: the one group
        {"REGEXEXTRACT(B1,\"[0-9()]+ [0-9-]+\",2)", "error:#VALUE!"},     // K3: no group to give
        {"REGEXEXTRACT(\"abc\",\"b\",1)", "text:b"},                       // one match: no array
        {"REGEXEXTRACT(B1,\"x\",3)", "error:#VALUE!"},
        // Several values make an array, which is not evaluated.
        {"REGEXEXTRACT(\"abc\",\"([ac]+)\",1)",
         "unsupported:REGEXEXTRACT of several matches (an array) is not evaluated"},  // EXTRA!K6
        {"REGEXEXTRACT(\"1a2b3c\",\"((\\d)[bc]+|(3c))\",2)",
         "unsupported:REGEXEXTRACT of several capture groups (an array) is not evaluated"},  // M3
    });
}

TEST(RecalcRegex, ReplaceEveryOrOneOccurrence) {
    expect_all(regex_book(), {
        {"REGEXREPLACE(A1,\"^\\d+$\",\"pi\")", "text:pi"},          // TEXT!R32
        {"REGEXREPLACE(A2,\"^\\d+$\",\"pi\")", "text:1.9"},         // S32
        {"REGEXREPLACE(A3,\"^\\d+$\",TRUE)", "text:TRUE"},          // U32
        {"REGEXREPLACE(A5,\"^\\d+$\",\"pi\")", "text:"},            // W32
        {"REGEXREPLACE(\"a1b22c333\",\"\\d+\",\"#\")", "text:a#b#c#"},  // function reference: 0 is every match
        {"REGEXREPLACE(\"a1b22c333\",\"\\d+\",\"#\",2)", "text:a1b#c333"},
        {"REGEXREPLACE(\"a1b22c333\",\"\\d+\",\"#\",-1)", "text:a1b22c#"},
        {"REGEXREPLACE(\"a1b22c333\",\"\\d+\",\"#\",4)", "text:a1b22c333"},
        {"REGEXREPLACE(\"Sonia Rees\",\"(\\w+) (\\w+)\",\"$2, $1\")", "text:Rees, Sonia"},
        {"REGEXREPLACE(A8,\"x\",\"y\")", "error:#N/A"},
        // The engines part ways over backslashes and $ before a name.
        {"REGEXREPLACE(\"a1\",\"\\d\",\"\\n\")",
         "unsupported:REGEXREPLACE with a backslash or a $ not before a group number is not evaluated"},
        {"REGEXREPLACE(\"a1\",\"(?<d>\\d)\",\"${d}\")",
         "unsupported:REGEXREPLACE with a backslash or a $ not before a group number is not evaluated"},
    });
}

}  // namespace
}  // namespace cellvet
