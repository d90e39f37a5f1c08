/*
 * Table-driven tests for tokenize and token_debug_text. Most cases tokenize a formula and compare
 * the space-joined debug rendering, or the error message, with an expected string. Further tests
 * check the space_before flag and refilling one FormulaTokens list across formulas. Others cover
 * correct rounding of numbers, escaping in debug text, token equality and very long or repetitive
 * inputs. The last test checks the byte cap, which the parser and shared-formula translation
 * report with the tokenizer's own message.
 */
#include "formula/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "formula/parser.h"
#include "formula/translate.h"

namespace cellvet {
namespace {

// Renders a tokenization as one line. A failure gives "error: " plus the message; success gives
// each token's debug text joined by single spaces. An empty or all-blank formula yields no tokens
// and so the empty string, which is what the last table rows expect.
std::string tokens_text(std::string_view formula) {
    auto tokens = tokenize(formula);
    if (!tokens) return "error: " + tokens.error();
    std::string out;
    for (const FormulaToken& t : *tokens) {
        if (!out.empty()) out += ' ';
        out += token_debug_text(t);
    }
    return out;
}

// Pairs an input formula with its expected rendering. The failure table reuses it with the second
// field holding the bare message, which its loop prefixes with "error: ".
struct Case {
    const char* formula;
    const char* tokens;
};

TEST(FormulaTokenizer, CutsTextIntoTokens) {
    // Quoted sheet names collapse doubled quotes. An exponent with no digits stays a separate
    // identifier after the number. Overflow gives inf and underflow 0.0. A leading '=' is kept as
    // an operator. Error literals are recognised only in upper case and only when whole, so
    // "#N/Ax" splits at the slash and "#ref!" is Unsupported. A bracket that a name or '!' follows
    // is a Book; otherwise it is a StructRef.
    const Case cases[] = {
        {"SUM(A1:B2)", R"(Ident("SUM") LParen Ident("A1") Colon Ident("B2") RParen)"},
        {"'My Sheet'!$A$1", R"(Ident("My Sheet") Bang Ident("$A$1"))"},
        {"'It''s'", R"(Ident("It's"))"},
        {"''", R"(Ident(""))"},
        {R"("say ""hi""")", R"(Str("say \"hi\""))"},
        {R"("")", R"(Str(""))"},
        {"1e3", "Num(1000.0)"},
        {"1e", R"(Num(1.0) Ident("e"))"},
        {"1e+", R"(Num(1.0) Ident("e") Op("+"))"},
        {"1E+5", "Num(100000.0)"},
        {"2.5e-3", "Num(0.0025)"},
        {".5", "Num(0.5)"},
        {"5.", "Num(5.0)"},
        {"1e20", "Num(1e20)"},
        {"1e400", "Num(inf)"},
        {"1e-400", "Num(0.0)"},
        {"0.1", "Num(0.1)"},
        {"a<>b a<=b a>=b", R"(Ident("a") Op("<>") Ident("b") Ident("a") Op("<=") Ident("b") Ident("a") Op(">=") Ident("b"))"},
        {"a=<b", R"(Ident("a") Op("=") Op("<") Ident("b"))"},
        {"a><b", R"(Ident("a") Op(">") Op("<") Ident("b"))"},
        {"-5", R"(Op("-") Num(5.0))"},
        {"1&2*3/4^5", R"(Num(1.0) Op("&") Num(2.0) Op("*") Num(3.0) Op("/") Num(4.0) Op("^") Num(5.0))"},
        {"=1", R"(Op("=") Num(1.0))"},
        {"#REF!+1", R"(Err("#REF!") Op("+") Num(1.0))"},
        {"#N/A", R"(Err("#N/A"))"},
        {"#DIV/0!", R"(Err("#DIV/0!"))"},
        {"#N/A/2", R"(Err("#N/A") Op("/") Num(2.0))"},
        {"#NAME? #NULL!,#NUM!,#VALUE!,#GETTING_DATA",
         R"(Err("#NAME?") Err("#NULL!") Comma Err("#NUM!") Comma Err("#VALUE!") Comma Err("#GETTING_DATA"))"},
        {"#SPILL!", R"(Unsupported("#SPILL!"))"},
        {"A1#", R"(Ident("A1") Unsupported("#"))"},
        {"#ref!", R"(Unsupported("#ref!"))"},
        {"#N/Ax", R"(Unsupported("#N") Op("/") Ident("Ax"))"},
        {"#REF!A1", R"(Unsupported("#REF!A1"))"},
        {"Sheet1!#REF!", R"(Ident("Sheet1") Bang Err("#REF!"))"},
        {"[1]Sheet1!A1", R"(Book("1") Ident("Sheet1") Bang Ident("A1"))"},
        {"[]A1", R"(Book("") Ident("A1"))"},
        {"[a b]x", R"(Book("a b") Ident("x"))"},
        {"{1,2;3,4}", "LBrace Num(1.0) Comma Num(2.0) Semi Num(3.0) Comma Num(4.0) RBrace"},
        {"{1,#N/A;#REF!}", R"(LBrace Num(1.0) Comma Err("#N/A") Semi Err("#REF!") RBrace)"},
        // Structured references: after a name, or a bracket no sheet name follows.
        {"Table1[[#This Row],[A]:[B]]+1", R"(StructRef("Table1[[#This Row],[A]:[B]]") Op("+") Num(1.0))"},
        {"[@Col]*[Price '[USD']]", R"(StructRef("[@Col]") Op("*") StructRef("[Price '[USD']]"))"},
        {"SUM([Col1]:[Col2])", R"(Ident("SUM") LParen StructRef("[Col1]") Colon StructRef("[Col2]") RParen)"},
        {"[0]!Name", R"(Book("0") Bang Ident("Name"))"},
        {"[Book 1.xlsx]'Q 1'!A1", R"(Book("Book 1.xlsx") Ident("Q 1") Bang Ident("A1"))"},
        {"10%", "Num(10.0) Percent"},
        {"_xlfn.CONCAT(R1C1,TRUE,\\x,a?b)",
         R"(Ident("_xlfn.CONCAT") LParen Ident("R1C1") Comma Ident("TRUE") Comma Ident("\\x") Comma Ident("a?b") RParen)"},
        {"$A$1:$B2", R"(Ident("$A$1") Colon Ident("$B2"))"},
        // Unicode letters, numeric characters and white space.
        {"Ümlaut", R"(Ident("Ümlaut"))"},
        {"名前+1", R"(Ident("名前") Op("+") Num(1.0))"},
        {"x٣²", R"(Ident("x٣²"))"},
        {"a\u00A0+\u3000b\u2028", R"(Ident("a") Op("+") Ident("b"))"},
        {" \t\r\n1 ", "Num(1.0)"},
        {"", ""},
        {"  \u2003 ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_text(c.formula), c.tokens) << c.formula;
}

TEST(FormulaTokenizer, MarksTokensThatFollowWhiteSpace) {
    // The formula cuts into eight tokens: A1, Colon, B2, C1, T[x], LParen, D1, RParen. C1 follows
    // a space, T[x] follows a no-break space and "(" follows a space, so only the fourth to sixth
    // get a 1, giving "00011100".
    auto tokens = tokenize("A1:B2 C1\u00A0T[x] (D1)");
    ASSERT_TRUE(tokens);
    std::string marks;
    for (const FormulaToken& t : *tokens) marks += t.space_before ? '1' : '0';
    EXPECT_EQ(marks, "00011100");
}

// One list reused across formulas, as the parser does: texts that had to be
// rewritten live in the list's store, and each fill starts afresh.
TEST(FormulaTokenizer, ReusedListKeepsEachFormulasTexts) {
    // Joins each token's text with '|' so empty texts stay visible. The Bang after It's has no
    // text and shows as "||".
    auto texts = [](const FormulaTokens& tokens) {
        std::string out;
        for (const FormulaToken& t : tokens) out.append(t.text).append("|");
        return out;
    };
    FormulaTokens tokens;
    // Both the quoted sheet name and the strings hold doubled quotes, so every one of these texts
    // is rewritten rather than a slice of the input.
    ASSERT_TRUE(tokenize(R"('It''s'!A1&"a""b"&"""")", tokens));
    EXPECT_EQ(texts(tokens), R"(It's||A1|&|a"b|&|"|)");
    // The second fill must show only its own three tokens, with nothing left from the first
    // formula.
    ASSERT_TRUE(tokenize("\"\xff\"&'a''b\xfe'", tokens));
    EXPECT_EQ(texts(tokens), "\uFFFD|&|a'b\uFFFD|");
    // A failed fill leaves the list empty rather than holding a partial result.
    ASSERT_FALSE(tokenize("'unterminated", tokens));
    EXPECT_TRUE(tokens.empty());
    // Each long text ends in a doubled quote, so both 301-character texts are rewritten into the
    // list's store and are checked byte for byte.
    const std::string long_text = "\"" + std::string(300, 'q') + "\"\"\"&'" + std::string(300, 'r') + "'''";
    ASSERT_TRUE(tokenize(long_text, tokens));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text, std::string(300, 'q') + "\"");
    EXPECT_EQ(tokens[2].text, std::string(300, 'r') + "'");
    // Moving the list keeps its texts where they are.
    FormulaTokens moved = std::move(tokens);
    EXPECT_EQ(moved[2].text, std::string(300, 'r') + "'");
}

TEST(FormulaTokenizer, FailsWithOneMessage) {
    // Only the first problem in text order is reported: in the last case the '~' comes before the
    // unterminated string. A lone '.' between spaces is an unexpected character, while "1.2.3" and
    // "1.." are reported as bad numbers.
    const Case cases[] = {
        {"\"abc", "unterminated string in formula"},
        {"\"", "unterminated string in formula"},
        {"\"ab\"\"", "unterminated string in formula"},
        {"'Sheet", "unterminated quoted sheet name in formula"},
        {"'", "unterminated quoted sheet name in formula"},
        {"[1Sheet1", "unterminated [Book] reference in formula"},
        {"[", "unterminated [Book] reference in formula"},
        {"1.2.3", "bad number '1.2.3' in formula"},
        {"1..", "bad number '1..' in formula"},
        {"A1 ~ B1", "unexpected character '~' in formula"},
        {"1 . 2", "unexpected character '.' in formula"},
        {"1+€", "unexpected character '€' in formula"},
        {"٣", "unexpected character '٣' in formula"},
        {"a\xff", "unexpected character '\uFFFD' in formula"},
        {"1 ~ \"unterminated", "unexpected character '~' in formula"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_text(c.formula), std::string("error: ") + c.tokens) << c.formula;
}

TEST(FormulaTokenizer, NumbersAreCorrectlyRounded) {
    const std::pair<const char*, double> cases[] = {
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},  // halfway, rounds to even
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
    };
    for (auto [text, value] : cases) {
        auto tokens = tokenize(text);
        ASSERT_TRUE(tokens) << text;
        ASSERT_EQ(tokens->size(), 1u);
        EXPECT_EQ((*tokens)[0].num, value) << text;
    }
    // A 401-digit integer is not an error; it overflows to infinity.
    auto huge = tokenize("1" + std::string(400, '0'));
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf((*huge)[0].num));
    // A value far below the smallest double underflows to exactly zero rather than failing.
    auto tiny = tokenize("0." + std::string(400, '0') + "1");
    ASSERT_TRUE(tiny);
    EXPECT_EQ((*tiny)[0].num, 0.0);
}

TEST(FormulaTokenizer, DebugTextEscapesPayloads) {
    // Builds a Str token directly, so the escaping is tested apart from the tokenizer.
    auto str = [](std::string_view text) {
        FormulaToken t;
        t.kind = FormulaToken::Kind::Str;
        t.text = text;
        return t;
    };
    EXPECT_EQ(token_debug_text(str("a\"b\\c")), R"(Str("a\"b\\c"))");
    EXPECT_EQ(token_debug_text(str("\n\r\t")), R"(Str("\n\r\t"))");
    EXPECT_EQ(token_debug_text(str(std::string_view("\x01\x7f\0", 3))), R"(Str("\u{1}\u{7f}\u{0}"))");
    // U+0085 is a control character and is escaped even though it is not ASCII, while é and the
    // single quote pass through unchanged.
    EXPECT_EQ(token_debug_text(str("\u0085é'")), R"(Str("\u{85}é'"))");

    // No kind is set, so this relies on a default-constructed token being a Num.
    FormulaToken num;
    num.num = 1.5e-5;
    EXPECT_EQ(token_debug_text(num), "Num(1.5e-5)");
    num.num = 1e16;
    EXPECT_EQ(token_debug_text(num), "Num(1e16)");
    num.num = 123.25;
    EXPECT_EQ(token_debug_text(num), "Num(123.25)");

    FormulaToken paren;
    paren.kind = FormulaToken::Kind::RParen;
    // The pointer overload wraps the token's rendering in Some(...) and prints None for a null
    // pointer.
    EXPECT_EQ(token_debug_text(&paren), "Some(RParen)");
    EXPECT_EQ(token_debug_text(nullptr), "None");
}

TEST(FormulaTokenizer, TokensCompareByKindAndPayload) {
    // "1" and "1.0" give equal Num values, so a and b match. "A1" and "a1" differ, so identifier
    // text is compared with case intact.
    auto a = tokenize("1 A1 \"x\"");
    auto b = tokenize("1.0 A1 \"x\"");
    auto c = tokenize("1 a1 \"x\"");
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(std::ranges::equal(*a, *b));
    EXPECT_FALSE(std::ranges::equal(*a, *c));
    FormulaToken ident_x, str_x;
    ident_x.kind = FormulaToken::Kind::Ident;
    str_x.kind = FormulaToken::Kind::Str;
    ident_x.text = str_x.text = "x";
    // The same text under different kinds still compares unequal.
    EXPECT_NE(ident_x, str_x);
}

TEST(FormulaTokenizer, HostileInputsEndCleanly) {
    // 100,000 nested parentheses are just 100,000 tokens; the tokenizer does no nesting work.
    EXPECT_EQ(tokenize(std::string(100000, '(')).value().size(), 100000u);
    EXPECT_EQ(tokenize("\"" + std::string(100000, 'x')).error(), "unterminated string in formula");
    // After the opening quote, the 50,000 remaining quotes form 25,000 doubled quotes and never a
    // closing one, so the string is unterminated. With 50,000 single quotes, the last one closes
    // the name after 24,999 doubled quotes, giving one token.
    EXPECT_EQ(tokenize(std::string(50001, '"')).error(), "unterminated string in formula");
    EXPECT_EQ(tokenize(std::string(50000, '\'')).value().size(), 1u);
    EXPECT_EQ(tokenize("[" + std::string(100000, '[')).error(), "unterminated [Book] reference in formula");
    EXPECT_EQ(tokenize(std::string(100000, '#')).value().size(), 1u);
}

// A long formula costs memory in proportion, so text past the cap is refused
// whole, by the parser and the shared-formula translation alike.
TEST(FormulaTokenizer, TextOverTheCapIsRefused) {
    // Exactly kMaxTokenizedBytes bytes: one digit then blanks. This still tokenizes, and the
    // single trailing '+' makes it one byte over.
    std::string at_cap = "1" + std::string(kMaxTokenizedBytes - 1, ' ');
    EXPECT_EQ(tokenize(at_cap).value().size(), 1u);
    const std::string over = at_cap + "+";
    const std::string message = "formula over the 1048576-byte parse cap";
    EXPECT_EQ(tokenize(over).error(), message);
    EXPECT_EQ(parse_formula(over).error(), message);
    EXPECT_EQ(translate_shared_formula(over, 1, 1, 2, 1).error(), message);
}

}  // namespace
}  // namespace cellvet
