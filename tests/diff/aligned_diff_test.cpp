// The aligned diff through run_diff: structure edits found from row and
// column signatures, and every cell change with its class. The new versions
// hold the formulas as the spreadsheet application rewrites them when rows or
// columns are inserted, deleted or moved.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/diff_summary.h"
#include "diff/run_diff.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using test::make_sheet;
using test::make_workbook;
using test::num;
using test::text;

// Runs the diff with alignment on; the two file names only label the report.
DiffReport aligned(const Workbook& a, const Workbook& b) {
    return run_diff(a, "a.xlsx", b, "b.xlsx", DiffOptions{.align = true});
}

// One line per structure edit ("rows_inserted 10:12 3 (4 cells)") and per change
// ("input added A10 (was A9): - -> 999 <- B3,C4 of 2").
std::vector<std::string> describe(const DiffReport& report) {
    // Structure edits come first and then cell changes, each in report order, so every expected
    // vector also fixes the order of the report.
    std::vector<std::string> out;
    for (const StructureEdit& e : report.structure_edits)
        out.push_back(e.sheet + " " + e.kind + " " + e.range + " " + std::to_string(e.count) + " (" +
                      std::to_string(e.cells) + " cells)" + (e.to ? " to " + *e.to : ""));
    for (const CellChange& c : report.cell_changes) {
        // No expected line in this file says unclassified, so every change in these cases must
        // carry alignment details.
        if (!c.aligned) {
            out.push_back("unclassified " + c.cell);
            continue;
        }
        std::string line = c.aligned->change_class + " " + c.kind + " " + c.sheet + "!" + c.cell;
        // old_cell is present when alignment found the cell at a different address in the old
        // sheet, as with "C6 (was C7)" after row 3 is deleted.
        if (c.aligned->old_cell) line += " (was " + *c.aligned->old_cell + ")";
        // An absent side, such as the old value of an added cell, prints as "-".
        line += ": " + c.old_value.value_or("-") + " -> " + c.new_value.value_or("-");
        // A knock-on change lists its causes and their count. "<- of 0" is a knock-on with no cell
        // change as cause, such as a total that follows a deleted row.
        if (c.is_knock_on()) {
            line += " <-";
            for (const std::string& cause : c.aligned->causes) line += " " + cause;
            line += " of " + std::to_string(c.aligned->cause_count);
        }
        out.push_back(line);
    }
    return out;
}

// A small ledger: amounts in A, doubled in B by a formula, a total in C7 and
// a formula in D7 reading two rows on either side of row 3.
Sheet ledger(std::string name = "S") {
    // The cached values match the formulas: C7 is 2+4+6+8+10+12 = 42, and D7 is A2+A5 = 2+5 = 7.
    return make_sheet(std::move(name), {{"A1", num(1)},
                                        {"B1", num(2, "A1*2")},
                                        {"A2", num(2)},
                                        {"B2", num(4, "A2*2")},
                                        {"A3", num(3)},
                                        {"B3", num(6, "A3*2")},
                                        {"A4", num(4)},
                                        {"B4", num(8, "A4*2")},
                                        {"A5", num(5)},
                                        {"B5", num(10, "A5*2")},
                                        {"A6", num(6)},
                                        {"B6", num(12, "A6*2")},
                                        {"C7", num(42, "SUM(B1:B6)")},
                                        {"D7", num(7, "A2+A5")}});
}

// One aligned case, with the describe lines it must give and the moved-cell count.
struct AlignCase {
    const char* label;
    Workbook a;
    Workbook b;
    std::vector<std::string> expected;
    // In these cases this works out as the cells found at a new address with nothing reported for
    // them. For the row inserted at 3, the eight cells of old rows 3 to 6 plus C7 and D7 give 10.
    // After row 3 is deleted, the six cells of rows 4 to 6 plus D7 give 7, since C7 is reported.
    uint64_t cells_moved;
};

TEST(AlignedDiff, StructureEditsAndClassifiedChanges) {
    // When row 3 is deleted, C7's total loses B3 and reads as a knock-on with no cause. A formula
    // that pointed into a deleted row and now shows #REF! is a knock-on, while C4 now reading A1
    // instead of the deleted A2 is a formula change. Unrelated sheets give value changes, not
    // inserted or deleted rows.
    const std::vector<AlignCase> cases = {
        {"identical workbooks", make_workbook({ledger()}), make_workbook({ledger()}), {}, 0},
        {"row inserted at 3 with one value typed; references across it move",
         make_workbook({ledger()}),
         make_workbook({make_sheet("S", {{"A1", num(1)},
                                         {"B1", num(2, "A1*2")},
                                         {"A2", num(2)},
                                         {"B2", num(4, "A2*2")},
                                         {"A3", num(100)},
                                         {"A4", num(3)},
                                         {"B4", num(6, "A4*2")},
                                         {"A5", num(4)},
                                         {"B5", num(8, "A5*2")},
                                         {"A6", num(5)},
                                         {"B6", num(10, "A6*2")},
                                         {"A7", num(6)},
                                         {"B7", num(12, "A7*2")},
                                         {"C8", num(42, "SUM(B1:B7)")},
                                         {"D8", num(7, "A2+A6")}})}),
         {"S rows_inserted 3:3 1 (1 cells)", "input added S!A3: - -> 100"},
         10},
        {"row deleted: its cells go with it, and the total follows",
         make_workbook({ledger()}),
         make_workbook({make_sheet("S", {{"A1", num(1)},
                                         {"B1", num(2, "A1*2")},
                                         {"A2", num(2)},
                                         {"B2", num(4, "A2*2")},
                                         {"A3", num(4)},
                                         {"B3", num(8, "A3*2")},
                                         {"A4", num(5)},
                                         {"B4", num(10, "A4*2")},
                                         {"A5", num(6)},
                                         {"B5", num(12, "A5*2")},
                                         {"C6", num(36, "SUM(B1:B5)")},
                                         {"D6", num(7, "A2+A4")}})}),
         {"S rows_deleted 3:3 1 (2 cells)", "knock_on value S!C6 (was C7): 42 -> 36 <- of 0"},
         7},
        {"a reference into a deleted row becomes #REF!; anything else is a formula change",
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"A2", num(2)}, {"A3", num(3)}, {"B4", num(2, "A2")},
                                         {"C4", num(2, "A2")}})}),
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"A2", num(3)}, {"B3", text("#REF!", "#REF!")},
                                         {"C3", num(1, "A1")}})}),
         {"S rows_deleted 2:2 1 (1 cells)", "formula value+formula S!C3 (was C4): 2 -> 1",
          "knock_on value S!B3 (was B4): 2 -> #REF! <- of 0"},
         1},
        {"two rows deleted; the row below them, whose reference was deleted, still finds its old self",
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B1", text("t1")}, {"C1", num(1, "A1")},
                                         {"A2", num(2)}, {"B2", text("t2")}, {"C2", num(3, "C1+A2")},
                                         {"A3", num(3)}, {"B3", text("t3")}, {"C3", num(6, "C2+A3")},
                                         {"A4", num(4)}, {"B4", text("t4")}, {"C4", num(10, "C3+A4")},
                                         {"A5", num(5)}, {"B5", text("t5")}, {"C5", num(15, "C4+A5")},
                                         {"A6", num(6)}, {"B6", text("t6")}, {"C6", num(21, "C5+A6")}})}),
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B1", text("t1")}, {"C1", num(1, "A1")},
                                         {"A2", num(2)}, {"B2", text("t2")}, {"C2", num(3, "C1+A2")},
                                         {"A3", num(5)}, {"B3", text("t5")}, {"C3", text("#REF!", "#REF!+A3")},
                                         {"A4", num(6)}, {"B4", text("t6")}, {"C4", text("#REF!", "C3+A4")}})}),
         {"S rows_deleted 3:4 2 (6 cells)", "knock_on value S!C3 (was C5): 15 -> #REF! <- of 0",
          "knock_on value S!C4 (was C6): 21 -> #REF! <- of 0"},
         4},
        {"column inserted at B",
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B1", num(2, "A1+1")}, {"C1", num(4, "B1*2")},
                                         {"A2", num(5)}, {"B2", num(6, "A2+1")}, {"C2", num(12, "B2*2")}})}),
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B1", text("note")}, {"C1", num(2, "A1+1")},
                                         {"D1", num(4, "C1*2")}, {"A2", num(5)}, {"C2", num(6, "A2+1")},
                                         {"D2", num(12, "C2*2")}})}),
         {"S columns_inserted B:B 1 (1 cells)", "input added S!B1: - -> note"},
         4},
        {"block of two rows moved down",
         make_workbook({make_sheet("S", {{"A1", text("r1")}, {"A2", text("r2")}, {"A3", text("r3")},
                                         {"A4", text("r4")}, {"A5", text("r5")}, {"A6", text("r6")},
                                         {"A7", text("r7")}, {"A8", text("r8")}})}),
         make_workbook({make_sheet("S", {{"A1", text("r1")}, {"A2", text("r4")}, {"A3", text("r5")},
                                         {"A4", text("r6")}, {"A5", text("r2")}, {"A6", text("r3")},
                                         {"A7", text("r7")}, {"A8", text("r8")}})}),
         {"S rows_moved 2:3 2 (2 cells) to 5:6"},
         5},
        {"an input edit and its knock-on values, through a formula chain and a defined name",
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B1", num(2, "A1*2")}, {"A2", num(2)},
                                         {"B2", num(4, "A2*2")}, {"C3", num(6, "SUM(B1:B2)")},
                                         {"E1", num(0.5)}, {"F1", num(0.5, "A1*Rate")}})},
                       {DefinedName{"Rate", "S!$E$1", std::nullopt}}),
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B1", num(2, "A1*2")}, {"A2", num(20)},
                                         {"B2", num(40, "A2*2")}, {"C3", num(42, "SUM(B1:B2)")},
                                         {"E1", num(2)}, {"F1", num(2, "A1*Rate")}})},
                       {DefinedName{"Rate", "S!$E$1", std::nullopt}}),
         {"input value S!E1: 0.5 -> 2", "input value S!A2: 2 -> 20", "knock_on value S!F1: 0.5 -> 2 <- E1 of 1",
          "knock_on value S!B2: 4 -> 40 <- A2 of 1", "knock_on value S!C3: 6 -> 42 <- A2 of 1"},
         0},
        {"a formula rewritten, and the total that reads it",
         make_workbook({ledger()}),
         make_workbook({[] {
             // Copies the ledger and replaces B3 and C7; the sheet keys are {row, column}, so {3,
             // 2} is B3 and {7, 3} is C7.
             Sheet s = ledger();
             *s.cells.find({3, 2}) = num(9, "A3*3");
             *s.cells.find({7, 3}) = num(45, "SUM(B1:B6)");
             return s;
         }()}),
         {"formula value+formula S!B3: 6 -> 9", "knock_on value S!C7: 42 -> 45 <- B3 of 1"},
         0},
        {"two sheets with nothing in common compare cell by cell",
         make_workbook({make_sheet("S", {{"A1", text("x")}, {"A2", text("y")}})}),
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"B2", num(2)}, {"A3", num(3)}})}),
         {"input value S!A1: x -> 1", "input removed S!A2: y -> -", "input added S!B2: - -> 2",
          "input added S!A3: - -> 3"},
         0},
        {"a change on another sheet is a cause too",
         make_workbook({make_sheet("In", {{"A1", num(1)}}), make_sheet("Out", {{"A1", num(1, "In!A1")}})}),
         make_workbook({make_sheet("In", {{"A1", num(5)}}), make_sheet("Out", {{"A1", num(5, "In!A1")}})}),
         {"input value In!A1: 1 -> 5", "knock_on value Out!A1: 1 -> 5 <- In!A1 of 1"},
         0},
        {"a row inserted on a sheet that another sheet reads",
         make_workbook({make_sheet("In", {{"A1", text("h")}, {"A2", num(2)}}),
                        make_sheet("Out", {{"A1", num(2, "In!A2")}, {"B1", num(2, "In!A2")}})}),
         make_workbook({make_sheet("In", {{"A1", text("h")}, {"A3", num(2)}}),
                        make_sheet("Out", {{"A1", num(2, "In!A3")}, {"B1", num(2, "In!A2")}})}),
         {"In rows_inserted 2:2 1 (0 cells)", "formula formula Out!B1: 2 -> 2"},
         1},
    };
    // SCOPED_TRACE adds the case label to every failure reported in this iteration.
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.label);
        const DiffReport report = aligned(c.a, c.b);
        EXPECT_EQ(describe(report), c.expected);
        EXPECT_EQ(report.summary.cells_moved, c.cells_moved);
        // total_changes counts structure edits plus cell changes; moved cells are counted apart
        // and add nothing to it.
        EXPECT_EQ(report.summary.total_changes, report.structure_edits.size() + report.cell_changes.size());
    }
}

// The acceptance case: 500 rows of a number, a text, a running total chained
// to the row above and a formula using a defined name; one row inserted at 10
// with one number typed into it.
Workbook running_totals(bool inserted) {
    // Columns hold A the number i, B a text, C the running total and D the number times Rate, with
    // the rate itself in F1. In the inserted version, items from 10 on sit one row lower.
    Sheet sheet;
    sheet.name = "Sheet1";
    sheet.cells.insert_or_assign({1, 6}, num(0.5));  // F1, the rate
    double total = 0;
    for (uint32_t i = 1; i <= 500; ++i) {
        // For example, with inserted set, i = 9 stays on row 9, i = 10 goes to row 11, and row 10
        // is left for the typed number.
        const uint32_t row = inserted && i >= 10 ? i + 1 : i;
        const std::string r = std::to_string(row);
        total += i;
        sheet.cells.insert_or_assign({row, 1}, num(i));
        sheet.cells.insert_or_assign({row, 2}, text("item " + std::to_string(i)));
        // The chain skips the inserted row, as the application rewrites it.
        const uint32_t above = inserted && i == 10 ? row - 2 : row - 1;
        sheet.cells.insert_or_assign(
            {row, 3}, num(total, i == 1 ? std::string("A1") : "C" + std::to_string(above) + "+A" + r));
        sheet.cells.insert_or_assign({row, 4}, num(i * 0.5, "A" + r + "*Rate"));
    }
    // The typed 999 is read by no formula, so it can only be an input change.
    if (inserted) sheet.cells.insert_or_assign({10, 1}, num(999));
    sheet.cells.finish();
    // Rate is a workbook-scoped name with an absolute reference to F1.
    return make_workbook({std::move(sheet)}, {DefinedName{"Rate", "Sheet1!$F$1", std::nullopt}});
}

TEST(AlignedDiff, OneRowInsertedIntoFiveHundredReadsAsTwoChanges) {
    // Without alignment, each shifted cell is compared at its address, giving more than 1900
    // changes.
    const DiffReport plain = run_diff(running_totals(false), "a.xlsx", running_totals(true), "b.xlsx");
    EXPECT_GT(plain.summary.total_changes, 1900u);

    const DiffReport report = aligned(running_totals(false), running_totals(true));
    EXPECT_EQ(describe(report),
              (std::vector<std::string>{"Sheet1 rows_inserted 10:10 1 (1 cells)", "input added Sheet1!A10: - -> 999"}));
    EXPECT_EQ(report.summary.total_changes, 2u);
    // Old rows 10 to 500 are 491 rows of four cells each, all found one row lower: 491 × 4 = 1964,
    // the count the summary line below prints.
    EXPECT_EQ(report.summary.cells_moved, 491u * 4);
    // The summary line gives totals by class, followed by one indented line per structure edit and
    // per input change.
    EXPECT_EQ(diff_summary(report),
              "a.xlsx vs b.xlsx: 2 change(s) \u2014 1 structure edit(s), 1 input change(s), 0 formula change(s), "
              "0 knock-on value(s), 1964 cell(s) moved, 0 sheet(s) added, 0 removed, 0 name change(s)\n"
              "  Sheet1: row 10 inserted\n"
              "  Sheet1!A10 [input]: - -> 999\n");
}

// Sheets that share nothing leave no anchor and defeat the bounded search:
// the comparison falls back to cell by cell instead of taking quadratic time.
TEST(AlignedDiff, LargeSheetsWithNothingInCommonCompareInPlace) {
    // Text in every old row and a number in every new one leave no row signature shared between
    // the sheets.
    Sheet old_sheet, new_sheet;
    old_sheet.name = new_sheet.name = "S";
    for (uint32_t row = 1; row <= 30000; ++row) {
        old_sheet.cells.insert_or_assign({row, 1}, text("a" + std::to_string(row)));
        new_sheet.cells.insert_or_assign({row, 1}, num(row));
    }
    const DiffReport report = aligned(make_workbook({std::move(old_sheet)}), make_workbook({std::move(new_sheet)}));
    EXPECT_TRUE(report.structure_edits.empty());
    // Each of the 30000 rows shows up as a value change in place, with no structure edit.
    ASSERT_EQ(report.cell_changes.size(), 30000u);
    EXPECT_EQ(describe(report)[29999], "input value S!A30000: a30000 -> 30000");
}


// A block of rows, one per label: the label in A, a number in B and B doubled
// in C, as the application keeps them whatever rows came or went.
Workbook labelled_rows(const std::vector<std::string>& labels) {
    WorkbookBuilder b;
    b.sheet("S");
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string row = std::to_string(i + 1);
        // Each label gives its own number, length times 7 plus its last digit: "Item 9" gives 6 ×
        // 7 + 9 = 51 and "Item 10" gives 49. Labels must be non-empty and end in a digit.
        const double x = double(labels[i].size() * 7 + (labels[i].back() - '0'));
        b.text("A" + row, labels[i]).number("B" + row, x).formula("C" + row, "B" + row + "*2",
                                                                   CellValue::make_number(2 * x));
    }
    return b.build();
}

// Lists "Item first" to "Item last", leaving out the numbers in left_out and adding "New i" right
// after i for each i in added_after. items(1, 12, {5, 9}, {3, 7}) puts New 3 on row 4 and New 7 on
// row 8.
std::vector<std::string> items(int first, int last, std::vector<int> left_out = {}, std::vector<int> added_after = {}) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        // A number that is left out but also in added_after still gets its "New" line.
        if (std::find(left_out.begin(), left_out.end(), i) == left_out.end()) out.push_back("Item " + std::to_string(i));
        if (std::find(added_after.begin(), added_after.end(), i) != added_after.end())
            out.push_back("New " + std::to_string(i));
    }
    return out;
}

// Several separate edits of one sheet, each found where it was made: none
// is traded for a cell change, and no empty line is reported as inserted.
TEST(AlignedDiff, SeparateRowEditsAreEachFoundExactly) {
    struct Case {
        const char* label;
        std::vector<std::string> old_rows, new_rows;
        std::vector<std::string> expected;
    };
    // Rows deleted are reported only as structure edits, but rows inserted or appended also list
    // each added cell. Inputs are listed before formulas, and each kind in row order.
    const Case cases[] = {
        {"four deletions, the last at the end of the block", items(1, 14), items(1, 14, {8, 10, 12, 14}),
         {"S rows_deleted 8:8 1 (3 cells)", "S rows_deleted 10:10 1 (3 cells)", "S rows_deleted 12:12 1 (3 cells)",
          "S rows_deleted 14:14 1 (3 cells)"}},
        {"four deletions inside the block", items(1, 20), items(1, 20, {8, 10, 12, 14}),
         {"S rows_deleted 8:8 1 (3 cells)", "S rows_deleted 10:10 1 (3 cells)", "S rows_deleted 12:12 1 (3 cells)",
          "S rows_deleted 14:14 1 (3 cells)"}},
        {"the last two rows deleted", items(1, 10), items(1, 8), {"S rows_deleted 9:10 2 (6 cells)"}},
        // The same edit the other way: rows added below the block are inserted lines.
        {"two rows appended", items(1, 8), items(1, 10),
         {"S rows_inserted 9:10 2 (6 cells)", "input added S!A9: - -> Item 9", "input added S!B9: - -> 51",
          "input added S!A10: - -> Item 10", "input added S!B10: - -> 49", "formula added S!C9: - -> 102",
          "formula added S!C10: - -> 98"}},
        {"inserts and deletes alternating", items(1, 12), items(1, 12, {5, 9}, {3, 7}),
         {"S rows_deleted 5:5 1 (3 cells)", "S rows_deleted 9:9 1 (3 cells)", "S rows_inserted 4:4 1 (3 cells)",
          "S rows_inserted 8:8 1 (3 cells)", "input added S!A4: - -> New 3", "input added S!B4: - -> 38",
          "input added S!A8: - -> New 7", "input added S!B8: - -> 42", "formula added S!C4: - -> 76",
          "formula added S!C8: - -> 84"}},
    };
    for (const Case& c : cases) {
        // The label is streamed into each failure, since this loop sets no trace scope.
        const DiffReport report = aligned(labelled_rows(c.old_rows), labelled_rows(c.new_rows));
        EXPECT_EQ(describe(report), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

// A column inserted by a writer that moves cells but not formula text (openpyxl's
// insert_cols): the new empty column C must read as inserted, and not be
// matched with the empty room past the old sheet's last column, which cut the
// old columns C and D off as deleted.
TEST(AlignedDiff, EmptyColumnInsertedIsNotMatchedWithRoom) {
    // The old sheet has quarterly amounts in B and C, their sum in D and a total row whose SUM
    // formulas read row 2.
    const Workbook old_book = make_workbook({make_sheet(
        "S", {{"A1", text("Item")}, {"B1", text("Q1")}, {"C1", text("Q2")}, {"D1", text("Total")},
              {"A2", text("Rent")}, {"B2", num(1200)}, {"C2", num(1250)}, {"D2", num(2450, "B2+C2")},
              {"A3", text("Total")}, {"B3", num(1200, "SUM(B2:B2)")}, {"C3", num(1250, "SUM(C2:C2)")},
              {"D3", num(2450, "SUM(D2:D2)")}})});
    // Cells from column C on sit one column to the right, but every formula keeps its old text, so
    // E2 still reads B2+C2.
    const Workbook new_book = make_workbook({make_sheet(
        "S", {{"A1", text("Item")}, {"B1", text("Q1")}, {"D1", text("Q2")}, {"E1", text("Total")},
              {"A2", text("Rent")}, {"B2", num(1200)}, {"D2", num(1250)}, {"E2", num(2450, "B2+C2")},
              {"A3", text("Total")}, {"B3", num(1200, "SUM(B2:B2)")}, {"D3", num(1250, "SUM(C2:C2)")},
              {"E3", num(2450, "SUM(D2:D2)")}})});
    const std::vector<std::string> lines = describe(aligned(old_book, new_book));
    ASSERT_FALSE(lines.empty());
    // The insertion at C carries no cells, since the new column C is empty.
    EXPECT_EQ(lines[0], "S columns_inserted C:C 1 (0 cells)");
    // Exactly one line may name a column edit, so no old column is also reported as deleted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("columns_") != std::string::npos; }), 1);
}

}  // namespace
}  // namespace cellvet
