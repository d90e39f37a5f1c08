/*
 * Checks the formula parser by rendering each parsed tree to text with expr_text, or to "error: "
 * plus the parser's message, and comparing that with an expected string. Most tests are tables of
 * Case pairs run through parsed(). The cap tests build long inputs with the repeat helpers so each
 * 128-level limit is probed on both sides of its boundary. Other tests check A1 reference decoding
 * field by field, the pre-order list of call names, depth counts, and trees built by hand far
 * deeper than any parse allows.
 */
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expr_text.h"

namespace cellvet {
namespace {

using test::expr_text;

// Success and failure both come back as one string, so a single table can hold both. For example,
// "1+" gives "error: unexpected token None in formula".
std::string parsed(std::string_view formula) {
    auto tree = parse_formula(formula);
    if (!tree) return "error: " + tree.error();
    return expr_text(*tree);
}

// A formula and its expected rendering, both C string literals, so each table is a plain aggregate
// array.
struct Case {
    const char* formula;
    const char* expected;
};

// The expected trees show that '^' groups left ("2^3^2"), that unary minus binds tighter than '^'
// ("-2^2"), and that comparisons chain left. A leading '=' is dropped only as the very first
// character, so " = 1 " fails on the operator.
TEST(FormulaParser, PrecedenceAndAssociativity) {
    const Case cases[] = {
        {"1+2*3", "Add(1, Mul(2, 3))"},
        {"(1+2)*3", "Mul(Add(1, 2), 3)"},
        {"2^3^2", "Pow(Pow(2, 3), 2)"},
        {"-2^2", "Pow(Neg(2), 2)"},
        {"2^-1", "Pow(2, Neg(1))"},
        {"1-2-3", "Sub(Sub(1, 2), 3)"},
        {"8/4/2", "Div(Div(8, 4), 2)"},
        {"A1&B1=C1", "Eq(Concat(A1, B1), C1)"},
        {"1<2<3", "Lt(Lt(1, 2), 3)"},
        {"1+2&3*4", "Concat(Add(1, 2), Mul(3, 4))"},
        {"1<>2", "Ne(1, 2)"},
        {"1<=2", "Le(1, 2)"},
        {"1>2", "Gt(1, 2)"},
        {"1>=2", "Ge(1, 2)"},
        {"=1=2", "Eq(1, 2)"},
        {"-+5%", "Neg(Plus(Pct(5)))"},
        {"--A1%%", "Neg(Neg(Pct(Pct(A1))))"},
        {"50%*2", "Mul(Pct(50), 2)"},
        {"-A1:B2", "Neg(Range(A1:B2))"},
        {"A1:B2%", "Pct(Range(A1:B2))"},
        {"((1))", "1"},
        {" = 1 ", "error: unexpected token Some(Op(\"=\")) in formula"},
    };
    // Streaming c.formula names the failing input, since one test covers many cases.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// A reference past column XFD or row 1048576, or at row 0, falls back to a Name. TRUE and FALSE
// become literals with or without empty parentheses, but TRUE(1) stays a call. An array constant
// becomes Unsupported whatever it holds, even "{)(;!}".
TEST(FormulaParser, LeavesNamesAndCalls) {
    const Case cases[] = {
        {"1.5", "1.5"},
        {"\"a\"\"b\"", "\"a\"b\""},
        {"#DIV/0!", "#DIV/0!"},
        {"#SPILL!", "Unsupported(#SPILL!)"},
        {"$B$2", "$B$2"},
        {"b2", "B2"},
        {"B$2", "B$2"},
        {"$b2", "$B2"},
        {"XFD1048576", "XFD1048576"},
        {"XFE1", "Name(XFE1)"},
        {"A0", "Name(A0)"},
        {"A1048577", "Name(A1048577)"},
        {"MyName", "Name(MyName)"},
        {"R1C1", "Name(R1C1)"},
        {"true", "TRUE"},
        {"False", "FALSE"},
        {"TRUE()", "TRUE"},
        {"false()", "FALSE"},
        {"TRUE(1)", "TRUE(1)"},
        {"sum(a1)", "SUM(A1)"},
        {"_xlfn.concat(\"a\",B1)", "_XLFN.CONCAT(\"a\", B1)"},
        {"NOW()", "NOW()"},
        {"IF(A1>0,\"yes\",\"no\")", "IF(Gt(A1, 0), \"yes\", \"no\")"},
        {"Ümlaut(ä1)", "ÜMLAUT(Name(ä1))"},
        {"{1,2;3,4}+1", "Add(Unsupported(array constant), 1)"},
        {"SUM({1,{2}},3)", "SUM(Unsupported(array constant), 3)"},
        {"{)(;!}", "Unsupported(array constant)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// Range corners are reordered and their '$' markers dropped, so "B3:A1" and "A3:B1" give the same
// Range(A1:B3). A sheet prefix in front of a call is dropped ("Sheet1!SUM(A1)").
TEST(FormulaParser, RangesSheetsAndExternalBooks) {
    const Case cases[] = {
        {"B3:A1", "Range(A1:B3)"},
        {"A3:B1", "Range(A1:B3)"},
        {"$A$1:$B$2", "Range(A1:B2)"},
        {"Sheet1!A1:B2", "Range(Sheet1!A1:B2)"},
        {"A1:Sheet2!B2", "SheetRange(A1:Sheet2!B2:B2)"},
        {"Sheet1!(A1:B2)", "Range(Sheet1!A1:B2)"},
        {"'Jan 2024'!A1", "Jan 2024!A1"},
        {"Data!$B$3", "Data!$B$3"},
        {"Sheet1!Rate", "Name(Sheet1!Rate)"},
        {"Sheet1!SUM(A1)", "SUM(A1)"},
        {"Sheet1:Sheet3!A1", "SheetRange(Sheet1:Sheet3!A1:A1)"},
        {"Sheet1:Sheet3!(A1:B2)", "SheetRange(Sheet1:Sheet3!A1:B2)"},
        {"'Q 1':'Q 4'!$C$3", "SheetRange(Q 1:Q 4!C3:C3)"},
        {"[1]Sheet1!$A$1", "Ext([1]Sheet1!A1)"},
        {"[1]!A1", "Ext([1]A1)"},
        {"[1]Sheet1!(A1:B2)", "ExtRange([1]Sheet1!A1:B2)"},
        {"[1]Sheet1!B2:[2]Other!A1", "ExtRange([1]Sheet1!A1:B2)"},
        {"SUM(Sheet1!A1:A3,A5)", "SUM(Range(Sheet1!A1:A3), A5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// Only the message is listed here; the loop below adds the "error: " prefix. The empty cases
// include '=' followed by an ideographic space.
TEST(FormulaParser, FailsWithOneMessage) {
    const Case cases[] = {
        {"", "empty formula"},
        {"=", "empty formula"},
        {"=   ", "empty formula"},
        {"=\u3000", "empty formula"},
        {"1+", "unexpected token None in formula"},
        {"*2", "unexpected token Some(Op(\"*\")) in formula"},
        {"1+)", "unexpected token Some(RParen) in formula"},
        {"%", "unexpected token Some(Percent) in formula"},
        {"1)", "trailing tokens after formula: RParen"},
        {"1 2", "trailing tokens after formula: Num(2.0)"},
        {"\"a\" \"b\tc\"", "trailing tokens after formula: Str(\"b\\tc\")"},
        {"Sheet1:Sheet3!MyName", "expected a cell or range after Sheet1:Sheet3!"},
        {"[1]Sheet1:A1", "expected Bang, found Some(Colon)"},
        {"[1]Sheet1", "expected Bang, found None"},
        {"SUM(", "expected ',' or ')' in function call, found None"},
        {"SUM(1;2)", "expected ',' or ')' in function call, found Some(Semi)"},
        {"SUM(1 1e20)", "expected ',' or ')' in function call, found Some(Num(1e20))"},
        {"(1", "expected RParen, found None"},
        {"(1,2)", "expected RParen, found Some(Comma)"},
        {"{1,{2}", "unterminated array constant"},
        {"1+{", "unterminated array constant"},
        // Tokenizer messages pass through, ahead of any grammar error.
        {"(\"abc", "unterminated string in formula"},
        {"=1.2.3", "bad number '1.2.3' in formula"},
        {")) ~", "unexpected character '~' in formula"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), std::string("error: ") + c.expected) << c.formula;
}

// Joins n copies of piece; n of zero or less gives an empty string.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// For example, nested_parens(3) is "(((1)))" and nested_calls(2) is "SUM(SUM(1))".
std::string nested_parens(int n) { return repeat("(", n) + "1" + repeat(")", n); }
std::string nested_calls(int n) { return repeat("SUM(", n) + "1" + repeat(")", n); }
// chain(3) is "1+1+1", one "+1" for each operand after the first; chain(1) is just "1".
std::string chain(int operands) {
    std::string out = "1";
    return out + repeat("+1", operands - 1);
}

// Parentheses and calls count alike: 127 levels parse and 128 fail. This shows the cap counts
// primaries entered, not tree depth, because "((1))" collapses to a single leaf.
TEST(FormulaParser, NestingCapCountsPrimaries) {
    const std::string nesting = "error: formula nesting over the 128-level cap";
    EXPECT_EQ(parsed(nested_parens(127)), "1");
    EXPECT_EQ(parsed(nested_parens(128)), nesting);
    EXPECT_EQ(parsed(nested_parens(129)), nesting);
    EXPECT_TRUE(parse_formula(nested_calls(127)));
    EXPECT_EQ(parsed(nested_calls(128)), nesting);
    // After '!' the next primary is one level deeper.
    EXPECT_TRUE(parse_formula(repeat("(", 126) + "S!A1" + repeat(")", 126)));
    EXPECT_EQ(parsed(repeat("(", 127) + "S!A1" + repeat(")", 127)), nesting);
}

// Tree depth counts nodes on the longest path, leaf included. chain(128) is 127 left-nested Adds
// over a leaf, so 128 levels, which is allowed. 128 minus signs over 1 make 129 levels and fail.
// "2" followed by 128 "^2" pieces also makes 129 levels.
TEST(FormulaParser, DepthCapCountsTreeLevels) {
    const std::string depth = "error: formula depth over the 128-level cap";
    auto tree = parse_formula(chain(128));
    ASSERT_TRUE(tree);
    EXPECT_EQ(expr_depth(*tree), 128u);
    EXPECT_EQ(parsed(chain(129)), depth);
    EXPECT_EQ(parsed(chain(130)), depth);
    EXPECT_EQ(parsed("2" + repeat("^2", 128)), depth);
    EXPECT_EQ(parsed(repeat("-", 127) + "1").substr(0, 4), "Neg(");
    EXPECT_EQ(parsed(repeat("-", 128) + "1"), depth);
    EXPECT_EQ(parsed("1" + repeat("%", 127)).substr(0, 4), "Pct(");
    EXPECT_EQ(parsed("1" + repeat("%", 128)), depth);
    // Signs and percents share the depth budget: 64 Neg plus 64 Pct plus the leaf is 129.
    EXPECT_EQ(parsed(repeat("-", 64) + "1" + repeat("%", 64)), depth);
    // A call adds a level over its deepest argument; only the final check sees it.
    EXPECT_TRUE(parse_formula("SUM(" + chain(127) + ")"));
    EXPECT_EQ(parsed("SUM(" + chain(128) + ")"), depth);
    // Signs wrap the right operand of '+', so the sum is one level deeper.
    EXPECT_TRUE(parse_formula("1+" + repeat("-", 126) + "1"));
    EXPECT_EQ(parsed("1+" + repeat("-", 127) + "1"), depth);
}

// Each input of 100,000 or more characters is expected to stop with a single message. The SUM( run
// trips the nesting cap before its missing closers are noticed. The run of '{' reports an
// unterminated array constant, not the nesting cap.
TEST(FormulaParser, HostileInputsFailFast) {
    EXPECT_EQ(parsed(nested_parens(100000)), "error: formula nesting over the 128-level cap");
    EXPECT_EQ(parsed(repeat("(", 1 << 20)), "error: formula nesting over the 128-level cap");
    EXPECT_EQ(parsed(repeat("-", 100000) + "1"), "error: formula depth over the 128-level cap");
    EXPECT_EQ(parsed("1" + repeat("%", 100000)), "error: formula depth over the 128-level cap");
    EXPECT_EQ(parsed(repeat("SUM(", 100000)), "error: formula nesting over the 128-level cap");
    EXPECT_EQ(parsed("{" + repeat("{", 100000)), "error: unterminated array constant");
    EXPECT_EQ(parsed(repeat("1+", 100000) + "1"), "error: formula depth over the 128-level cap");
    EXPECT_EQ(parsed("'abc"), "error: unterminated quoted sheet name in formula");
    EXPECT_EQ(parsed("[1]abc"), "error: expected Bang, found None");
    EXPECT_EQ(parsed("[abc"), "error: unterminated [Book] reference in formula");
    // An 8,192-character formula of many arguments parses.
    std::string wide = "SUM(" + repeat("A1,", 2728) + "AB1)";
    ASSERT_EQ(wide.size(), 8192u);
    auto tree = parse_formula(wide);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->get<Expr::Call>()->args.size(), 2729u);
}

// Columns are 1-based letter numbers, so AB is 28 and XFD is 16384. A leading zero in the row is
// accepted ("A01"). Surrounding spaces, doubled '$', trailing characters and out-of-bounds cells
// are all rejected.
TEST(FormulaParser, ParsesA1References) {
    struct RefCase {
        const char* text;
        // An empty ref means parse_a1_ref must reject the text.
        std::optional<A1Ref> ref;
    };
    const RefCase cases[] = {
        {"$A$1", A1Ref{1, 1, true, true}},
        {"b7", A1Ref{2, 7, false, false}},
        {"A$1", A1Ref{1, 1, false, true}},
        {"$AB12", A1Ref{28, 12, true, false}},
        {"XFD1048576", A1Ref{16384, 1048576, false, false}},
        {"A01", A1Ref{1, 1, false, false}},
        {"A0", std::nullopt},
        {"XFE1", std::nullopt},
        {"AAAA1", std::nullopt},
        {"A1048577", std::nullopt},
        {"A99999999999", std::nullopt},
        {"A1B", std::nullopt},
        {"A-1", std::nullopt},
        {"1A", std::nullopt},
        {"A", std::nullopt},
        {"$", std::nullopt},
        {"", std::nullopt},
        {"$$A1", std::nullopt},
        {"A$$1", std::nullopt},
        {" A1", std::nullopt},
        {"A1 ", std::nullopt},
    };
    for (const RefCase& c : cases) {
        auto ref = parse_a1_ref(c.text);
        // ASSERT rather than EXPECT, so a mismatch ends the test before c.ref is dereferenced
        // while empty.
        ASSERT_EQ(ref.has_value(), c.ref.has_value()) << c.text;
        if (!ref) continue;
        EXPECT_EQ(ref->col, c.ref->col) << c.text;
        EXPECT_EQ(ref->row, c.ref->row) << c.text;
        EXPECT_EQ(ref->col_abs, c.ref->col_abs) << c.text;
        EXPECT_EQ(ref->row_abs, c.ref->row_abs) << c.text;
    }
}

// Names come out upper-cased in pre-order: the outer IF first, then each argument's calls from
// left to right. TRUE() adds nothing because it parses as a literal.
TEST(FormulaParser, CallNamesInPreOrder) {
    auto tree = parse_formula("IF(now()>0,SUM(RAND(),-OFFSET(A1,0,0)%),INDIRECT(\"x\"))+TODAY()");
    ASSERT_TRUE(tree);
    EXPECT_EQ(call_names(*tree),
              (std::vector<std::string>{"IF", "NOW", "SUM", "RAND", "OFFSET", "INDIRECT", "TODAY"}));
    EXPECT_TRUE(call_names(*parse_formula("TRUE()+1")).empty());
}

// "SUM(1,2+3*4)" is SUM over Add over Mul over a leaf, so 4. A range is a single node, so 1.
TEST(FormulaParser, ExprDepthCountsNodesOnLongestPath) {
    EXPECT_EQ(expr_depth(*parse_formula("1")), 1u);
    EXPECT_EQ(expr_depth(*parse_formula("SUM(1,2+3*4)")), 4u);
    EXPECT_EQ(expr_depth(*parse_formula("-A1%")), 3u);
    EXPECT_EQ(expr_depth(*parse_formula("A1:B2")), 1u);
}

// Trees built by hand can be far deeper than any parsed one; walking and
// releasing them must not use the call stack.
TEST(FormulaParser, VeryDeepTreesAreWalkedAndReleasedIteratively) {
    // This is well past what any parse allows, because the depth cap stops parsed trees at 128
    // levels.
    const size_t levels = 300'000;
    ExprArena arena;
    ExprId chain = add_node(arena, Expr::Number{1});
    // Each add_unary wraps the previous root, so the result has levels wrappers over one leaf.
    for (size_t i = 0; i < levels; ++i) chain = add_unary(arena, false, chain);
    EXPECT_EQ(expr_depth(Expr(arena, chain)), levels + 1);
    ExprId calls = add_node(arena, Expr::Number{1});
    // Each call's single argument is the previous root; std::span reads calls before the
    // assignment replaces it.
    for (size_t i = 0; i < levels; ++i) calls = add_call(arena, "F", std::span(&calls, 1));
    // One name for each call node; the Number leaf adds none.
    EXPECT_EQ(call_names(Expr(arena, calls)).size(), levels);
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

// Forms the spreadsheet application writes beyond plain cells and ranges.
TEST(FormulaParser, WholeColumnsAndRows) {
    // Row ranges are reordered ("$3:$1" becomes Rows(1:3)). A whole column on a sheet span or an
    // external book widens to rows 1 through 1048576. "A:B" before '!' is read as a sheet span.
    // XFE is past the last column, so it falls back to names joined by the range operator.
    const Case cases[] = {
        {"A:A", "Cols(A:A)"},
        {"VLOOKUP(A4,$D:$E,2,0)", "VLOOKUP(A4, Cols(D:E), 2, 0)"},
        {"SUM(8:9)", "SUM(Rows(8:9))"},
        {"$3:$1", "Rows(1:3)"},
        {"Sheet2!B:B", "Cols(Sheet2!B:B)"},
        {"'My Sheet'!1:1", "Rows(My Sheet!1:1)"},
        {"Jan:Mar!A:A", "SheetRange(Jan:Mar!A1:A1048576)"},
        {"[1]Codelist!$A:$A", "ExtRange([1]Codelist!A1:A1048576)"},
        {"A:B!C1", "SheetRange(A:B!C1:C1)"},
        {"XFD:XFD", "Cols(XFD:XFD)"},
        {"XFE:XFE", "RangeOp(Name(XFE), Name(XFE))"},
        {"0:1", "error: range operator ':' needs two cell references"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// A space between references intersects them, and a comma inside extra parentheses unites them. A
// ':' with a computed operand becomes RangeOp, and "A1:B2:C3" groups left. Spaces beside operators
// or commas are ignored. A trailing '#' becomes an ANCHORARRAY call.
TEST(FormulaParser, ReferenceOperators) {
    const Case cases[] = {
        {"SUM((C2:D3 D3:E4))", "SUM(Isect(Range(C2:D3), Range(D3:E4)))"},
        {"SUM((A1:B2,C3))", "SUM(Union(Range(A1:B2), C3))"},
        {"OFFSET(A1,1,1):OFFSET(A1,2,2)", "RangeOp(OFFSET(A1, 1, 1), OFFSET(A1, 2, 2))"},
        {"SUM(A1:INDEX(B:B,3))", "SUM(RangeOp(A1, INDEX(Cols(B:B), 3)))"},
        {"A1:B2:C3", "RangeOp(Range(A1:B2), C3)"},
        {"'Human Resources'!B9:'Human Resources'!M9", "Range(Human Resources!B9:M9)"},
        {"Sheet1:Sheet3!A1:B2", "SheetRange(Sheet1:Sheet3!A1:B2)"},
        {"[1]Sheet1!$A$1:$B$2", "ExtRange([1]Sheet1!A1:B2)"},
        {"A1 + B1", "Add(A1, B1)"},
        {"SUM( A1 , B1 )", "SUM(A1, B1)"},
        {"1 2", "error: trailing tokens after formula: Num(2.0)"},
        {"(1,2)", "error: expected RParen, found Some(Comma)"},
        {"(A1,2)", "error: union operator ',' needs two references"},
        {"1 A1", "error: trailing tokens after formula: Ident(\"A1\")"},
        {"A1#", "_XLFN.ANCHORARRAY(A1)"},
        {"SUM(A1# )", "SUM(_XLFN.ANCHORARRAY(A1))"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// An empty argument renders as Missing, and _xlpm./_xleta. names render as Local. A call applied
// to a call's result renders with no name in front, e.g. "(_XLFN.LAMBDA(1))". A sheet-qualified
// #REF! collapses to the bare error.
TEST(FormulaParser, EmptyArgumentsParametersAndExternalNames) {
    const Case cases[] = {
        {"IF(A1,,\"x\")", "IF(A1, Missing, \"x\")"},
        {"IF(A1,1,)", "IF(A1, 1, Missing)"},
        {"F(,)", "F(Missing, Missing)"},
        {"_xlfn.LET(_xlpm.x,1,_xlpm.x+1)", "_XLFN.LET(Local(_xlpm.x), 1, Add(Local(_xlpm.x), 1))"},
        {"_xlfn.MAP(A1:A3,_xleta.SUM)", "_XLFN.MAP(Range(A1:A3), Local(_xleta.SUM))"},
        {"_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)(2)", "(_XLFN.LAMBDA(Local(_xlpm.x), Add(Local(_xlpm.x), 1)), 2)"},
        {"_xlfn.LAMBDA(1)()", "(_XLFN.LAMBDA(1))"},
        {"[0]!Rate*2", "Mul(ExtName([0]Rate), 2)"},
        {"[1]!AddIn(A1)", "[1]!ADDIN(A1)"},
        {"[1]Sheet1!Total", "ExtName([1]Sheet1!Total)"},
        {"'[1]Sheet name'!B8", "Ext([1]Sheet name!B8)"},
        {"'C:\\dir\\[Book.xlsx]Sheet'!A1", "Ext([C:\\dir\\Book.xlsx]Sheet!A1)"},
        {"[1]Sheet1!#REF!", "#REF!"},
        {"Sheet1!Rate", "Name(Sheet1!Rate)"},
        {"SUM({1,#N/A;2,3})", "SUM(Unsupported(array constant))"},
        {"{1,{2}", "error: unterminated array constant"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// Item flags are combined, so Headers plus Data gives 3. An apostrophe takes the next character
// literally, whether '[', ']', '#' or another apostrophe.
TEST(FormulaParser, StructuredReferences) {
    // Items: Data 1, Headers 2, Totals 4, This Row 8, All 16.
    const Case cases[] = {
        {"Table1[Col]", "Struct(Table1|0|Col)"},
        {"[@Col]*2", "Mul(Struct(|8|Col), 2)"},
        {"[@[Col A]]", "Struct(|8|Col A)"},
        {"SUM([Col])", "SUM(Struct(|0|Col))"},
        {"Table1[[#This Row],[A]:[B]]", "Struct(Table1|8|A:B)"},
        {"Table1[#All]", "Struct(Table1|16|)"},
        {"Table1[[#Headers],[#Data],[Amount]]", "Struct(Table1|3|Amount)"},
        {"SUM(Table1[#Totals])", "SUM(Struct(Table1|4|))"},
        {"Table1[]", "Struct(Table1|0|)"},
        {"T[[Price '[USD']]]", "Struct(T|0|Price [USD])"},
        {"T[It''s '#1]", "Struct(T|0|It's #1)"},
        {"T[[#This Row],[a'#b]:[c'[d']]]", "Struct(T|8|a#b:c[d])"},  // both columns unescaped
        {"[Col1]:[Col2]", "RangeOp(Struct(|0|Col1), Struct(|0|Col2))"},
        {"Table1[#Bogus]", "error: malformed structured reference 'Table1[#Bogus]'"},
        {"Table1[[A]", "error: unterminated [Book] reference in formula"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.formula), c.expected) << c.formula;
}

// The new forms hit the same caps. 200 unclosed "(A1 " groups trip nesting, and rfind at position
// 0 checks only the message prefix. 201 A1s joined by spaces or by ':' chain left past 128 levels.
TEST(FormulaParser, CapsHoldForNewForms) {
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "(A1 ";
    EXPECT_EQ(parsed(nested).rfind("error: formula nesting over the 128-level cap", 0), 0u);
    std::string chain = "A1";
    for (int i = 0; i < 200; ++i) chain += " A1";
    EXPECT_EQ(parsed(chain), "error: formula depth over the 128-level cap");
    std::string ranges = "A1";
    for (int i = 0; i < 200; ++i) ranges += ":A1";
    EXPECT_EQ(parsed(ranges), "error: formula depth over the 128-level cap");
}

}  // namespace
}  // namespace cellvet
