#include "cli/diff_summary.h"

#include <gtest/gtest.h>

namespace cellvet {
namespace {

// A report with escapes in each kind of field; CellChange fields are sheet, cell, kind, old and
// new value, old and new formula.
DiffReport sample_report() {
    DiffReport r;
    r.file_a = "old\x1b[31m.xlsx";
    r.file_b = "new.xlsx";
    r.sheets_added = {"Added\x1b"};
    r.sheets_removed = {"Gone", "\u202eevil"};
    r.cell_changes = {
        {"Data\x1b", "B7", "added", std::nullopt, "12", std::nullopt, "SUM(A1:A3)"},
        {"Data", "C1", "removed", "", std::nullopt, std::nullopt, std::nullopt},
        {"Data", "D2", "value", "5", "6", "B1*2", "B1*2"},
        {"Data", "E3", "value+formula", "5", "6", "A1+1", "A1+2"},
        {"Data", "F4", "formula", "3", "3", std::nullopt, "1+2"},
        {"Data", "G5", "value", "line\nbreak", "tab\there", std::nullopt, std::nullopt},
    };
    // Name changes: name, kind, old and new text; absent text prints as "-".
    r.name_changes = {
        {"Rate", "changed", "S!$A$1", "S!$A$2"},
        {"Old\x7f", "removed", "S!$B$1", std::nullopt},
        {"New", "added", std::nullopt, "S!$C$1"},
    };
    r.external_link_changes = {"added external link: ext/\x1b.xml", "removed external link: old.xml"};
    // Summary fields in header order: sheets added, removed, cells added, removed, value, formula
    // and name changes, then the total of 14.
    r.summary = {1, 2, 1, 1, 3, 3, 3, 14};
    return r;
}

TEST(DiffSummary, EveryLineInOrderWithForeignTextEscaped) {
    // Order is sheets added, sheets removed, cell changes, name changes, external links. C1's old
    // value is an empty string and prints as nothing, while an absent value prints "-". Only the
    // value+formula cell gets a formula line; D2 and F4 have formulas, but none is printed.
    EXPECT_EQ(diff_summary(sample_report()),
              "old\\u{1b}[31m.xlsx vs new.xlsx: 14 change(s) \u2014 1 sheet(s) added, 2 removed, 1 cell(s) added, "
              "1 removed, 3 value change(s), 3 formula change(s), 3 name change(s)\n"
              "  sheet added: Added\\u{1b}\n"
              "  sheet removed: Gone\n"
              "  sheet removed: \\u{202e}evil\n"
              "  Data\\u{1b}!B7 [added]: - -> 12\n"
              "  Data!C1 [removed]:  -> -\n"
              "  Data!D2 [value]: 5 -> 6\n"
              "  Data!E3 [value+formula]: 5 -> 6\n"
              "      formula: =A1+1 -> =A1+2\n"
              "  Data!F4 [formula]: 3 -> 3\n"
              "  Data!G5 [value]: line\\u{a}break -> tab\\u{9}here\n"
              "  name 'Rate' [changed]: S!$A$1 -> S!$A$2\n"
              "  name 'Old\\u{7f}' [removed]: S!$B$1 -> -\n"
              "  name 'New' [added]: - -> S!$C$1\n"
              "  added external link: ext/\\u{1b}.xml\n"
              "  removed external link: old.xml\n");
}

TEST(DiffSummary, NoChangeIsTheHeaderAlone) {
    // A default report has no lines after the header.
    DiffReport r;
    r.file_a = "a.xlsx";
    r.file_b = "a.xlsx";
    EXPECT_EQ(diff_summary(r),
              "a.xlsx vs a.xlsx: 0 change(s) \u2014 0 sheet(s) added, 0 removed, 0 cell(s) added, 0 removed, "
              "0 value change(s), 0 formula change(s), 0 name change(s)\n");
}

CellChange classified(std::string sheet, std::string cell, std::string change_class, std::string kind,
                      std::optional<std::string> old_value, std::optional<std::string> new_value,
                      std::optional<std::string> old_formula = std::nullopt,
                      std::optional<std::string> new_formula = std::nullopt) {
    // Brace order matches the positional CellChange fields used in sample_report.
    CellChange c{std::move(sheet), std::move(cell), std::move(kind), std::move(old_value), std::move(new_value),
                 std::move(old_formula), std::move(new_formula)};
    // aligned is a shared_ptr, so copying a change copies the pointer and not the AlignedChange.
    c.aligned = std::make_shared<AlignedChange>();
    c.aligned->change_class = std::move(change_class);
    return c;
}

// Blocks per sheet in the order the sheets first appear; knock-on values are
// one counting line naming the first and its causes.
TEST(DiffSummary, AlignedReportIsOneBlockPerSheet) {
    DiffReport r;
    r.file_a = "a.xlsx";
    r.file_b = "b.xlsx";
    r.aligned = true;
    // StructureEdit fields: sheet, kind, range, count, cells, and a destination used only by the
    // move.
    r.structure_edits = {{"Data", "rows_deleted", "10:12", 3, 30, std::nullopt},
                         {"Data", "columns_inserted", "C:C", 1, 3, std::nullopt},
                         {"Data", "columns_moved", "C:D", 2, 8, "F:G"},
                         {"Other\x1b", "rows_inserted", "4:4", 1, 0, std::nullopt}};
    CellChange moved = classified("Data", "A21", "input", "value", "20", "1000");
    // old_cell makes the line read "A21 (was A24)".
    moved.aligned->old_cell = "A24";
    CellChange knock_on = classified("Data", "D2", "knock_on", "value", "5", "6", "B2*2", "B2*2");
    knock_on.aligned->causes = {"A2", "Other!B1", "C9"};
    // Three causes are named and cause_count is 5, so the line ends "and 2 more".
    knock_on.aligned->cause_count = 5;
    CellChange grouped = classified("Data", "E2", "knock_on", "value", "1", "2", "D2", "D2");
    // The group stands for 8 cells, so Data's knock-on count is 1 for D2 + 8 = 9.
    grouped.group = CellGroup{"E2:E9", 8};
    r.cell_changes = {
        moved,
        classified("Data", "B3", "formula", "added", std::nullopt, "7", std::nullopt, "A3+4"),
        classified("Data", "B4", "formula", "value+formula", "1", "2", "A4", "A4*2"),
        knock_on,
        grouped,
        classified("Other\x1b", "A1", "knock_on", "value", "1", "2", "Data!A1", "Data!A1"),
    };
    // Header counts are set by hand and printed as given.
    r.summary.total_changes = 10;
    r.summary.structure_edits = 4;
    r.summary.cells_moved = 12;
    r.summary.input_changes = 1;
    r.summary.formula_changes = 2;
    r.summary.knock_on_changes = 3;
    // Data's block holds its three edits, then its changes, then one knock-on line naming D2 as
    // the first. Other's insertion with 0 cells has no "with them" part, and its knock-on line has
    // no causes. The bracket shows the change class, so B3, of kind "added", reads [formula] with
    // "-" for the missing old formula.
    EXPECT_EQ(diff_summary(r),
              "a.xlsx vs b.xlsx: 10 change(s) \u2014 4 structure edit(s), 1 input change(s), 2 formula change(s), "
              "3 knock-on value(s), 12 cell(s) moved, 0 sheet(s) added, 0 removed, 0 name change(s)\n"
              "  Data: rows 10\u201312 deleted (30 cell(s) with them)\n"
              "  Data: column C inserted\n"
              "  Data: columns C\u2013D moved to F\u2013G\n"
              "  Data!A21 (was A24) [input]: 20 -> 1000\n"
              "  Data!B3 [formula]: - -> 7\n"
              "      formula: - -> =A3+4\n"
              "  Data!B4 [formula]: 1 -> 2\n"
              "      formula: =A4 -> =A4*2\n"
              "  Data: 9 value(s) changed as a consequence (e.g. Data!D2 because of A2, Other!B1, C9 and 2 more)\n"
              "  Other\\u{1b}: row 4 inserted\n"
              "  Other\\u{1b}: 1 value(s) changed as a consequence (e.g. Other\\u{1b}!A1)\n");
}

// A writer that inserts rows without moving references leaves formulas
// whose text is the same but that should have changed: both texts are shown.
TEST(DiffSummary, FormulaChangeWithTheSameTextShowsBothFormulas) {
    DiffReport r;
    r.file_a = "a.xlsx";
    r.file_b = "b.xlsx";
    r.aligned = true;
    r.structure_edits = {{"S", "rows_inserted", "3:3", 1, 1, std::nullopt}};
    // Values are empty strings on both sides and print as nothing around "->".
    CellChange unmoved = classified("S", "B4", "formula", "value", "", "", "A3*2", "A3*2");
    // The cell moved from B3 to B4 but kept its text A3*2.
    unmoved.aligned->old_cell = "B3";
    r.cell_changes = {unmoved};
    r.summary.total_changes = 2;
    r.summary.structure_edits = 1;
    r.summary.formula_changes = 1;
    EXPECT_EQ(diff_summary(r),
              "a.xlsx vs b.xlsx: 2 change(s) \u2014 1 structure edit(s), 0 input change(s), 1 formula change(s), "
              "0 knock-on value(s), 0 cell(s) moved, 0 sheet(s) added, 0 removed, 0 name change(s)\n"
              "  S: row 3 inserted\n"
              "  S!B4 (was B3) [formula]:  -> \n"
              "      formula: =A3*2 -> =A3*2 (same text: its references did not move with the lines)\n");
}

}  // namespace
}  // namespace cellvet
