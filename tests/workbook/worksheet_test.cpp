/*
 * Checks read_worksheet, which turns a worksheet part into a Sheet: cells keyed by address, each
 * with cached value, formula text and formula kind, plus hidden rows, merges, the dimension and a
 * count of data validations. A problem in a single cell becomes a warning in the caller's list and
 * the read goes on. An XML error, the cell cap or an exhausted text budget fails the whole read.
 * The helpers build a shared-string table s0, s1 and so on, read the sheet under the name Data,
 * and look up cells by A1 text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "workbook/worksheet.h"

namespace cellvet {
namespace {

// Holds one read's outcome: the sheet on success, otherwise the error text, and the warnings in
// either case.
struct Read {
    Sheet sheet;
    std::vector<std::string> warnings;
    std::string error;
};

// string_count sets how many shared strings exist, so any index from that count up is out of
// range. text_cap is the byte budget for cell texts taken from shared strings and shared formulas.
Read read_sheet(const std::string& body, size_t string_count = 3, uint64_t text_cap = 1000000) {
    SharedStrings strings;
    for (size_t i = 0; i < string_count; ++i) strings.push_back("s" + std::to_string(i));
    Read out;
    TextBudget budget{text_cap};
    auto sheet = read_worksheet(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
            body + "</worksheet>",
        "Data", false, strings, out.warnings, budget);
    if (sheet) out.sheet = std::move(*sheet);
    else out.error = sheet.error();
    return out;
}

Read read_cells(const std::string& cells) { return read_sheet("<sheetData>" + cells + "</sheetData>"); }

// For an absent address it returns a sentinel holding the <missing> error, so value comparisons
// fail in the test's output instead of reaching a null cell.
const Cell& at(const Sheet& sheet, const char* a1) {
    const Cell* cell = sheet.cells.find(*parse_cell_ref(a1));
    static const Cell missing{CellValue::make_error("<missing>"), std::nullopt, FormulaKind::Normal};
    return cell ? *cell : missing;
}

using Strings = std::vector<std::string>;
using V = CellValue;

TEST(Worksheet, CachedValuesByType) {
    struct Case {
        std::string cell;  // one <c> at A1
        CellValue value;
        std::string warning;  // "" for none
    };
    // Booleans are trimmed and match TRUE in any case, or 1; anything else is false. Shared-string
    // indexes are trimmed and take a plus. One that parses but lies past the table gives #VALUE!,
    // while a negative, empty or over-64-bit index gives an empty value, each with its own
    // warning. str keeps its spaces. inlineStr joins its runs, phonetic text included, and ignores
    // v. No type, n and unknown types parse v as a number, keeping unparsable text with a warning.
    // d takes an ISO date, so 2024-01-31 is 45322.
    const Case cases[] = {
        {R"(<c r="A1" t="b"><v>TRUE</v></c>)", V::make_bool(true), ""},
        {R"(<c r="A1" t="b"><v> tRuE </v></c>)", V::make_bool(true), ""},
        {R"(<c r="A1" t="b"><v>1</v></c>)", V::make_bool(true), ""},
        {R"(<c r="A1" t="b"><v>yes</v></c>)", V::make_bool(false), ""},
        {R"(<c r="A1" t="b"/>)", V::empty(), ""},
        {R"(<c r="A1" t="e"><v> #DIV/0! </v></c>)", V::make_error("#DIV/0!"), ""},
        {R"(<c r="A1" t="e"></c>)", V::empty(), ""},
        {R"(<c r="A1" t="s"><v> 2 </v></c>)", V::make_text("s2"), ""},
        {R"(<c r="A1" t="s"><v>+0</v></c>)", V::make_text("s0"), ""},
        {R"(<c r="A1" t="s"><v>7</v></c>)", V::make_error("#VALUE!"), "sheet Data cell A1: shared string index 7 out of range"},
        {R"(<c r="A1" t="s"><v>-1</v></c>)", V::empty(), "sheet Data cell A1: bad shared string index '-1'"},
        {R"(<c r="A1" t="s"><v>99999999999</v></c>)", V::make_error("#VALUE!"),
         "sheet Data cell A1: shared string index 99999999999 out of range"},
        {R"(<c r="A1" t="s"><v>99999999999999999999</v></c>)", V::empty(),
         "sheet Data cell A1: bad shared string index '99999999999999999999'"},
        {R"(<c r="A1" t="s"><v/></c>)", V::empty(), "sheet Data cell A1: bad shared string index ''"},
        {R"(<c r="A1" t="s"/>)", V::empty(), ""},
        {R"(<c r="A1" t="str"><v>  kept as stored  </v></c>)", V::make_text("  kept as stored  "), ""},
        {R"(<c r="A1" t="str"><v></v></c>)", V::make_text(""), ""},
        {R"(<c r="A1" t="str"/>)", V::empty(), ""},
        {R"(<c r="A1" t="inlineStr"><is><r><t>a</t></r><r><rPr/><t>b</t></r></is></c>)", V::make_text("ab"), ""},
        {R"(<c r="A1" t="inlineStr"><is><t> x </t><rPh><t>y</t></rPh></is><v>9</v></c>)", V::make_text(" x y"), ""},
        {R"(<c r="A1" t="inlineStr"><v>9</v></c>)", V::empty(), ""},
        {R"(<c r="A1"><v>1.5e3</v></c>)", V::make_number(1500), ""},
        {R"(<c r="A1" t="n"><v> -.5 </v></c>)", V::make_number(-0.5), ""},
        {R"(<c r="A1" t="zz"><v>1E+2</v></c>)", V::make_number(100), ""},
        {R"(<c r="A1"><v>abc</v></c>)", V::make_text("abc"), "sheet Data cell A1: unparsable numeric value 'abc'"},
        {R"(<c r="A1" t="d"><v>2024-01-31</v></c>)", V::make_number(45322), ""},
        {R"(<c r="A1" t="d"><v>Jan 31</v></c>)", V::make_text("Jan 31"), "sheet Data cell A1: unparsable date value 'Jan 31'"},
        {R"(<c r="A1"><v>1,5</v></c>)", V::make_text("1,5"), "sheet Data cell A1: unparsable numeric value '1,5'"},
        {R"(<c r="A1"><v></v></c>)", V::empty(), ""},
        {R"(<c r="A1"><v>  </v></c>)", V::empty(), ""},
        {R"(<c r="A1"/>)", V::empty(), ""},
    };
    for (const Case& c : cases) {
        // Each case is one cell at A1, and exactly one cell must be stored even when its value is
        // empty.
        Read r = read_cells("<row r=\"1\">" + c.cell + "</row>");
        ASSERT_EQ(r.error, "") << c.cell;
        EXPECT_EQ(r.sheet.cells.size(), 1u) << c.cell;
        EXPECT_EQ(at(r.sheet, "A1").value, c.value) << c.cell << " -> " << display_text(at(r.sheet, "A1").value);
        EXPECT_EQ(r.warnings, c.warning.empty() ? Strings{} : Strings{c.warning}) << c.cell;
    }
}

TEST(Worksheet, DatesEscapesAndDataTables) {
    // A time alone becomes a day fraction, and an unparsable date stays as text with a warning,
    // while an empty date v raises none. A data-table f without text is built as TABLE(r1,r2) when
    // dt2D is 1. Otherwise dtr=1 puts r1 first and leaves the second argument empty, and without
    // dtr r1 goes second. A given formula text is kept as it stands.
    Read r = read_cells(R"(<row r="1"><c r="A1" t="d"><v>2021-12-31T18:00:00</v></c><c r="B1" t="d"><v>12:00</v></c>)"
                        R"(<c r="C1" t="d"><v>31/12/2021</v></c><c r="D1" t="d"><v/></c></row>)"
                        R"(<row r="2"><c r="A2" t="str"><f>"a"&amp;CHAR(10)</f><v>a_x000A_</v></c>)"
                        R"(<c r="B2" t="inlineStr"><is><t>_x005F_x0009_</t></is></c></row>)"
                        R"(<row r="3"><c r="A3"><f t="dataTable" ref="A3:B4" dt2D="1" dtr="1" r1="E1" r2="E2"/><v>1</v></c>)"
                        R"(<c r="B3"><f t="dataTable" ref="B3:B4" dt2D="0" dtr="1" r1="E1"/><v>2</v></c>)"
                        R"(<c r="C3"><f t="dataTable" ref="C3:C4" r1="E2"></f><v>3</v></c>)"
                        R"(<c r="D3"><f t="dataTable" ref="D3">TABLE(E1,E2)</f><v>4</v></c></row>)");
    EXPECT_EQ(at(r.sheet, "A1").value, V::make_number(44561.75));
    EXPECT_EQ(at(r.sheet, "B1").value, V::make_number(0.5));
    EXPECT_EQ(at(r.sheet, "C1").value, V::make_text("31/12/2021"));
    EXPECT_EQ(at(r.sheet, "D1").value, V::empty());
    // Escapes are decoded in str values and inline text alike; in B2 the escaped underscore leaves
    // the next escape as literal text.
    EXPECT_EQ(at(r.sheet, "A2").value, V::make_text("a\n"));
    EXPECT_EQ(at(r.sheet, "B2").value, V::make_text("_x0009_"));
    EXPECT_EQ(at(r.sheet, "A3").formula, "TABLE(E1,E2)");
    EXPECT_EQ(at(r.sheet, "B3").formula, "TABLE(E1,)");
    EXPECT_EQ(at(r.sheet, "C3").formula, "TABLE(,E2)");
    EXPECT_EQ(at(r.sheet, "D3").formula, "TABLE(E1,E2)");
    EXPECT_EQ(at(r.sheet, "A3").formula_kind, FormulaKind::DataTable);
    EXPECT_EQ(r.warnings, (Strings{"sheet Data cell C1: unparsable date value '31/12/2021'"}));

    // The 1904 date system counts from 1 January 1904.
    SharedStrings strings;
    std::vector<std::string> warnings;
    TextBudget budget{1000};
    // read_sheet passes no date system, and that default gives the 1900 serials above; here
    // 1904-01-02 is one day past the 1904 epoch.
    auto sheet = read_worksheet(R"(<worksheet><sheetData><row r="1"><c r="A1" t="d"><v>1904-01-02</v></c></row>)"
                                R"(</sheetData></worksheet>)",
                                "Data", false, strings, warnings, budget, DateSystem::From1904);
    ASSERT_TRUE(sheet) << sheet.error();
    EXPECT_EQ(at(*sheet, "A1").value, V::make_number(1));
}

TEST(Worksheet, NumberWords) {
    // Cells without r take columns A to F in turn. A numeric v accepts the infinity words and NaN,
    // overflows to infinity and underflows to zero, while hex stays text.
    Read r = read_cells(R"(<row r="1"><c><v>inf</v></c><c><v>-Infinity</v></c><c><v>NaN</v></c><c><v>1e400</v></c><c><v>1e-400</v></c><c><v>0x10</v></c></row>)");
    EXPECT_EQ(at(r.sheet, "A1").value.number, std::numeric_limits<double>::infinity());
    EXPECT_EQ(at(r.sheet, "B1").value.number, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(at(r.sheet, "C1").value.number));
    EXPECT_EQ(at(r.sheet, "D1").value.number, std::numeric_limits<double>::infinity());
    EXPECT_EQ(at(r.sheet, "E1").value, V::make_number(0));
    EXPECT_EQ(at(r.sheet, "F1").value, V::make_text("0x10"));
}

TEST(Worksheet, PositionsFromRowsAndCells) {
    // A cell without r takes the column after the previous cell. One with r sets both row and
    // column for the cells after it, so C9 follows B9 inside the fourth row. Three cells are
    // dropped with a warning each: the one with the bad reference, the one on row 1048577 past the
    // grid, and the one that would sit right of XFD.
    Read r = read_cells(R"(<row r="3"><c><v>1</v></c><c><v>2</v></c><c r="E3"><v>5</v></c><c><v>6</v></c></row>)"
                        R"(<row><c><v>7</v></c><c r="B9"><v>9</v></c><c><v>10</v></c></row>)"
                        R"(<row r="6"><c r="bad"><v>x</v></c><c><v>44</v></c></row>)"
                        R"(<row r="1048577"><c><v>off grid</v></c></row>)"
                        R"(<row r="5"><c r="XFD5"/><c><v>past XFD</v></c></row>)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(at(r.sheet, "A3").value, V::make_number(1));
    EXPECT_EQ(at(r.sheet, "B3").value, V::make_number(2));
    EXPECT_EQ(at(r.sheet, "E3").value, V::make_number(5));
    EXPECT_EQ(at(r.sheet, "F3").value, V::make_number(6));
    EXPECT_EQ(at(r.sheet, "B9").value, V::make_number(9));
    EXPECT_EQ(at(r.sheet, "C9").value, V::make_number(10));
    // A row without r is the one after the previous row, so its cells are kept.
    EXPECT_EQ(at(r.sheet, "A4").value, V::make_number(7));
    EXPECT_EQ(at(r.sheet, "A6").value, V::make_number(44));  // an unparsable r leaves the counters alone
    // XFD is column 16384. Nine cells remain: four in row 3, then A4, B9, C9, A6 and XFD5.
    EXPECT_TRUE(r.sheet.cells.find({5, 16384}));
    EXPECT_EQ(r.sheet.cells.size(), 9u);
    const std::string unparsable = "sheet Data: cell with unparsable reference ignored";
    EXPECT_EQ(r.warnings, (Strings{unparsable, unparsable, unparsable}));
}

TEST(Worksheet, HiddenRowsAscendingOnce) {
    // hidden takes 1 or true. Rows come out sorted and without duplicates, so row 7, given first
    // and last, appears once at the end.
    Read r = read_cells(R"(<row r="7" hidden="1"/><row r="2" hidden="true"><c><v>1</v></c></row>)"
                        R"(<row r="3" hidden="0"/><row hidden="1"/><row r="7" hidden="1"/>)"
                        R"(<row r="1048577" hidden="1"/>)");
    ASSERT_EQ(r.error, "");
    // The row after 3 is 4; the row past the grid is no row.
    EXPECT_EQ(r.sheet.hidden_rows, (std::vector<uint32_t>{2, 4, 7}));
}

TEST(Worksheet, CellsOnlyInsideSheetData) {
    // Cells and values outside sheetData, before or after it, are dropped without any warning.
    Read r = read_sheet(R"(<c r="A1"><v>1</v></c><v>2</v><sheetData><row r="2"><c r="A2"><v>3</v></c></row></sheetData>)"
                        R"(<row r="4"><c r="A4"><v>4</v></c></row>)");
    EXPECT_EQ(r.sheet.cells.size(), 1u);
    EXPECT_EQ(at(r.sheet, "A2").value, V::make_number(3));
    EXPECT_TRUE(r.warnings.empty());
}

TEST(Worksheet, LaterCellReplacesEarlierAndOrderIsRowMajor) {
    // Cells iterate in row-major address order whatever the file order, and the second B5 replaces
    // both value and formula of the first.
    Read r = read_cells(R"(<row r="5"><c r="B5"><v>1</v></c></row><row r="2"><c r="C2"><v>2</v></c><c r="A2"><v>3</v></c></row>)"
                        R"(<row r="5"><c r="B5" t="str"><f>X</f><v>new</v></c></row>)");
    std::vector<std::string> order;
    for (const auto& [addr, cell] : r.sheet.cells) order.push_back(a1_text(addr));
    EXPECT_EQ(order, (Strings{"A2", "C2", "B5"}));
    EXPECT_EQ(at(r.sheet, "B5").value, V::make_text("new"));
    EXPECT_EQ(at(r.sheet, "B5").formula, "X");
}

TEST(Worksheet, FormulaKindsAndTexts) {
    // Formula text is trimmed and entity-decoded, and f is read even when it comes after v. An f
    // that is empty or holds only spaces leaves no formula and kind Normal. An array formula keeps
    // its text. The textless data-table f has no dtr, so A1 goes second.
    Read r = read_cells(R"(<row r="1">)"
                        R"(<c r="A1"><f> SUM(B1:B3) </f><v>6</v></c>)"
                        R"(<c r="B1"><f t="array" ref="B1:B2">{1;2}</f></c>)"
                        R"(<c r="C1"><f t="dataTable" ref="C1:C2" dt2D="0" r1="A1"/></c>)"
                        R"(<c r="D1"><f>   </f><v>1</v></c>)"
                        R"(<c r="E1"><f t="normal">1&lt;2</f></c>)"
                        R"(<c r="F1"><v>1</v><f>2+2</f></c>)"
                        R"(<c r="G1"><f/></c>)"
                        R"(</row>)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(at(r.sheet, "A1").formula, "SUM(B1:B3)");
    EXPECT_EQ(at(r.sheet, "A1").formula_kind, FormulaKind::Normal);
    EXPECT_EQ(at(r.sheet, "A1").value, V::make_number(6));
    EXPECT_EQ(at(r.sheet, "B1").formula, "{1;2}");
    EXPECT_EQ(at(r.sheet, "B1").formula_kind, FormulaKind::Array);
    EXPECT_EQ(at(r.sheet, "C1").formula, "TABLE(,A1)");  // what the empty data-table formula stands for
    EXPECT_EQ(at(r.sheet, "C1").formula_kind, FormulaKind::DataTable);
    EXPECT_FALSE(at(r.sheet, "D1").formula);
    EXPECT_EQ(at(r.sheet, "D1").formula_kind, FormulaKind::Normal);
    EXPECT_EQ(at(r.sheet, "E1").formula, "1<2");
    EXPECT_EQ(at(r.sheet, "F1").formula, "2+2");
    EXPECT_FALSE(at(r.sheet, "G1").formula);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(Worksheet, FormulaLengthWarningKeepsTheText) {
    // The cap counts characters: 8192 two-byte units pass although they take 16384 bytes, and one
    // more unit of either width warns. The formula is still stored, trimmed of the spaces put
    // around it.
    for (auto [chars, unit] : {std::pair{8192, "A"}, {8193, "A"}, {8192, "\xC3\xA9"}, {8193, "\xC3\xA9"}}) {
        std::string text;
        for (int i = 0; i < chars; ++i) text += unit;
        Read r = read_cells("<row r=\"2\"><c r=\"C2\"><f> " + text + " </f></c></row>");
        EXPECT_EQ(at(r.sheet, "C2").formula, text);
        Strings expected;
        if (chars > 8192) expected.push_back("sheet Data cell C2: formula over the 8192-char cap, kept but flagged");
        EXPECT_EQ(r.warnings, expected) << chars;
    }
}

TEST(Worksheet, SharedFormulaGroups) {
    // Children shift the master's relative references by their offset, so A1*2 from B1 becomes
    // A2*2 in B2 and A3*2 in B3, whose si +0 matches group 0. The absolute $A$1 stays unchanged,
    // and a child keeps its own cached value.
    Read r = read_cells(R"(<row r="1"><c r="B1"><f t="shared" si="0" ref="B1:B3">A1*2</f><v>2</v></c>)"
                        R"(<c r="C1"><f t="shared" si="1" ref="C1:C2">$A$1*2</f></c></row>)"
                        R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>4</v></c><c r="C2"><f t="shared" si="1"></f></c></row>)"
                        R"(<row r="3"><c r="B3"><f t="shared" si="+0"/></c></row>)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.warnings, Strings{});
    EXPECT_EQ(at(r.sheet, "B1").formula_kind, FormulaKind::SharedMaster);
    EXPECT_EQ(at(r.sheet, "B1").formula, "A1*2");
    EXPECT_EQ(at(r.sheet, "B2").formula_kind, FormulaKind::SharedChild);
    EXPECT_EQ(at(r.sheet, "B2").formula, "A2*2");
    EXPECT_EQ(at(r.sheet, "B2").value, V::make_number(4));
    EXPECT_EQ(at(r.sheet, "B3").formula, "A3*2");
    EXPECT_EQ(at(r.sheet, "C2").formula, "$A$1*2");
}

TEST(Worksheet, SharedChildrenBeforeTheirMasterAndFailures) {
    // B3 follows B2's A1+1 to get A2+1. B1 lies one row above B2, so A1 would move to row 0, and
    // that translation fails with a warning. A group with no master leaves its child without
    // formula. An empty shared f without si becomes a child without text and raises no warning.
    // Group 77 also raises no missing-master warning once its only child is replaced, which leaves
    // exactly two warnings.
    Read r = read_cells(R"(<row r="1"><c r="B1"><f t="shared" si="4"/></c><c r="D1"><f t="shared" si="9"/></c></row>)"
                        R"(<row r="2"><c r="B2"><f t="shared" si="4">A1+1</f></c></row>)"
                        R"(<row r="3"><c r="B3"><f t="shared" si="4"/></c><c r="E3"><f t="shared">A1</f></c><c r="F3"><f t="shared"/></c></row>)"
                        // A child whose address is rewritten by a plain cell is gone.
                        R"(<row r="5"><c r="C5"><f t="shared" si="77"/></c><c r="C5"><v>1</v></c></row>)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(at(r.sheet, "C5").formula_kind, FormulaKind::Normal);
    EXPECT_EQ(at(r.sheet, "B3").formula, "A2+1");  // master found although it follows a child
    EXPECT_FALSE(at(r.sheet, "B1").formula);
    EXPECT_EQ(at(r.sheet, "B1").formula_kind, FormulaKind::SharedChild);
    EXPECT_FALSE(at(r.sheet, "D1").formula);
    EXPECT_EQ(at(r.sheet, "D1").formula_kind, FormulaKind::SharedChild);
    EXPECT_EQ(at(r.sheet, "E3").formula_kind, FormulaKind::SharedMaster);  // no si: kept, not recorded
    EXPECT_EQ(at(r.sheet, "E3").formula, "A1");
    EXPECT_EQ(at(r.sheet, "F3").formula_kind, FormulaKind::SharedChild);
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "sheet Data cell B1: shared formula translation failed: shared formula translation moves A1 out of the grid");
    EXPECT_EQ(r.warnings[1], "sheet Data cell D1: shared formula group 9 has no master cell");
}

TEST(Worksheet, MergesDimensionAndValidations) {
    // The first dimension is kept, and the unparsable second one does not replace it. Merges are
    // normalised like range texts: C3:A1 becomes A1:C3, a single cell is a range, A1: is dropped
    // and a third part is ignored. Validations are counted per element, two in dataValidations and
    // one in extLst, and the count attribute is ignored.
    Read r = read_sheet(R"(<dimension ref="A1:C3"/><dimension ref="nonsense"/><sheetData><row r="1"><c r="A1"/></row></sheetData>)"
                        R"(<mergeCells><mergeCell ref="C3:A1"/><mergeCell ref="B5"/><mergeCell ref="A1:"/><mergeCell ref="D1:E2:F9"/></mergeCells>)"
                        R"(<dataValidations count="9"><dataValidation type="list"><formula1>"a,b"</formula1></dataValidation><dataValidation/></dataValidations>)"
                        R"(<extLst><x14:dataValidation xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"/></extLst>)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.sheet.name, "Data");
    EXPECT_EQ(r.sheet.dimension, (CellRange{1, 1, 3, 3}));
    EXPECT_EQ(r.sheet.merges, (std::vector<CellRange>{{1, 1, 3, 3}, {5, 2, 5, 2}, {1, 4, 2, 5}}));
    EXPECT_EQ(r.sheet.data_validations, 3u);
}

TEST(Worksheet, OddNesting) {
    // A cell started inside another replaces it; text outside the buffers is ignored.
    Read r = read_cells(R"(<row r="1"><c r="A1"><v>1<c r="B1"/>2</v></c><c r="C1"><is><t>no type</t></is><v>3</v></c></row>)");
    ASSERT_EQ(r.error, "");
    EXPECT_FALSE(r.sheet.cells.find({1, 1}));
    EXPECT_EQ(at(r.sheet, "B1").value, V::empty());
    EXPECT_EQ(at(r.sheet, "C1").value, V::make_number(3));
}

TEST(Worksheet, CellCap) {
    // 1048576 cells: 65536 rows of 16.
    std::string cells;
    // Each <c/> is 4 bytes and each row's tags stay under 24 bytes, so the reserve holds the whole
    // text.
    cells.reserve(1048576 * 4 + 65536 * 24);
    for (int row = 1; row <= 65536; ++row) {
        cells += "<row r=\"" + std::to_string(row) + "\">";
        for (int i = 0; i < 16; ++i) cells += "<c/>";
        cells += "</row>";
    }
    Read full = read_cells(cells);
    ASSERT_EQ(full.error, "");
    EXPECT_EQ(full.sheet.cells.size(), 1048576u);
    const std::string over = "sheet Data has more than 1048576 cells";
    // One cell beyond 1048576, on a new row, fails the read with the cap message instead of a
    // warning.
    EXPECT_EQ(read_cells(cells + "<row r=\"65537\"><c/></row>").error, over);
    // The check comes before the store, so even a rewrite fails at the cap.
    EXPECT_EQ(read_cells(cells + "<row r=\"1\"><c r=\"A1\"/></row>").error, over);
}

TEST(Worksheet, XmlErrorFailsWithoutSheetName) {
    Read r = read_cells(R"(<row r="1"><c r="A1"><v>&bogus;</v></c></row>)");
    // The error is the XML reader's message alone, with no sheet or cell prefix.
    EXPECT_EQ(r.error, "unknown XML entity '&bogus;'");
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

TEST(Worksheet, TranslatedSharedFormulasAreBudgetedSharedStringsAreNot) {
    // Cells naming a shared string view its one copy, so they cost the
    // budget nothing however many there are.
    std::string six = R"(<row r="1"><c t="s"><v>0</v></c><c t="s"><v>0</v></c><c t="s"><v>0</v></c><c t="s"><v>0</v></c><c t="s"><v>0</v></c></row><row r="2"><c t="s"><v>0</v></c></row>)";
    // A one-byte budget still admits six cells naming string 0, and every one of them points at
    // the same character data.
    Read strings = read_sheet("<sheetData>" + six + "</sheetData>", 3, 1);
    EXPECT_EQ(strings.error, "");
    ASSERT_EQ(strings.sheet.cells.size(), 6u);
    for (const auto& [addr, cell] : strings.sheet.cells) {
        EXPECT_EQ(cell.value.text, "s0");
        EXPECT_EQ(cell.value.text.data(), strings.sheet.cells.begin()->second.value.text.data());
    }
    // A master of 4 characters translated for three children takes 12 bytes.
    std::string group = R"(<row r="1"><c r="A1"><f t="shared" si="0">B1*2</f></c></row>)"
                        R"(<row r="2"><c r="A2"><f t="shared" si="0"/></c></row><row r="3"><c r="A3"><f t="shared" si="0"/></c></row>)"
                        R"(<row r="4"><c r="A4"><f t="shared" si="0"/></c></row>)";
    // A cap of 12 passes and 11 fails, so the master's own text is not charged, only the
    // translated copies.
    EXPECT_EQ(read_sheet("<sheetData>" + group + "</sheetData>", 3, 12).error, "");
    EXPECT_EQ(read_sheet("<sheetData>" + group + "</sheetData>", 3, 11).error,
              "cell texts from shared strings and shared formulas over the 11-byte cap");
}

}  // namespace
}  // namespace cellvet
