#include "cli/diff_summary.h"

#include <gtest/gtest.h>

namespace cellvet {
namespace {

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
    r.name_changes = {
        {"Rate", "changed", "S!$A$1", "S!$A$2"},
        {"Old\x7f", "removed", "S!$B$1", std::nullopt},
        {"New", "added", std::nullopt, "S!$C$1"},
    };
    r.external_link_changes = {"added external link: ext/\x1b.xml", "removed external link: old.xml"};
    r.summary = {1, 2, 1, 1, 3, 3, 3, 14};
    return r;
}

TEST(DiffSummary, EveryLineInOrderWithForeignTextEscaped) {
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
    DiffReport r;
    r.file_a = "a.xlsx";
    r.file_b = "a.xlsx";
    EXPECT_EQ(diff_summary(r),
              "a.xlsx vs a.xlsx: 0 change(s) \u2014 0 sheet(s) added, 0 removed, 0 cell(s) added, 0 removed, "
              "0 value change(s), 0 formula change(s), 0 name change(s)\n");
}

}  // namespace
}  // namespace cellvet
