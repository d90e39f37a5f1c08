// Expected values are the application's: the examples of its function
// reference where one exists (marked "ref"), else its rules worked by hand.
#include <gtest/gtest.h>

#include <string>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::describe;
using test::eval_formula;
using test::expect_all;

TEST(RecalcTextSearch, FindAndSearch) {
    expect_all(WorkbookBuilder().build(), {
        {"FIND(\"M\",\"Miriam McGovern\")", "1"},  // ref
        {"FIND(\"m\",\"Miriam McGovern\")", "6"},  // ref: letter case counts
        {"FIND(\"M\",\"Miriam McGovern\",3)", "8"},  // ref
        {"FIND(\"x\",\"abc\")", "error:#VALUE!"},
        {"FIND(\"a\",\"abc\",0)", "error:#VALUE!"},
        {"FIND(\"a\",\"abc\",4)", "error:#VALUE!"},
        {"FIND(\"\",\"abc\")", "1"},
        {"FIND(\"c\",\"\xC3\xA4\x62\x63\")", "3"},  // characters, not bytes
        {"FIND(\"?\",\"a?c\")", "2"},               // no wildcards
        {"FIND(1/0,\"a\")", "error:#DIV/0!"},
        {"SEARCH(\"e\",\"Statements\",6)", "7"},      // ref
        {"SEARCH(\"margin\",\"Profit Margin\")", "8"},  // ref: case ignored
        {"SEARCH(\"p?o\",\"Profit\")", "1"},
        {"SEARCH(\"f*t\",\"Profit\")", "4"},
        {"SEARCH(\"*c\",\"abc\")", "1"},
        {"SEARCH(\"b*z\",\"abc\")", "error:#VALUE!"},
        {"SEARCH(\"~*\",\"a*b\")", "2"},
        {"SEARCH(\"~?\",\"ab?\")", "3"},
        {"SEARCH(\"\xC3\x84\",\"x\xC3\xA4\")", "2"},  // Ä finds ä
        {"SEARCH(\"a*b*c\",\"xxabyyc\")", "3"},
    });
}

TEST(RecalcTextSearch, SubstituteReplaceRept) {
    expect_all(WorkbookBuilder().build(), {
        {"SUBSTITUTE(\"Sales Data\",\"Sales\",\"Cost\")", "text:Cost Data"},   // ref
        {"SUBSTITUTE(\"Quarter 1, 2008\",\"1\",\"2\",1)", "text:Quarter 2, 2008"},  // ref
        {"SUBSTITUTE(\"Quarter 1, 2011\",\"1\",\"2\",3)", "text:Quarter 1, 2012"},  // ref
        {"SUBSTITUTE(\"aaaa\",\"aa\",\"b\")", "text:bb"},  // occurrences do not overlap
        {"SUBSTITUTE(\"abc\",\"\",\"x\")", "text:abc"},
        {"SUBSTITUTE(\"abc\",\"b\",\"x\",5)", "text:abc"},
        {"SUBSTITUTE(\"aaa\",\"a\",\"b\",0)", "error:#VALUE!"},
        {"SUBSTITUTE(12321,2,\"\")", "text:131"},  // numbers are read as their text
        {"REPLACE(\"abcdefghijk\",6,5,\"*\")", "text:abcde*k"},  // ref
        {"REPLACE(\"2009\",3,2,\"10\")", "text:2010"},           // ref
        {"REPLACE(\"abc\",5,1,\"x\")", "text:abcx"},
        {"REPLACE(\"abc\",0,1,\"x\")", "error:#VALUE!"},
        {"REPLACE(\"abc\",1,-1,\"x\")", "error:#VALUE!"},
        {"REPT(\"*-\",3)", "text:*-*-*-"},  // ref
        {"REPT(\"a\",2.9)", "text:aa"},
        {"REPT(\"a\",0)", "text:"},
        {"REPT(\"a\",-1)", "error:#VALUE!"},
        {"REPT(\"ab\",20000)", "error:#VALUE!"},  // over 32,767 characters
        {"LEN(REPT(\"a\",32767))", "32767"},
        {"EXACT(\"word\",\"Word\")", "FALSE"},  // ref
        {"EXACT(\"w\",\"w\")", "TRUE"},
        {"EXACT(1,\"1\")", "TRUE"},
    });
}

TEST(RecalcTextSearch, TextBeforeAndAfter) {
    expect_all(WorkbookBuilder().build(), {
        {"TEXTBEFORE(\"Red riding hood's, red hood\",\"hood\")", "text:Red riding "},  // ref
        {"TEXTBEFORE(\"Red riding hood's, red hood\",\"hood\",2)", "text:Red riding hood's, red "},
        {"TEXTBEFORE(\"Red riding hood's, red hood\",\"HOOD\")", "error:#N/A"},
        {"TEXTBEFORE(\"Red riding hood's, red hood\",\"HOOD\",1,1)", "text:Red riding "},  // ref: case ignored
        {"TEXTAFTER(\"Red riding hood's, red hood\",\"hood\")", "text:'s, red hood"},  // ref
        {"TEXTAFTER(\"Red riding hood's, red hood\",\"red\",-1)", "text: hood"},
        {"TEXTBEFORE(\"a-b-c\",\"-\",-1)", "text:a-b"},
        {"TEXTAFTER(\"a-b-c\",\"-\")", "text:b-c"},
        {"TEXTAFTER(\"a-b-c\",\"-\",3)", "error:#N/A"},
        {"TEXTAFTER(\"a-b-c\",\"-\",0)", "error:#VALUE!"},
        {"TEXTAFTER(\"a-b\",\"-\",9)", "error:#VALUE!"},  // beyond the text's length
        {"TEXTBEFORE(\"abc\",\"x\",1,0,0,\"none\")", "text:none"},
        {"TEXTBEFORE(\"abc\",\"x\",1,0,1)", "text:abc"},  // the end counts as a delimiter
        {"TEXTAFTER(\"abc\",\"x\",1,0,1)", "text:"},
        {"TEXTAFTER(\"a-b\",\"-\",2,0,1)", "text:"},
        {"TEXTBEFORE(\"abc\",\"\")", "text:"},
        {"TEXTAFTER(\"abc\",\"\")", "text:abc"},
        {"TEXTBEFORE(\"abc\",\"\",-1)", "text:abc"},
    });
}

// A long text costs work units in proportion to its length, so a workbook
// of many searches through megabyte texts stops at the run's budget.
TEST(RecalcTextSearch, LongTextsAreChargedToTheBudget) {
    Workbook book = WorkbookBuilder()
                        .text("A1", std::string(1000000, 'a') + "b")
                        .formula("B1", "SEARCH(\"a*b\",A1)")
                        .formula("B2", "SEARCH(\"b\",A1)")
                        .build();
    book.sheets[0].cells.finish();
    EvalContext ample(book);
    EXPECT_EQ(describe(evaluate_cell(ample, 0, 2, 2)), "1000001");
    EvalContext small(book);
    small.budget = WorkBudget(50000);
    EXPECT_EQ(evaluate_cell(small, 0, 1, 2).kind, EvalValue::Kind::Unsupported);
}

}  // namespace
}  // namespace cellvet
