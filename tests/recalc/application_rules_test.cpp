// The evaluator against values the spreadsheet application computes. The
// expected values of the table were computed by LibreOffice Calc from the
// same cells and names (soffice --headless --convert-to xlsx recalculates).
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::describe;

Workbook rules_book() {
    return WorkbookBuilder()
        .sheet("Sheet1")
        .number("A1", 1).number("A2", 2).number("A3", 3)  // A4 is empty
        .number("B1", 10).number("B2", 20).number("B3", 30)
        .number("C13", 7)
        .formula("D1", "A4").formula("D2", "A4=\"\"").formula("D3", "A4=FALSE").formula("D4", "A4=0")
        .formula("D5", "A4<\"a\"").formula("D6", "A4<TRUE").formula("D7", "\"\"=A4").formula("D8", "D1=\"\"")
        .formula("D9", "ISBLANK(D1)").formula("D10", "COUNTA(A1:A4)").formula("D11", "SUM(Vals)")
        .formula("D12", "Rate").formula("D13", "Left1")
        .formula("E1", "NextB").formula("E2", "NextB").formula("E3", "SUM(Sheet1:Sheet2!A1)")
        .formula("E4", "SUM(ThreeD)").formula("E5", "IF(A4=\"\",\"empty\",\"full\")").formula("E6", "A4&\"x\"")
        .formula("E7", "COUNT(D1)").formula("E8", "MAX(Vals)").formula("E9", "AVERAGE(Vals)")
        .formula("E10", "A4>-1").formula("E11", "A4=\"a\"").formula("E12", "IF(A4,1,2)")
        .formula("E13", "Twice").formula("E15", "A4<>\"\"").formula("E16", "IF(D1=\"\",\"\",1)")
        .formula("F2", "A1:A3*1").formula("F5", "A1:A3").formula("F6", "B2:B2").formula("F7", "A1:B1")
        .sheet("Sheet2")
        .formula("A1", "Rate").formula("A2", "Only1").formula("A3", "Rate+Vals*0").formula("A4", "Sheet1!Only1")
        .formula("A5", "Sheet1!Rate")
        .name("Vals", "Sheet1!$A$1:$A$3")
        .name("Rate", "Sheet1!$B$1")
        .name("Rate", "Sheet1!$B$2", "Sheet1")
        .name("Left1", "Sheet1!XFD1")
        .name("NextB", "Sheet1!$B2")
        .name("ThreeD", "Sheet1:Sheet2!$A$1")
        .name("Only1", "Sheet1!$A$1", "Sheet1")
        .name("Twice", "Sheet1!$A1*2")
        .build();
}

struct RuleCase {
    size_t sheet;
    const char* cell;
    const char* expected;
    const char* rule;
};

TEST(RecalcApplicationRules, AgreeWithTheApplication) {
    const RuleCase cases[] = {
        {0, "D1", "0", "a formula yielding an empty cell holds 0"},
        {0, "E7", "1", "...and counts as a number"},
        {0, "D9", "FALSE", "...and is not blank"},
        {0, "D2", "TRUE", "blank equals the empty text"},
        {0, "D7", "TRUE", "...on either side"},
        {0, "D3", "TRUE", "blank equals FALSE"},
        {0, "D4", "TRUE", "blank equals 0"},
        {0, "D5", "TRUE", "blank orders as the empty text before a text"},
        {0, "D6", "TRUE", "blank orders as FALSE before TRUE"},
        {0, "E10", "TRUE", "blank orders as 0 among numbers"},
        {0, "E11", "FALSE", "blank is not a non-empty text"},
        {0, "E15", "FALSE", "<> with the empty text"},
        {0, "E5", "text:empty", "IF on a blank comparison"},
        {0, "E6", "text:x", "blank joins as the empty text"},
        {0, "E12", "2", "blank condition is FALSE"},
        {0, "D10", "3", "blank cells inside a range stay blank for COUNTA"},
        {0, "D11", "6", "a name referring to a range is that range in SUM"},
        {0, "E8", "3", "...in MAX"},
        {0, "E9", "2", "...in AVERAGE"},
        {0, "D12", "20", "a name scoped to the sheet wins over the workbook's"},
        {1, "A1", "10", "other sheets see the workbook-wide name"},
        {1, "A2", "error:#NAME?", "a name local to another sheet is not seen"},
        {1, "A4", "1", "...unless the sheet is written before it"},
        {1, "A5", "20", "Sheet1!Rate is the name local to Sheet1"},
        {1, "A3", "10", "a range name outside a range-taking function"},
        {0, "E1", "20", "relative rows of a name follow the using cell"},
        {0, "E2", "30", "...in every cell"},
        {0, "E13", "0", "relative parts inside a name holding a formula"},
        {0, "F2", "2", "a one-column range as a value is the cell in the using row"},
        {0, "F5", "error:#VALUE!", "...and #VALUE! from a row outside it"},
        {0, "F6", "20", "a one-cell range is its cell"},
        {0, "F7", "error:#VALUE!", "a one-row range from a column outside it"},
        {0, "E3", "11", "3-D references in SUM"},
        {0, "E4", "11", "a name referring to a 3-D range"},
    };
    Workbook book = rules_book();
    EvalContext ctx(book);
    for (const RuleCase& c : cases) {
        CellAddr addr = *parse_cell_ref(c.cell);
        EXPECT_EQ(describe(evaluate_cell(ctx, c.sheet, addr.row, addr.col)), c.expected) << c.cell << ": " << c.rule;
    }
}

TEST(RecalcApplicationRules, FunctionsAgreeWithTheApplication) {
    Workbook book = WorkbookBuilder()
                        .number("A1", 1).formula("B1", "1/0").formula("C1", "\"7\"").formula("D1", "TRUE")
                        .build();
    test::expect_all(book, {
        {"IF(A1>5,1)", "FALSE"},  // a missing third argument
        {"IF(A1<5,1)", "1"},
        {"LEFT(\"ciao\")", "text:c"},  // a missing count is 1
        {"RIGHT(\"ciao\")", "text:o"},
        {"ROUNDUP(-2.1,0)", "-3"},  // away from zero
        {"ROUNDDOWN(-2.9,0)", "-2"},  // toward zero
        {"ROUNDUP(2.001,2)", "2.01"},
        {"ROUNDDOWN(-2.001,2)", "-2"},
        {"ROUNDUP(-0.001,2)", "-0.01"},
        {"ROUND(-2.5,0)", "-3"},
        {"AVERAGE(TRUE,FALSE)", "0.5"},  // booleans written as arguments are numbers
        {"MIN(TRUE,2)", "1"},
        {"COUNT(2,\"A\",\"\",#REF!,#DIV/0!)", "1"},  // COUNT passes over errors
        {"COUNTA(2,\"A\",\"\",#REF!,#DIV/0!)", "5"},  // COUNTA counts them
        {"COUNTA(A1:D1)", "4"},
        {"COUNT(B1)", "0"},
        {"COUNT(1/0)", "0"},
        {"COUNTA(B1)", "1"},
        {"COUNTA(Z1)", "0"},
        {"COUNT(C1)", "0"},  // a text in a cell is no number
        {"COUNT(\"1\",TRUE)", "2"},
        {"COUNT(A1,B1)", "1"},
        {"AVERAGE(A1,C1)", "1"},
        {"SUM(\"x\")", "error:#VALUE!"},
        {"SUM(1/0,\"x\")", "error:#DIV/0!"},
        {"SUM(A1:D1)", "error:#DIV/0!"},
    });
    // AND and OR read references as the aggregates do, passing over texts and blanks.
    test::expect_all(WorkbookBuilder().formula("G1", "TRUE").formula("G2", "\"x\"").number("G4", 0).build(), {
        {"AND(G1:G3)", "TRUE"},
        {"AND(G2:G3)", "error:#VALUE!"},  // no truth value at all
        {"OR(G1:G4)", "TRUE"},
        {"AND(G1:G4)", "FALSE"},
        {"OR(G2:G4)", "FALSE"},
        {"AND(G2,TRUE)", "TRUE"},
        {"LOG(100)", "2"},
        {"LEN(1/0)", "error:#DIV/0!"},  // text functions pass errors on
        {"CONCATENATE(\"a\",1/0)", "error:#DIV/0!"},
        {"VALUE(#REF!)", "error:#REF!"},
        {"UPPER(#N/A)", "error:#N/A"},
        {"VALUE(Z9)", "0"},  // an empty cell, unlike VALUE("")
        {"+G2", "text:x"},
        {"SUM('[other.xlsx]Sheet1'!A1:B1)", "unsupported:3-D / external references are not evaluated"},
    });
}

// Where LibreOffice departs from the application whose files these are, and
// where this evaluator knowingly departs from both.
TEST(RecalcApplicationRules, FollowTheApplicationWhereLibreOfficeDiffers) {
    Workbook book = rules_book();
    EvalContext ctx(book);
    auto at = [&](const char* a1) {
        CellAddr addr = *parse_cell_ref(a1);
        return describe(evaluate_cell(ctx, 0, addr.row, addr.col));
    };
    // A formula's 0 from an empty cell is a plain 0 to its readers (LibreOffice
    // still lets it equal "", giving TRUE and "").
    EXPECT_EQ(at("D8"), "FALSE");
    EXPECT_EQ(at("E16"), "1");
    // A name stored as one column left of A1 wraps round the grid: from D13 it
    // is C13 (LibreOffice, with a narrower grid, reads an empty cell).
    EXPECT_EQ(at("D13"), "7");
    // Sheet2!A2 uses a name scoped to Sheet1 without naming the sheet: #NAME?
    // to the application, which only accepts it as Sheet1!Only1.
    EXPECT_EQ(describe(evaluate_cell(ctx, 1, 2, 1)), "error:#NAME?");
    // Texts that read as numbers, written as arguments, are numbers (LibreOffice
    // gives #VALUE!); booleans in cells are no numbers (LibreOffice's are).
    test::expect_all(WorkbookBuilder().number("A1", 1).formula("C1", "\"7\"").formula("D1", "TRUE").build(),
                        {
                            {"SUM(\"5\",TRUE)", "6"},
                            {"MAX(\"3\",1)", "3"},
                            {"SUM(A1+0,C1&\"\")", "8"},
                            {"COUNT(A1:D1)", "1"},
                            {"SUM(A1,C1,D1)", "1"},
                            {"LOG(0)", "error:#NUM!"},  // LibreOffice: #VALUE!
                        });
}

TEST(RecalcApplicationRules, RelativeNamesAreNotReusedAcrossCells) {
    // DAILY is absolute, but the name it reads is relative: each row gets its own.
    Workbook book = WorkbookBuilder()
                        .number("A1", 10).number("A2", 20).number("B1", 2)
                        .formula("C1", "Daily").formula("C2", "Daily")
                        .name("Daily", "Hours*Rate")
                        .name("Hours", "Sheet1!$A1")
                        .name("Rate", "Sheet1!$B$1")
                        .build();
    EvalContext ctx(book);
    EXPECT_EQ(describe(evaluate_cell(ctx, 0, 1, 3)), "20");
    EXPECT_EQ(describe(evaluate_cell(ctx, 0, 2, 3)), "40");
}

}  // namespace
}  // namespace cellvet
