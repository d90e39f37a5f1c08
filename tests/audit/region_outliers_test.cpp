// Formulas that read other cells than the block filled around them.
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

// C3:G9 filled with =<left>+<col>$2 (the cell to the left plus a header of
// row 2), except the cells of `odd`; inputs in B3:B9 and C2:G2.
Workbook filled_block(const std::map<std::string, std::string>& odd) {
    WorkbookBuilder b;
    b.sheet("S");
    for (uint32_t col = 3; col <= 7; ++col) b.number(column_letters(col) + "2", col);
    for (uint32_t row = 3; row <= 9; ++row) {
        b.number("B" + std::to_string(row), row);
        for (uint32_t col = 3; col <= 7; ++col) {
            const std::string cell = column_letters(col) + std::to_string(row);
            auto it = odd.find(cell);
            b.formula(cell, it != odd.end() ? it->second
                                            : column_letters(col - 1) + std::to_string(row) + "+" +
                                                  column_letters(col) + "$2");
        }
    }
    return b.build();
}

std::vector<std::string> outlier_cells(const Workbook& book) {
    return finding_cells(run_audit(book, "f", AuditDepth::Deep), "region_outlier");
}

TEST(AuditRegionOutliers, TellsTheOddCellAndTheBlocksFormula) {
    const Workbook book = filled_block({{"E6", "D5+E$2"}});
    const AuditReport report = run_audit(book, "f", AuditDepth::Deep);
    EXPECT_THAT(finding_texts(report, "region_outlier"),
                ElementsAre("warning region_outlier S!E6: =D5+E$2 reads other cells than the formula filled around "
                            "it in C3:G9; copied here, that formula would be =D6+E$2 | the block's formula as in D6: "
                            "=C6+D$2"));
    // The block explains it; its row does not say it a second time.
    EXPECT_THAT(finding_texts(report, "inconsistent_formula_row"), ElementsAre());
    EXPECT_THAT(finding_texts(run_audit(book, "f"), "region_outlier"), ElementsAre());
}

// A sheet that types twenty error values as inputs is a function test sheet:
// its odd cells try other arguments on purpose.
TEST(AuditRegionOutliers, OnATestSheetTheyAreNotes) {
    Workbook book = filled_block({{"E6", "D5+E$2"}});
    Workbook test_sheet = filled_block({{"E6", "D5+E$2"}});
    for (uint32_t row = 20; row < 40; ++row)
        test_sheet.sheets[0].cells.insert_or_assign({row, 1}, Cell(CellValue::make_error("#N/A")));
    test_sheet.sheets[0].cells.finish();
    const auto severity = [](const Workbook& b) {
        for (const Finding& f : run_audit(b, "f", AuditDepth::Deep).findings)
            if (f.category == "region_outlier") return f.severity;
        return Severity::Error;
    };
    EXPECT_EQ(severity(book), Severity::Warning);
    EXPECT_EQ(severity(test_sheet), Severity::Info);
}

TEST(AuditRegionOutliers, OnlyCellsInsideABlockThatDisagreeOnReferences) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> odd;
        std::vector<std::string> flagged;
    };
    const std::vector<Case> cases = {
        {"inside", {{"E6", "D5+E$2"}}, {"E6"}},
        {"absolute where the block is relative", {{"D4", "$C$4+D$2"}}, {"D4"}},
        {"the same references in another order", {{"E6", "E$2+D6"}}, {}},
        {"another operator on the same references", {{"E6", "D6*E$2"}}, {}},
        {"a constant added", {{"E6", "D6+E$2+1"}}, {}},
        {"first row of the block", {{"E3", "D4+E$2"}}, {}},
        {"last row", {{"E9", "D8+E$2"}}, {}},
        {"first column", {{"C6", "B5+C$2"}}, {}},
        {"last column", {{"G6", "F5+G$2"}}, {}},
        {"two odd cells side by side", {{"E6", "D5+E$2"}, {"F6", "E5+F$2"}}, {}},
        {"two apart, both inside", {{"D5", "C4+D$2"}, {"F7", "E6+F$2"}}, {"D5", "F7"}},
    };
    for (const Case& c : cases) EXPECT_THAT(outlier_cells(filled_block(c.odd)), ElementsAreArray(c.flagged)) << c.what;
}

TEST(AuditRegionOutliers, LargerBlocksComeFirst) {
    // A 3x3 block of =$A1*2 copies at the top, a 10x10 one lower down.
    WorkbookBuilder b;
    b.sheet("S");
    auto fill = [&](uint32_t top, uint32_t size, const std::string& odd_cell) {
        for (uint32_t row = top; row < top + size; ++row)
            for (uint32_t col = 2; col < 2 + size; ++col) {
                const std::string cell = column_letters(col) + std::to_string(row);
                b.formula(cell, cell == odd_cell ? "$A$1*2" : "$A" + std::to_string(row) + "*2");
            }
    };
    fill(1, 3, "C2");
    fill(10, 10, "F15");
    EXPECT_THAT(outlier_cells(b.build()), ElementsAre("F15", "C2"));
}

}  // namespace
}  // namespace cellvet
