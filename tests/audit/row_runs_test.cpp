// Formulas that break the pattern copied across their row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Row 2 from column B on, one character per column: x =<col>1*$A$1 (the
// copied formula), y and z two other patterns, r the copied formula inside
// ROUND, t a total of the row so far, - a number; then `typed_errors` error
// values typed down column A from row 10.
Workbook row_of(const std::string& layout, int typed_errors = 0) {
    WorkbookBuilder b;
    b.sheet("S").number("A1", 3);
    for (int i = 0; i < typed_errors; ++i) b.error("A" + std::to_string(10 + i), "#N/A");
    for (size_t i = 0; i < layout.size(); ++i) {
        const uint32_t col = uint32_t(i + 2);
        const std::string here = column_letters(col), left = column_letters(col - 1);
        b.number(here + "1", double(i));
        const std::string cell = here + "2";
        switch (layout[i]) {
            case 'x': b.formula(cell, here + "1*$A$1"); break;
            case 'y': b.formula(cell, left + "1*$A$1"); break;
            case 'z': b.formula(cell, here + "1*$A$1*2"); break;
            case 'r': b.formula(cell, "ROUND(" + here + "1*$A$1,2)"); break;
            case 't': b.formula(cell, "SUM(B2:" + left + "2)"); break;
            default: b.number(cell, 1); break;
        }
    }
    return b.build();
}

TEST(AuditRowRuns, HandEditedCellInACopiedRow) {
    const Workbook book = row_of("xxxyxxx");
    // Its neighbours on both sides agree: the standard check names it, and
    // the deep row rule does not say it again.
    EXPECT_THAT(finding_texts(run_audit(book, "f"), "inconsistent_formula"),
                ElementsAre("warning inconsistent_formula S!E2: `=D1*$A$1` differs from the formulas to the left "
                            "and right (`=D1*$A$1`) | B2:H2 hold one formula copied across but for this cell; copied "
                            "here it would be =E1*$A$1"));
    EXPECT_THAT(finding_texts(run_audit(book, "f", AuditDepth::Deep), "inconsistent_formula_row"), ElementsAre());
}

TEST(AuditRowRuns, AColumnOfItsOwnKindIsNotAnOutlier) {
    // Rows 2 to 4 of B:F copy =<col>1*$A$1, except column D, which holds its
    // own formula copied down: the rows cross it by design. Only row 3 has a
    // one-off cell in column E.
    WorkbookBuilder b;
    b.sheet("S").number("A1", 3);
    for (char col = 'B'; col <= 'F'; ++col) {
        const std::string c(1, col);
        b.number(c + "1", 1);
        for (int row = 2; row <= 4; ++row) {
            const std::string r = std::to_string(row);
            if (col == 'D')
                b.formula(c + r, "C" + r + "/2");
            else
                b.formula(c + r, row == 3 && col == 'E' ? "D1*$A$1" : c + "1*$A$1");
        }
    }
    EXPECT_THAT(finding_cells(run_audit(b.build(), "f", AuditDepth::Deep), "inconsistent_formula_row"),
                ElementsAre("E3"));

    // Each row a case of its own, column C differing in every row, though not
    // in the same way: a layout, not a slip.
    WorkbookBuilder cases;
    cases.sheet("S");
    for (int row = 1; row <= 3; ++row)
        for (char col = 'A'; col <= 'E'; ++col) {
            const std::string cell = std::string(1, col) + std::to_string(row);
            cases.formula(cell, col == 'C' ? "SUM($H$1:$H$" + std::to_string(row) + ")" : "$G$1*" + std::to_string(row));
        }
    EXPECT_THAT(finding_cells(run_audit(cases.build(), "f", AuditDepth::Deep), "inconsistent_formula_row"),
                ElementsAre());
}

TEST(AuditRowRuns, MajorityAndExemptions) {
    struct Case {
        std::string layout;
        std::vector<std::string> flagged;
    };
    const std::vector<Case> cases = {
        {"xxyxx", {"D2"}},
        {"xyxxzxx", {"C2", "F2"}},  // two different odd cells, in column order
        {"xyxxyxx", {"C2", "F2"}},  // each between two copies that agree: the standard check's
        {"xxyzzx", {}},             // no clear majority (3 of 6)
        {"yxxxxxx", {}},            // a seed before the copies
        {"xxxxxxy", {}},            // a closing formula after them
        {"xxxtxxx", {}},            // a subtotal of its own row
        {"xx-xyx", {"F2"}},         // a number splits the row into two runs
        {"xyx", {"C2"}},
        {"xy", {}},
    };
    // Cells between two agreeing neighbours are the standard check's; the
    // deep row rule adds the rest. Together they flag each cell once.
    for (const Case& c : cases) {
        const AuditReport report = run_audit(row_of(c.layout), "f", AuditDepth::Deep);
        std::vector<std::string> flagged;
        for (const Finding& f : report.findings)
            if (f.category == "inconsistent_formula" || f.category == "inconsistent_formula_row")
                flagged.push_back(*f.cell);
        EXPECT_THAT(flagged, ElementsAreArray(c.flagged)) << c.layout;
    }
}

// A slip across a row is a warning; a cell built otherwise (another function
// around the copied formula), or any break on a sheet that types error values
// as inputs (a function test sheet), is a note.
TEST(AuditRowRuns, VariantsAndTestSheetsAreNotes) {
    // Two odd cells side by side: neither sits between two agreeing copies,
    // so the row rule, not the standard check, names them.
    const auto severities = [](const Workbook& book) {
        std::vector<std::string> out;
        for (const Finding& f : run_audit(book, "f", AuditDepth::Deep).findings)
            if (f.category == "inconsistent_formula_row") out.push_back(*f.cell + " " + severity_text(f.severity));
        return out;
    };
    EXPECT_THAT(severities(row_of("xxxyzxx")), ElementsAre("E2 warning", "F2 warning"));
    EXPECT_THAT(severities(row_of("xxxrzxx")), ElementsAre("E2 info", "F2 warning"));
    EXPECT_THAT(severities(row_of("xxxyzxx", 20)), ElementsAre("E2 info", "F2 info"));
    EXPECT_THAT(severities(row_of("xxxyzxx", 19)), ElementsAre("E2 warning", "F2 warning"));
}

}  // namespace
}  // namespace cellvet
