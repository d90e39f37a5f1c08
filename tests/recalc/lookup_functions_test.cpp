// Expected values are the spreadsheet application's, as its function
// reference describes them; where the reference is silent (approximate
// search over unsorted data) the comment says what the halving visits.
#include <gtest/gtest.h>

#include <utility>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::describe;
using test::eval_at;
using test::expect_all;

// A1:A5 10..50 sorted, B1:B5 a..e; C1:C5 the same numbers unsorted;
// D1:D4 texts; E1 #N/A, E2 5; row 7 1..5 over row 8 one..five; F1:F5
// sorted descending; G1 a formula the evaluator cannot compute, cached 7.
Workbook lookup_book() {
    WorkbookBuilder b;
    const char* letters[] = {"a", "b", "c", "d", "e"};
    const char* words[] = {"one", "two", "three", "four", "five"};
    const double unsorted[] = {30, 10, 50, 20, 40};
    for (int i = 0; i < 5; ++i) {
        const std::string row = std::to_string(i + 1);
        b.number("A" + row, 10.0 * (i + 1)).text("B" + row, letters[i]).number("C" + row, unsorted[i]);
        b.number("F" + row, 50.0 - 10 * i);
        const std::string col(1, char('A' + i));
        b.number(col + "7", i + 1).text(col + "8", words[i]);
    }
    b.text("D1", "apple").text("D2", "Banana").text("D3", "cherry").text("D4", "b*");
    b.error("E1", "#N/A").number("E2", 5);
    b.formula("G1", "CUBEVALUE(\"x\")", CellValue::make_number(7));
    b.sheet("My Sheet").number("A1", 99);
    return b.build();
}

TEST(RecalcLookup, TableLookups) {
    expect_all(lookup_book(), {
        {"VLOOKUP(30,A1:B5,2,FALSE)", "text:c"},
        {"VLOOKUP(35,A1:B5,2)", "text:c"},            // approximate: the largest value <= 35
        {"VLOOKUP(60,A1:B5,2,TRUE)", "text:e"},
        {"VLOOKUP(5,A1:B5,2)", "error:#N/A"},         // below the first value
        {"VLOOKUP(35,A1:B5,2,FALSE)", "error:#N/A"},
        {"VLOOKUP(30,A1:B5,2,)", "text:c"},           // an empty fourth argument is FALSE
        {"VLOOKUP(30,A1:B5,3,FALSE)", "error:#REF!"},
        {"VLOOKUP(30,A1:B5,0,FALSE)", "error:#VALUE!"},
        {"VLOOKUP(35,A1:B5,0,FALSE)", "error:#N/A"},  // not found before the column is checked
        {"VLOOKUP(\"BAN*\",D1:D4,1,FALSE)", "text:Banana"},  // wildcards, any letter case
        {"VLOOKUP(\"?herry\",D1:D4,1,FALSE)", "text:cherry"},
        {"VLOOKUP(\"b~*\",D1:D4,1,FALSE)", "text:b*"},       // ~ makes * literal
        {"VLOOKUP(1/0,A1:B5,2,FALSE)", "error:#DIV/0!"},
        {"VLOOKUP(Z99,A1:B5,2,FALSE)", "error:#N/A"},        // an empty cell finds nothing
        {"VLOOKUP(\"30\",A1:B5,2,FALSE)", "error:#N/A"},     // text never finds a number
        {"HLOOKUP(3,A7:E8,2,FALSE)", "text:three"},
        {"HLOOKUP(3.5,A7:E8,2)", "text:three"},
        {"LOOKUP(35,A1:A5,B1:B5)", "text:c"},
        {"LOOKUP(35,A1:B5)", "text:c"},                      // the array form returns its last column
        {"LOOKUP(4,A7:E8)", "text:four"},                    // wider than tall: first row, last row
        {"LOOKUP(35,A1:B5,C1:C5)", "50"},      // a block searched by its first column: pycel/lookup.xlsx Lookup!C28
        {"LOOKUP(4,A7:E8,A1:A5)", "40"},       // or its first row when wider
        {"LOOKUP(35,A1:B5,B1:C5)", "error:#N/A"},  // with a results block: pycel/lookup.xlsx Lookup!J30
        {"VLOOKUP(7,G1:G1,1,FALSE)", "7"},                   // a precedent it cannot compute gives its cached value
        // On unsorted data the halving stops at the first equal value it
        // meets: in 30, 10, 50, 20, 40 it probes 50, then 30, and keeps it
        // though 10 follows (apache-poi/FormulaEvalTestData_Copy.xlsx
        // EverythingTests!D872); 35 passes 30 and ends on 10.
        {"LOOKUP(30,C1:C5,B1:B5)", "text:a"},
        {"LOOKUP(35,C1:C5,B1:B5)", "text:b"},
    });
}

TEST(RecalcLookup, MatchAndXLookup) {
    expect_all(lookup_book(), {
        {"MATCH(30,A1:A5,0)", "3"},
        {"MATCH(35,A1:A5)", "3"},
        {"MATCH(5,A1:A5,1)", "error:#N/A"},
        {"MATCH(25,F1:F5,-1)", "3"},     // descending: the smallest value >= 25
        {"MATCH(50,F1:F5,-1)", "1"},
        {"MATCH(5,F1:F5,-1)", "5"},
        {"MATCH(55,F1:F5,-1)", "error:#N/A"},
        // Ascending data searched as descending, as pycel/lookup.xlsx Lookup!B32:G32
        // caches it: an equal value or a smaller one ends the search.
        {"MATCH(5,A1:A5,-1)", "5"},
        {"MATCH(10,A1:A5,-1)", "1"},
        {"MATCH(30,A1:A5,-1)", "error:#N/A"},
        {"MATCH(15,A1:A5,-1)", "error:#N/A"},
        {"MATCH(\"CHERRY\",D1:D4,0)", "3"},
        {"MATCH(\"c*\",D1:D4,0)", "3"},
        {"MATCH(30,A1:B5,0)", "error:#N/A"},  // two columns are no vector
        {"MATCH(5,E1:E2,0)", "2"},            // an error in the range is passed over
        // Unsorted data: the halving looks at 50 (C3) then 30 (C1), both
        // above 20, and never reaches the 20 in C4.
        {"MATCH(20,C1:C5,1)", "error:#N/A"},
        {"MATCH(45,C1:C5,1)", "2"},           // 50 > 45; then 30 (C1) and 10 (C2) are <= 45: the later wins
        {"XLOOKUP(30,A1:A5,B1:B5)", "text:c"},
        {"XLOOKUP(35,A1:A5,B1:B5)", "error:#N/A"},
        {"XLOOKUP(35,A1:A5,B1:B5,\"none\")", "text:none"},
        {"XLOOKUP(35,A1:A5,B1:B5,,-1)", "text:c"},  // exact or next smaller
        {"XLOOKUP(35,A1:A5,B1:B5,,1)", "text:d"},   // exact or next larger
        {"XLOOKUP(35,C1:C5,B1:B5,,1)", "text:e"},   // in any order: 40 is C5
        {"XLOOKUP(\"*rr*\",D1:D4,A1:A4,,2)", "30"},
        {"XLOOKUP(\"*rr*\",D1:D4,A1:A4)", "error:#N/A"},  // wildcards only with match mode 2
        {"XLOOKUP(3,A7:E7,A8:E8)", "text:three"},
        {"XLOOKUP(35,A1:A5,B1:B5,,1,2)", "text:d"},  // binary search
        // Descending: 50, 40, 30, 20, 10 (apache-poi/xlookup.xlsx Sheet2!F12).
        {"XLOOKUP(35,F1:F5,B1:B5,,1,-2)", "text:b"},
        {"XLOOKUP(35,F1:F5,B1:B5,,-1,-2)", "text:c"},
        {"XLOOKUP(30,A1:A5,B1:B4)", "error:#VALUE!"},
        {"XMATCH(40,A1:A5)", "4"},
        {"XMATCH(40,F1:F5,0,-1)", "2"},
        {"_xlfn.XLOOKUP(30,A1:A5,B1:B5)", "text:c"},
        {"_xlfn._xlws.XMATCH(40,A1:A5)", "4"},
    });
}

// An empty look-up value is 0 to a sorted search, as pycel/lookup.xlsx
// Lookup!G16, G20, G32 and G36 cache it, and found by no exact one.
TEST(RecalcLookup, AnEmptyValueInSortedSearches) {
    // A1:A3 0, 1, 2 over B1:B3 a, e, i; Z1 empty.
    Workbook book = WorkbookBuilder()
                        .number("A1", 0).number("A2", 1).number("A3", 2)
                        .text("B1", "a").text("B2", "e").text("B3", "i")
                        .build();
    expect_all(book, {
        {"VLOOKUP(Z1,A1:B3,2)", "text:a"},
        {"HLOOKUP(Z1,A1:A3,1)", "0"},
        {"LOOKUP(Z1,A1:A3,B1:B3)", "text:a"},
        {"MATCH(Z1,A1:A3)", "1"},
        {"MATCH(Z1,A1:A3,-1)", "1"},
        {"VLOOKUP(Z1,A1:B3,2,FALSE)", "error:#N/A"},
        {"MATCH(Z1,A1:A3,0)", "error:#N/A"},
    });
}

TEST(RecalcLookup, ReferenceFunctions) {
    expect_all(lookup_book(), {
        {"INDEX(A1:B5,3,2)", "text:c"},
        {"INDEX(A1:A5,2)", "20"},
        {"INDEX(A7:E7,4)", "4"},          // one number into a single row is a column
        {"INDEX(A1:B5,6,1)", "error:#REF!"},
        // A negative position is #VALUE!, checked before the bounds; one
        // number into a block of rows and columns is #REF!
        // (pycel/lookup.xlsx Index!C11, C17; formulas/test.xlsx LOOKUP!R53:R54).
        {"INDEX(A1:B5,-1,1)", "error:#VALUE!"},
        {"INDEX(A1:B5,6,-1)", "error:#VALUE!"},
        {"INDEX(A1:B5,2)", "error:#REF!"},
        {"INDEX(A1:B5,2,)", "error:#VALUE!"},  // a whole row, meeting no row of the probe cell
        {"SUM(INDEX(A1:B5,0,1))", "150"},  // a whole column of the area
        {"SUM(A1:INDEX(A1:A5,3))", "60"},
        {"INDEX(A1:B5,MATCH(40,A1:A5,0),2)", "text:d"},
        {"OFFSET(A1,2,1)", "text:c"},
        {"SUM(OFFSET(A1,1,0,3,1))", "90"},
        {"OFFSET(A1,-1,0)", "error:#REF!"},
        {"OFFSET(A1,0,0,0,1)", "error:#REF!"},
        {"INDIRECT(\"A3\")", "30"},
        {"INDIRECT(\"sheet1!B2\")", "text:b"},
        {"INDIRECT(\"'My Sheet'!A1\")", "99"},
        {"INDIRECT(\"R3C1\",FALSE)", "30"},
        {"SUM(INDIRECT(\"R1C1:R5C1\",FALSE))", "150"},
        {"SUM(INDIRECT(\"A1:A5\"))", "150"},
        {"INDIRECT(\"no sheet!A1\")", "error:#REF!"},
        {"INDIRECT(\"[Book2.xlsx]Sheet1!A1\")", "unsupported:INDIRECT into another workbook is not evaluated"},
        {"CHOOSE(2,\"x\",\"y\",\"z\")", "text:y"},
        {"CHOOSE(4,\"x\",\"y\",\"z\")", "error:#VALUE!"},
        {"SUM(CHOOSE(2,A1:A2,A1:A5))", "150"},
        {"ROW(C7)", "7"},
        {"COLUMN(C7)", "3"},
        {"ROW()", "1048576"},  // the probe cell these cases are evaluated in
        {"ROWS(A1:B5)", "5"},
        {"COLUMNS(A1:B5)", "2"},
        {"ROWS(A:A)", "1048576"},
        {"ADDRESS(2,3)", "text:$C$2"},
        {"ADDRESS(2,3,4)", "text:C2"},
        {"ADDRESS(2,3,2)", "text:C$2"},
        {"ADDRESS(2,3,1,FALSE)", "text:R2C3"},
        {"ADDRESS(2,3,4,FALSE)", "text:R[2]C[3]"},
        {"ADDRESS(1,1,1,TRUE,\"My Sheet\")", "text:'My Sheet'!$A$1"},
        // A book's sheet is quoted by its sheet's part alone:
        // apache-poi/FormulaEvalTestData_Copy.xlsx EverythingTests!F128.
        {"ADDRESS(2,3,3,TRUE,\"[Book1]Sheet1\")", "text:[Book1]Sheet1!$C2"},
        {"ADDRESS(1,1,4,TRUE,\"[Book1]My Sheet\")", "text:'[Book1]My Sheet'!A1"},
        {"ADDRESS(0,1)", "error:#VALUE!"},
        {"AREAS(A1:B5)", "1"},
        {"AREAS((A1,B2,C3))", "3"},
        // A space keeps the cells two references share, area by area
        // (formulas/test.xlsx LOOKUP!T4:W4).
        {"AREAS(((A1:B1,B1:C1,A3:B3) B1:B9))", "3"},
        {"AREAS((A1:B1 C1:D1))", "error:#NULL!"},
        {"RAND()", "unsupported:function RAND is volatile: its value changes on every calculation"},
        {"_xlfn.CONCAT(\"a\",\"b\")", "text:ab"},
    });
}

// An array formula whose whole result is a reference shows the reference's
// top-left cell (pycel/lookup.xlsx Offset!F17, B50 and Index!J12, written
// as blocks by the application); an ordinary formula meets its own row or
// column, or gives #VALUE!.
TEST(RecalcLookup, AReferenceAsAWholeResult) {
    Workbook book = WorkbookBuilder()
                        .number("B2", 1).text("C3", "X").number("C4", 8).number("D3", 9)
                        .formula("F1", "OFFSET(B2:D4,1,1,2,1)", {}, FormulaKind::Array)
                        .formula("F2", "INDIRECT(\"C3:D4\")", {}, FormulaKind::Array)
                        .formula("F3", "INDEX(B3:D4,0,2)", {}, FormulaKind::Array)
                        .formula("F4", "INDEX(B2:D4,-1,2)", {}, FormulaKind::Array)
                        .formula("F5", "B5:D5", {}, FormulaKind::Array)
                        .formula("F6", "C3:C4+1", {}, FormulaKind::Array)
                        .formula("G4", "OFFSET(B2:D4,1,1,2,1)")
                        .formula("G3", "INDIRECT(\"B3:D3\")")
                        .formula("G7", "INDIRECT(\"B3:D3\")")
                        .build();
    const std::pair<const char*, const char*> cases[] = {
        {"F1", "text:X"},
        {"F2", "text:X"},
        {"F3", "text:X"},
        {"F4", "error:#VALUE!"},
        {"F5", "0"},  // an empty top-left cell shows 0
        {"F6", "unsupported:ranges inside array formulas are not evaluated"},
        {"G4", "8"},              // C3:C4 met in row 4
        {"G3", "error:#VALUE!"},  // B3:D3 has no column G
        {"G7", "error:#VALUE!"},
    };
    EvalContext ctx(book);
    for (const auto& [cell, expected] : cases) EXPECT_EQ(describe(eval_at(ctx, 0, cell)), expected) << cell;
}

// Exact matches over long vectors go through a per-run index; the answers
// are the scan's: first of duplicates, last with search mode -1.
TEST(RecalcLookup, IndexedVectorsAgreeWithScans) {
    WorkbookBuilder b;
    for (int i = 1; i <= 500; ++i) {
        b.number("A" + std::to_string(i), i % 100);  // every value five times
        b.text("B" + std::to_string(i), "t" + std::to_string(i));
    }
    b.error("A250", "#DIV/0!");
    expect_all(b.build(), {
        {"MATCH(42,A1:A500,0)", "42"},
        {"XMATCH(42,A1:A500,0,-1)", "442"},
        {"VLOOKUP(0,A1:B500,2,FALSE)", "text:t100"},
        {"XLOOKUP(\"T300\",B1:B500,A1:A500)", "0"},  // letter case is ignored
        {"MATCH(\"t3*\",B1:B500,0)", "3"},
        {"MATCH(101,A1:A500,0)", "error:#N/A"},
        {"MATCH(50,A1:A500,0)", "50"},
    });
}

}  // namespace
}  // namespace cellvet
