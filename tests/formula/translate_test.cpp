/*
 * Tests shared-formula translation, name-formula translation and pattern keys.
 * translate_shared_formula and SharedFormulaTranslator shift the relative rows and columns of a
 * master formula by the offset from the master cell to a member cell, then write the tokens back
 * as text. translate_name_formula measures from A1 and wraps single cells around the grid.
 * pattern_key renders a parsed tree into an R1C1-style key relative to its cell, so copies of one
 * formula share a key.
 */
#include "formula/pattern_key.h"
#include "formula/translate.h"

#include <gtest/gtest.h>

#include "formula/parser.h"

namespace cellvet {
namespace {

// master_row and master_col give the master's cell, and row and col the cell being translated to,
// all counted from 1.
struct TranslateCase {
    const char* master;
    uint32_t master_row, master_col, row, col;
    const char* expected;  // the text, or "error: ..."
};

// Turns either outcome into one string so a single expected text covers both success and failure.
std::string translated(const TranslateCase& c) {
    auto text = translate_shared_formula(c.master, c.master_row, c.master_col, c.row, c.col);
    return text ? *text : "error: " + text.error();
}

TEST(SharedFormulaTranslation, MovesRelativePartsOnly) {
    // Example from (1,1) to (3,2), an offset of two rows and one column. A1 becomes B3, and $B$1
    // stays. C$1 moves only its column to D$1, and $D1 moves only its row to $D3. LOG10, FY2020
    // and Q1:Q4 are left alone as function and sheet names. Cell references are written upper
    // case, but the case of function names is kept.
    const TranslateCase cases[] = {
        {"A1+$B$1+C$1+$D1", 1, 1, 3, 2, "B3+$B$1+D$1+$D3"},
        {"SUM(A1:A3)", 1, 1, 2, 1, "SUM(A2:A4)"},
        {"=SUM(A1:A3)", 1, 1, 2, 1, "SUM(A2:A4)"},
        {"B2*2", 2, 2, 1, 1, "A1*2"},
        {"LOG10(A1)", 1, 1, 2, 1, "LOG10(A2)"},
        {"FY2020!A1", 1, 1, 2, 1, "FY2020!A2"},
        {"Q1:Q4!A1", 1, 1, 2, 1, "Q1:Q4!A2"},
        {"A1:B2", 1, 1, 2, 2, "B2:C3"},
        {"[1]Sheet1!A1", 1, 1, 2, 1, "[1]Sheet1!A2"},
        {"$XFD1", 1, 1, 1, 2, "$XFD1"},
        {"XFD$1", 5, 5, 1, 5, "XFD$1"},
        {"a1+sum(b1)", 1, 1, 2, 1, "A2+sum(B2)"},
        {"A1", 7, 3, 7, 3, "A1"},
    };
    for (const TranslateCase& c : cases) EXPECT_EQ(translated(c), c.expected) << c.master;
}

TEST(SharedFormulaTranslation, OneTranslatorServesEveryMember) {
    // The master is tokenized once; each member, whatever came before it
    // (including a member moved out of the grid), gets its own text.
    for (const char* master : {"A2+$B$1*SUM(C1:C3)&\"A1\"", "A1+\"unterminated", "Sheet2!B2-1"}) {
        // Built once per master and asked for every row and column pair. Its results must match a
        // fresh one-shot translation, including the row 1048576 and column 16384 moves that leave
        // the grid.
        SharedFormulaTranslator translator(master, 2, 2);
        for (uint32_t row : {1u, 2u, 5u, 1048576u}) {
            for (uint32_t col : {1u, 2u, 16384u}) {
                auto once = translate_shared_formula(master, 2, 2, row, col);
                auto reused = translator.translate(row, col);
                ASSERT_EQ(once.ok(), reused.ok()) << master << " " << row << "," << col;
                EXPECT_EQ(once ? *once : once.error(), reused ? *reused : reused.error());
            }
        }
    }
    SharedFormulaTranslator translator("A2+$B$1", 2, 2);
    EXPECT_EQ(translator.translate(3, 3).value(), "B3+$B$1");
    // After this failure the next call still succeeds, so a failed member does not spoil later
    // ones.
    EXPECT_EQ(translator.translate(1, 1).error(), "shared formula translation moves A2 out of the grid");
    EXPECT_EQ(translator.translate(2, 2).value(), "A2+$B$1");
}

TEST(SharedFormulaTranslation, WritesTokensBack) {
    // Sheet names are quoted only when needed: 'Sheet1' loses its quotes, while '2024', '' and
    // names with spaces keep them. Blanks between tokens are dropped. Numbers are written in
    // shortest form, with 1e20 spelled out in full digits.
    const TranslateCase cases[] = {
        {"'My Sheet'!A1 & \" x\"", 1, 1, 2, 1, "'My Sheet'!A2&\" x\""},
        {"\"say \"\"hi\"\"\"", 1, 1, 2, 1, "\"say \"\"hi\"\"\""},
        {"'Bob''s'!A1", 1, 1, 2, 1, "'Bob''s'!A2"},
        {"'2024'!A1", 1, 1, 2, 1, "'2024'!A2"},
        {"'Sheet1'!A1", 1, 1, 2, 1, "Sheet1!A2"},
        {"''!A1", 1, 1, 2, 1, "''!A2"},
        {"Ümlaut!A1", 1, 1, 2, 1, "Ümlaut!A2"},
        {"=A1 + 1.50", 1, 1, 2, 1, "A2+1.5"},
        {"3.0+1E3+0.1+1e20+.5", 1, 1, 1, 1, "3+1000+0.1+100000000000000000000+0.5"},
        {"#REF!+#N/A+A1#+#SPILL!", 1, 1, 2, 1, "#REF!+#N/A+A2#+#SPILL!"},
        {"{1,2;3,4}", 1, 1, 2, 1, "{1,2;3,4}"},
        {"A1<>B1>=C1<=D1", 1, 1, 2, 1, "A2<>B2>=C2<=D2"},
        {"-A1%^2&\"\"", 1, 1, 2, 1, "-A2%^2&\"\""},
        {"R1C1+TRUE+_xlfn.X(Name1)", 1, 1, 2, 1, "R1C1+TRUE+_xlfn.X(Name1)"},
        {"[Book 1.xlsx]'Q 1'!$A$1", 1, 1, 2, 1, "[Book 1.xlsx]'Q 1'!$A$1"},
        {"A1\u00A0+\u3000B1", 1, 1, 2, 1, "A2+B2"},
        {"", 1, 1, 2, 1, ""},
    };
    for (const TranslateCase& c : cases) EXPECT_EQ(translated(c), c.expected) << c.master;
}

TEST(SharedFormulaTranslation, FailsOutsideTheGridOrOnBadText) {
    const TranslateCase cases[] = {
        {"A1", 2, 1, 1, 1, "error: shared formula translation moves A1 out of the grid"},
        {"XFD1", 1, 1, 1, 2, "error: shared formula translation moves XFD1 out of the grid"},
        {"$A9+$B2", 5, 1, 1, 1, "error: shared formula translation moves $B2 out of the grid"},
        {"a1048576", 1, 1, 2, 1, "error: shared formula translation moves a1048576 out of the grid"},
        {"A1", 1, 2, 1, 1, "error: shared formula translation moves A1 out of the grid"},
        {"SUM(A1:B1", 1, 1, 2, 1, "SUM(A2:B2"},
        {"\"abc", 1, 1, 2, 1, "error: unterminated string in formula"},
        {"A1 ~ B1", 1, 1, 2, 1, "error: unexpected character '~' in formula"},
    };
    for (const TranslateCase& c : cases) EXPECT_EQ(translated(c), c.expected) << c.master;
    // Moves span the whole grid without overflow.
    EXPECT_EQ(translate_shared_formula("XFD1048576", 1048576, 16384, 1, 1).value(), "A1");
    EXPECT_EQ(translate_shared_formula("A1", 1, 1, 1048576, 16384).value(), "XFD1048576");
    EXPECT_EQ(translate_shared_formula("B2", 1, 1, 1048576, 16384).error(),
              "shared formula translation moves B2 out of the grid");
}

TEST(NameFormulaTranslation, MovesFromA1AndWrapsCellsRoundTheGrid) {
    // There is no master cell here, since the offset is measured from A1.
    struct NameCase {
        const char* text;
        uint32_t row, col;
        const char* expected;  // the text, or "error: ..."
    };
    const NameCase cases[] = {
        {"Sheet1!$A$1:$B$2", 7, 9, "Sheet1!$A$1:$B$2"},
        {"A1+$B$2+C$3", 3, 2, "B3+$B$2+D$3"},
        {"A1048576", 2, 1, "A1"},
        {"XFD1", 1, 2, "A1"},
        {"B2", 1048576, 16384, "A1"},
        // A leading '=' the caller left is an operator of the text.
        {"=A1", 2, 1, "=A2"},
        // Whole rows and columns do not wrap.
        {"SUM(XFD:XFD)", 1, 2, "error: shared formula translation moves XFD out of the grid"},
        {"SUM(B:B,4:4)", 2, 3, "SUM(D:D,5:5)"},
        {"\"open", 2, 2, "error: unterminated string in formula"},
    };
    for (const NameCase& c : cases) {
        auto text = translate_name_formula(c.text, c.row, c.col);
        EXPECT_EQ(text ? *text : "error: " + text.error(), c.expected) << c.text;
    }
}

// row and col are the cell the formula sits in, which relative parts are measured against.
struct KeyCase {
    const char* formula;
    uint32_t row, col;
    const char* key;
};

TEST(PatternKey, WritesEveryVariant) {
    const KeyCase cases[] = {
        {"SUM($A$1:A3)/B1", 3, 2, "(SUM(R1C1:R[0]C[-1])/R[-2]C[0])"},
        {"IF(A1>0,\"yes\",\"no\")", 1, 2, "IF((R[0]C[-1]>N0),S3,S2)"},
        {"A4", 5, 2, "R[-1]C[-1]"},
        {"$A$4", 5, 2, "R4C1"},
        {"A$4", 5, 2, "R4C[-1]"},
        {"$A4", 5, 2, "R[-1]C1"},
        {"Data!B5", 5, 2, "Data!R[0]C[0]"},
        {"Data!$B$5", 1, 1, "Data!R5C2"},
        {"Data!B$5", 1, 1, "Data!R5C[1]"},
        {"$A$1:$A$10", 3, 2, "R1C1:R10C1"},
        {"A1:A10", 3, 2, "R[-2]C[-1]:R[7]C[-1]"},
        // Corners put in order keep each coordinate's own '$'.
        {"$A$1:B$10", 3, 2, "R1C1:R10C[0]"},
        {"B$10:$A$1", 3, 2, "R1C1:R10C[0]"},
        {"Sheet1!A1:B2", 2, 2, "Sheet1!R[-1]C[-1]:R[0]C[0]"},
        {"Jan:Mar!B2", 9, 9, "Jan:Mar!B2B2"},
        {"Jan:Mar!(A1:C3)", 9, 9, "Jan:Mar!A1C3"},
        {"[1]Sheet1!$A$1", 9, 9, "[1]Sheet1!A1"},
        {"[1]!B2", 9, 9, "[1]B2"},
        {"[1]Sheet1!(A1:B2)", 9, 9, "[1]Sheet1!A1:B2"},
        {"1+0.5+1e20", 1, 1, "((N1+N0.5)+N100000000000000000000)"},
        {"\"ab\"&\"xy\"&\"é\"&\"\"", 1, 1, "(((S2&S2)&S2)&S0)"},
        {"TRUE+FALSE()", 1, 1, "(T+F)"},
        {"#REF!", 1, 1, "E#REF!"},
        {"Rate*myName", 1, 1, "(N(Rate)*N(myName))"},
        {"now()+rand()", 1, 1, "(NOW()+RAND())"},
        {"-A1%+ +1", 1, 1, "(-R[0]C[0]%++N1)"},
        {"1-2*3/4^5&6=7<>8<9<=1>2>=3", 1, 1, "((((((((N1-((N2*N3)/(N4^N5)))&N6)=N7)<>N8)<N9)<=N1)>N2)>=N3)"},
        {"#SPILL!+{1,2}", 1, 1, "(?#SPILL!+?array constant)"},
        {"XFD1048576", 1, 1, "R[1048575]C[16383]"},
        {"A1", 1048576, 16384, "R[-1048575]C[-16383]"},
    };
    for (const KeyCase& c : cases) {
        auto tree = parse_formula(c.formula);
        ASSERT_TRUE(tree) << c.formula << ": " << tree.error();
        EXPECT_EQ(pattern_key(*tree, c.row, c.col), c.key) << c.formula;
    }
}

TEST(PatternKey, CopiesDownAColumnShareAKey) {
    // B1 at row 1 and B2 at row 2, both one column left of column 3, give the same key. The same
    // text in two rows does not.
    EXPECT_EQ(pattern_key(*parse_formula("=B1*2"), 1, 3), "(R[0]C[-1]*N2)");
    EXPECT_EQ(pattern_key(*parse_formula("=B2*2"), 2, 3), "(R[0]C[-1]*N2)");
    EXPECT_NE(pattern_key(*parse_formula("=B1*2"), 1, 3), pattern_key(*parse_formula("=B1*2"), 2, 3));
    // An absolute range copied across stays the same range: E21 and F21 share
    // a key, and G21, reading another column, does not take F21's.
    const auto key = [](const char* formula, uint32_t col) { return pattern_key(*parse_formula(formula), 21, col); };
    EXPECT_EQ(key("=AGGREGATE(E$14,$A21,$C$1:$C$11)", 5), key("=AGGREGATE(F$14,$A21,$C$1:$C$11)", 6));
    EXPECT_NE(key("=AGGREGATE(F$14,$A21,$C$1:$C$11)", 6), key("=AGGREGATE(G$14,$A21,$E$1:$E$11)", 7));
    EXPECT_NE(key("=AGGREGATE(E$14,$A21,$C$1:$C$11)", 5), key("=AGGREGATE(G$14,$A21,$E$1:$E$11)", 7));
}

TEST(PatternKey, VeryDeepTreesDoNotUseTheCallStack) {
    // Builds 300,000 nested percent nodes straight in the arena, which is too deep for the
    // parser's input. The key is "N1" followed by one '%' per level, so its length is levels + 2.
    const size_t levels = 300'000;
    ExprArena arena;
    ExprId chain = add_node(arena, Expr::Number{1});
    for (size_t i = 0; i < levels; ++i) chain = add_percent(arena, chain);
    std::string key = pattern_key(Expr(arena, chain), 1, 1);
    EXPECT_EQ(key.size(), levels + 2);
    EXPECT_EQ(key.substr(0, 3), "N1%");
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

TEST(SharedFormulaTranslation, WholeColumnsMoveOnlyColumnsAndRowsOnlyRows) {
    const TranslateCase cases[] = {
        {"VLOOKUP(A1,$D:$E,2,0)", 1, 1, 5, 1, "VLOOKUP(A5,$D:$E,2,0)"},
        {"SUM(B:C)", 1, 1, 9, 3, "SUM(D:E)"},
        {"SUM(8:9)", 1, 1, 3, 7, "SUM(10:11)"},
        {"SUM($8:9)", 1, 1, 3, 7, "SUM($8:11)"},
        {"COUNTA(Sheet2!B:B)+A:A", 1, 1, 4, 2, "COUNTA(Sheet2!C:C)+B:B"},
        {"SUM(Jan:Mar!A:A)", 1, 1, 2, 2, "SUM(Jan:Mar!B:B)"},
        {"SUM(A:B!C1)", 1, 1, 2, 2, "SUM(A:B!D2)"},
        {"SUM('HR 1'!B9:'HR 1'!M9)", 1, 1, 2, 1, "SUM('HR 1'!B10:'HR 1'!M10)"},
        {"Table1[@Col]*A1", 1, 1, 2, 1, "Table1[@Col]*A2"},
        {"[@[Unit Price]]*[@Qty]", 1, 1, 2, 1, "[@[Unit Price]]*[@Qty]"},
        {"SUM(XFD:XFD)", 1, 1, 1, 2, "error: shared formula translation moves XFD out of the grid"},
        {"SUM(1:1)", 2, 1, 1, 1, "error: shared formula translation moves 1 out of the grid"},
    };
    for (const TranslateCase& c : cases) EXPECT_EQ(translated(c), c.expected) << c.master;
}

TEST(PatternKey, NewFormsKeyIndependentlyOfTheirRow) {
    const KeyCase cases[] = {
        {"VLOOKUP(A4,$D:$E,2,0)", 4, 2, "VLOOKUP(R[0]C[-1],C4:C5,N2,N0)"},
        {"VLOOKUP(A4,D:$E,2,0)", 4, 2, "VLOOKUP(R[0]C[-1],C[2]:C5,N2,N0)"},
        {"SUM($3:4)", 10, 1, "SUM(R3:R[-6])"},
        {"SUM(Sheet2!B:B)", 7, 2, "SUM(Sheet2!C[0]:C[0])"},
        {"SUM(8:9)", 10, 1, "SUM(R[-2]:R[-1])"},
        {"IF(A1,,1)", 1, 1, "IF(R[0]C[0],,N1)"},
        {"[@Qty]*2", 3, 3, "([@Qty]*N2)"},
        {"_xlfn.LET(_xlpm.x,1,_xlpm.x)", 1, 1, "_XLFN.LET(L(_xlpm.x),N1,L(_xlpm.x))"},
        {"[0]!Rate+[1]Sheet1!Total", 1, 1, "([0]Rate+[1]Sheet1!Total)"},
        {"SUM((A1,B1) C1)", 1, 1, "SUM(((R[0]C[0],R[0]C[1]) R[0]C[2]))"},
    };
    for (const KeyCase& c : cases) {
        auto tree = parse_formula(c.formula);
        ASSERT_TRUE(tree) << c.formula << ": " << tree.error();
        EXPECT_EQ(pattern_key(*tree, c.row, c.col), c.key) << c.formula;
    }
    // A whole-column reference carries no row part, so the key does not depend on the row.
    EXPECT_EQ(pattern_key(*parse_formula("SUM(A:A)"), 1, 2), pattern_key(*parse_formula("SUM(A:A)"), 900, 2));
}

}  // namespace
}  // namespace cellvet
