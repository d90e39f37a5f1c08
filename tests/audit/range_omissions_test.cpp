// Aggregates whose range stops one cell short of what their neighbours take in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Collects "cell: message" for every range_omits_adjacent finding of a Deep audit, in report
// order. The cell is dereferenced, so each such finding is expected to carry a cell.
std::vector<std::string> omissions(const Workbook& book) {
    std::vector<std::string> texts;
    for (const Finding& f : run_audit(book, "f", AuditDepth::Deep).findings)
        if (f.category == "range_omits_adjacent") texts.push_back(*f.cell + ": " + f.message);
    return texts;
}

// Numbers in B10:E14 and =<fn>(B<r>:E<r>) in F10:F14, with the formulas and
// cells of `changed` put over them (a text where the value starts with ').
Workbook row_totals(const std::map<std::string, std::string>& changed, const std::string& fn = "SUM") {
    // The text in F9 heads the totals column.
    WorkbookBuilder b;
    b.sheet("S").text("F9", "Total");
    for (int row = 10; row <= 14; ++row) {
        const std::string r = std::to_string(row);
        // Each value is row plus the column letter's character code, e.g. B10 = 10 + 66 = 76, so
        // every input cell holds a nonzero number.
        for (char col = 'B'; col <= 'E'; ++col) b.number(std::string(1, col) + r, row + col);
        b.formula("F" + r, fn + "(B" + r + ":E" + r + ")");
    }
    // Changes are applied after the base block and replace whatever was put there. "'" alone
    // yields an empty text, as the "empty text" case uses.
    for (const auto& [cell, what] : changed) {
        if (what.front() == '\'')
            b.text(cell, what.substr(1));
        else
            b.formula(cell, what);
    }
    return b.build();
}

// Only a range exactly one cell short of the range its row neighbours take, using the same
// function on the same sheet, is reported. A left-out cell that holds text, or any neighbour that
// also stops short, silences the finding.
TEST(AuditRangeOmissions, RowsAboveAndBelowTakeTheCellIn) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> changed;
        std::vector<std::string> found;
        std::string fn = "SUM";
    };
    const std::vector<Case> cases = {
        {"stops short at the end",
         {{"F12", "SUM(B12:D12)"}},
         {"F12: =SUM(B12:D12) leaves out E12; the rows above and below sum B:E"}},
        {"starts late",
         {{"F12", "SUM(C12:E12)"}},
         {"F12: =SUM(C12:E12) leaves out B12; the rows above and below sum B:E"}},
        {"first row of the block",
         {{"F10", "SUM(B10:D10)"}},
         {"F10: =SUM(B10:D10) leaves out E10; the row below sums B:E"}},
        {"last row", {{"F14", "SUM(B14:D14)"}}, {"F14: =SUM(B14:D14) leaves out E14; the row above sums B:E"}},
        {"other functions say so",
         {{"F12", "MAX(B12:D12)"}},
         {"F12: =MAX(B12:D12) leaves out E12; the rows above and below take the MAX of B:E"},
         "MAX"},
        {"the cell left out is a text", {{"F12", "SUM(B12:D12)"}, {"E12", "'n/a"}}, {}},
        {"the cell left out is an empty text", {{"F12", "SUM(B12:D12)"}, {"E12", "'"}}, {}},
        {"a neighbour stops short too", {{"F12", "SUM(B12:D12)"}, {"F13", "SUM(B13:D13)"}}, {}},
        {"another function than the neighbours", {{"F12", "AVERAGE(B12:D12)"}}, {}},
        {"a neighbour totals more than one cell more", {{"F12", "SUM(B12:C12)"}}, {}},
        {"a range on another sheet", {{"F12", "SUM(T!B12:D12)"}}, {}},
    };
    for (const Case& c : cases) EXPECT_THAT(omissions(row_totals(c.changed, c.fn)), ElementsAreArray(c.found)) << c.what;
}

// The same rule applied across columns: C10's total is compared with those of B10 and D10 beside
// it.
TEST(AuditRangeOmissions, ColumnTotalsLeftAndRight) {
    // Numbers in B2:D9 under headers, totals in row 10.
    auto book = [](const std::string& c10) {
        WorkbookBuilder b;
        b.sheet("S").text("B1", "Q1").text("C1", "Q2").text("D1", "Q3");
        for (int row = 2; row <= 9; ++row)
            for (char col = 'B'; col <= 'D'; ++col) b.number(std::string(1, col) + std::to_string(row), row);
        b.formula("B10", "SUM(B2:B9)").formula("C10", c10).formula("D10", "SUM(D2:D9)");
        return b.build();
    };
    EXPECT_THAT(omissions(book("SUM(C2:C8)")),
                ElementsAre("C10: =SUM(C2:C8) leaves out C9; the columns left and right sum rows 2:9"));
    EXPECT_THAT(omissions(book("SUM(C2:C9)")), ElementsAre());
    // Taking the header in is not what the neighbours do.
    EXPECT_THAT(omissions(book("SUM(C1:C9)")), ElementsAre());
    // COUNT against neighbours that SUM is another function, so nothing is reported.
    EXPECT_THAT(omissions(book("COUNT(C2:C8)")), ElementsAre());
}

}  // namespace
}  // namespace cellvet
