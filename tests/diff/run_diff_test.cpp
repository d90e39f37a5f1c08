/*
 * Runs run_diff on pairs of built workbooks and flattens each report into comparable lines and a
 * vector of counters. Added and removed sheets, cell changes in sheet and row-major order,
 * defined-name changes and external-link changes are checked this way. The cases also pin down
 * sheet matching by case-insensitive name and number comparison near equality. Infinity and NaN
 * are covered as well.
 */
#include "diff/run_diff.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using test::empty_cell;
using test::make_sheet;
using test::make_workbook;
using test::num;
using test::text;

// Quotes a present value and prints ~ for an absent one, so an empty string ('') reads differently
// from no value.
std::string opt(const std::optional<std::string>& s) {
    return s ? "'" + *s + "'" : "~";
}

// One comparable line per change: sheet!cell kind old new old_formula new_formula.
std::vector<std::string> describe(const DiffReport& report) {
    // Output order: sheets added, sheets removed, cell changes, name changes, then external-link
    // lines as the report gives them.
    std::vector<std::string> out;
    for (const std::string& name : report.sheets_added) out.push_back("sheet+ " + name);
    for (const std::string& name : report.sheets_removed) out.push_back("sheet- " + name);
    for (const CellChange& c : report.cell_changes)
        out.push_back(c.sheet + "!" + c.cell + " " + c.kind + " " + opt(c.old_value) + " " + opt(c.new_value) + " " +
                      opt(c.old_formula) + " " + opt(c.new_formula));
    for (const NameChange& c : report.name_changes)
        out.push_back("name " + c.name + " " + c.kind + " " + opt(c.old_value) + " " + opt(c.new_value));
    for (const std::string& line : report.external_link_changes) out.push_back(line);
    return out;
}

struct DiffCase {
    const char* label;
    Workbook a;
    Workbook b;
    std::vector<std::string> changes;
    // sheets_added, sheets_removed, cells_added, cells_removed, value, formula, names, total
    std::vector<uint64_t> counts;
};

// Same order as the counts comment in DiffCase, ending with total_changes.
std::vector<uint64_t> counts_of(const DiffSummary& s) {
    return {s.sheets_added,        s.sheets_removed,        s.cells_added,   s.cells_removed,
            s.cells_value_changed, s.cells_formula_changed, s.names_changed, s.total_changes};
}

// A scope of nullopt makes the name workbook-wide.
DefinedName name(std::string n, std::string refers_to, std::optional<std::string> scope = std::nullopt) {
    return DefinedName{std::move(n), std::move(refers_to), std::move(scope)};
}

TEST(RunDiff, ChangesAndCounters) {
    // Infinity and NaN check the number comparison at its edges.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.1 + 0.2 against 0.3, 1e20 against 1e20 + 65536, 1e-13 against 0, and inf against inf all
    // count as equal, while NaN against NaN is reported. Matched sheets are compared under A's
    // name and in A's order. A names its changes by A's spelling and matches scopes regardless of
    // case. Names are listed as removed, then changed, then added, each in key order. For Dup and
    // DUP in A, the absence of any change shows that the later one is compared.
    const std::vector<DiffCase> cases = {
        {"identical workbooks",
         make_workbook({make_sheet("S", {{"A1", num(1, "B1")}, {"B1", text("x")}})}, {name("N", "S!$A$1")}, {"l1"}),
         make_workbook({make_sheet("S", {{"A1", num(1, "B1")}, {"B1", text("x")}})}, {name("N", "S!$A$1")}, {"l1"}),
         {},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"rename with unchanged contents",
         make_workbook({make_sheet("Data", {{"A1", num(1)}})}),
         make_workbook({make_sheet("Data2", {{"A1", num(1)}})}),
         {"sheet+ Data2", "sheet- Data"},
         {1, 1, 0, 0, 0, 0, 0, 2}},
        {"case-only rename still compares cells, under A's name",
         make_workbook({make_sheet("Data", {{"A1", num(1)}})}),
         make_workbook({make_sheet("DATA", {{"A1", num(2)}})}),
         {"sheet+ DATA", "sheet- Data", "Data!A1 value '1' '2' ~ ~"},
         {1, 1, 0, 0, 1, 0, 0, 3}},
        {"sheets added and removed are byte-sorted",
         make_workbook({make_sheet("b"), make_sheet("Z"), make_sheet("a")}),
         make_workbook({make_sheet("\xc3\xa9"), make_sheet("Y"), make_sheet("c")}),
         {"sheet+ Y", "sheet+ c", "sheet+ \xc3\xa9", "sheet- Z", "sheet- a", "sheet- b"},
         {3, 3, 0, 0, 0, 0, 0, 6}},
        {"value-only change on a formula cell",
         make_workbook({make_sheet("S", {{"A1", num(5, "B1*2")}})}),
         make_workbook({make_sheet("S", {{"A1", num(6, "B1*2")}})}),
         {"S!A1 value '5' '6' 'B1*2' 'B1*2'"},
         {0, 0, 0, 0, 1, 0, 0, 1}},
        {"value and formula both change",
         make_workbook({make_sheet("S", {{"A1", num(5, "A1+1")}})}),
         make_workbook({make_sheet("S", {{"A1", num(6, "A1+2")}})}),
         {"S!A1 value+formula '5' '6' 'A1+1' 'A1+2'"},
         {0, 0, 0, 0, 1, 1, 0, 1}},
        {"constant becomes a formula with the same value",
         make_workbook({make_sheet("S", {{"A1", num(3)}})}),
         make_workbook({make_sheet("S", {{"A1", num(3, "1+2")}})}),
         {"S!A1 formula '3' '3' ~ '1+2'"},
         {0, 0, 0, 0, 0, 1, 0, 1}},
        {"removed empty cell and added formula cell",
         make_workbook({make_sheet("S", {{"A1", empty_cell()}, {"C3", num(1, "X1")}})}),
         make_workbook({make_sheet("S", {{"B2", num(2, "SUM(A1:A3)")}})}),
         {"S!A1 removed '' ~ ~ ~", "S!B2 added ~ '2' ~ 'SUM(A1:A3)'", "S!C3 removed '1' ~ 'X1' ~"},
         {0, 0, 1, 2, 0, 0, 0, 3}},
        {"union of addresses in row-major order",
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"C1", num(3)}, {"A2", num(4)}, {"AA2", num(5)}})}),
         make_workbook({make_sheet("S", {{"B1", num(2)}, {"C1", num(3)}, {"Z2", num(6)}, {"A3", num(7)}})}),
         {"S!A1 removed '1' ~ ~ ~", "S!B1 added ~ '2' ~ ~", "S!A2 removed '4' ~ ~ ~", "S!Z2 added ~ '6' ~ ~",
          "S!AA2 removed '5' ~ ~ ~", "S!A3 added ~ '7' ~ ~"},
         {0, 0, 3, 3, 0, 0, 0, 6}},
        {"changes follow A's sheet order; a sheet only in A is not compared",
         make_workbook({make_sheet("Two", {{"A1", num(1)}}), make_sheet("Gone", {{"A1", num(1)}}),
                        make_sheet("One", {{"A1", num(1)}})}),
         make_workbook({make_sheet("One", {{"A1", num(2)}}), make_sheet("two", {{"A1", num(2)}})}),
         {"sheet+ two", "sheet- Gone", "sheet- Two", "Two!A1 value '1' '2' ~ ~", "One!A1 value '1' '2' ~ ~"},
         {1, 2, 0, 0, 2, 0, 0, 5}},
        {"case-insensitive matching takes the first sheet of B",
         make_workbook({make_sheet("data", {{"A1", num(1)}})}),
         make_workbook({make_sheet("DATA", {{"A1", num(2)}}), make_sheet("Data", {{"A1", num(1)}})}),
         {"sheet+ DATA", "sheet+ Data", "sheet- data", "data!A1 value '1' '2' ~ ~"},
         {2, 1, 0, 0, 1, 0, 0, 4}},
        {"sheets sharing a name pair up in order, so the second meets the second",
         make_workbook({make_sheet("S", {{"A1", num(1)}}), make_sheet("s", {{"A1", num(2)}})}),
         make_workbook({make_sheet("S", {{"A1", num(1)}}), make_sheet("s", {{"A1", num(3)}})}),
         {"s!A1 value '2' '3' ~ ~"},
         {0, 0, 0, 0, 1, 0, 0, 1}},
        {"number equality within 1e-12 relative",
         make_workbook({make_sheet("S", {{"A1", num(0.1 + 0.2)}, {"A2", num(1)}, {"A3", num(1e20)},
                                         {"A4", num(1e-13)}, {"A5", num(inf)}, {"A6", num(inf)},
                                         {"A7", num(nan)}})}),
         make_workbook({make_sheet("S", {{"A1", num(0.3)}, {"A2", num(1.0001)}, {"A3", num(1e20 + 65536)},
                                         {"A4", num(0)}, {"A5", num(inf)}, {"A6", num(1)}, {"A7", num(nan)}})}),
         {"S!A2 value '1' '1.0001' ~ ~", "S!A6 value 'inf' '1' ~ ~", "S!A7 value 'NaN' 'NaN' ~ ~"},
         {0, 0, 0, 0, 3, 0, 0, 3}},
        {"values of different kinds differ",
         make_workbook({make_sheet("S", {{"A1", num(1)}, {"A2", empty_cell()}, {"A3", text("TRUE")}})}),
         make_workbook({make_sheet("S", {{"A1", text("1")},
                                         {"A2", text("")},
                                         {"A3", Cell{CellValue::make_bool(true), std::nullopt, FormulaKind::Normal}}})}),
         {"S!A1 value '1' '1' ~ ~", "S!A2 value '' '' ~ ~", "S!A3 value 'TRUE' 'TRUE' ~ ~"},
         {0, 0, 0, 0, 3, 0, 0, 3}},
        {"defined names keyed by lower-cased name and scope",
         make_workbook({make_sheet("S")},
                       {name("Rate", "S!$A$1"), name("Tax", "S!$B$1"), name("Local", "S!$C$1", "Sheet1"),
                        name("Dup", "first"), name("DUP", "second"), name("Gone", "S!$D$1")}),
         make_workbook({make_sheet("S")},
                       {name("rate", "S!$A$1"), name("TAX", "S!$B$2"), name("Local", "S!$C$1"),
                        name("dup", "second"), name("Added", "S!$E$1"), name("local", "x", "SHEET1")}),
         {"name Gone removed 'S!$D$1' ~", "name Local changed 'S!$C$1' 'x'", "name Tax changed 'S!$B$1' 'S!$B$2'",
          "name Added added ~ 'S!$E$1'", "name Local added ~ 'S!$C$1'"},
         {0, 0, 0, 0, 0, 0, 5, 5}},
        {"a name moving from sheet scope to workbook scope",
         make_workbook({make_sheet("S")}, {name("Rate", "S!$A$1", "Sheet1")}),
         make_workbook({make_sheet("S")}, {name("Rate", "S!$A$1")}),
         {"name Rate removed 'S!$A$1' ~", "name Rate added ~ 'S!$A$1'"},
         {0, 0, 0, 0, 0, 0, 2, 2}},
        {"external links compared by target",
         make_workbook({make_sheet("S")}, {}, {"externalLinks/externalLink2.xml", "externalLinks/externalLink1.xml"}),
         make_workbook({make_sheet("S")}, {}, {"externalLinks/externalLink3.xml", "externalLinks/externalLink1.xml",
                                               "externalLinks/B.xml"}),
         {"added external link: externalLinks/B.xml", "added external link: externalLinks/externalLink3.xml",
          "removed external link: externalLinks/externalLink2.xml"},
         {0, 0, 0, 0, 0, 0, 0, 3}},
    };
    // SCOPED_TRACE adds the case label to every failure in this iteration.
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The report must keep both file names exactly as passed.
        DiffReport report = run_diff(c.a, "a.xlsx", c.b, "b.xlsx");
        EXPECT_EQ(report.file_a, "a.xlsx");
        EXPECT_EQ(report.file_b, "b.xlsx");
        EXPECT_EQ(describe(report), c.changes);
        EXPECT_EQ(counts_of(report.summary), c.counts);
    }
}

TEST(RunDiff, WorkbookAgainstItselfHasNoChange) {
    // A cell at XFD1048576, the last address in the xlsx grid, is included alongside ordinary
    // cells.
    Workbook book = make_workbook({make_sheet("S", {{"A1", num(1, "B1")}, {"XFD1048576", text("end")}}),
                                   make_sheet("T", {{"A1", num(2)}})},
                                  {name("N", "S!$A$1")}, {"l1"});
    // The same object on both sides must give no line in any section and a zero total.
    DiffReport report = run_diff(book, "x.xlsx", book, "x.xlsx");
    EXPECT_TRUE(describe(report).empty());
    EXPECT_EQ(report.summary.total_changes, 0u);
}

}  // namespace
}  // namespace cellvet
