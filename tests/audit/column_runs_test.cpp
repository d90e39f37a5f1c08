// Formulas that break the pattern of their column run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> outliers(WorkbookBuilder& b) {
    return finding_texts(run_audit(b.book(), "f"), "inconsistent_formula");
}

TEST(AuditColumnRuns, HandEditedCellInACopiedColumn) {
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 2; row <= 10; ++row) {
        std::string r = std::to_string(row);
        b.number("A" + r, row).number("B" + r, 1);
        b.formula("C" + r, row == 7 ? "A7*B6" : "A" + r + "*B" + r);
    }
    EXPECT_THAT(outliers(b),
                ElementsAre("warning inconsistent_formula S!C7: `=A7*B6` differs from the formulas above and below "
                            "(`=A6*B6`) | C2:C10 hold one formula copied down but for this cell; copied here it "
                            "would be =A7*B7"));
}

TEST(AuditColumnRuns, NeighboursOnBothSidesMustAgree) {
    // Formulas in column B from row 1 down; X, Y and Z read A1 in distinct
    // ways, K reads no cell.
    const std::map<char, std::string> formula = {
        {'X', "$A$1*2"}, {'Y', "$A$1*3"}, {'Z', "$A$1+4"}, {'K', "1+1"}};
    struct Case {
        std::string keys;
        std::vector<std::string> reported;  // cells
    };
    const std::vector<Case> cases = {
        {"XYX", {"B2"}},
        {"XYXXYX", {"B2", "B5"}},  // each between two copies
        {"XYYX", {}},             // a pair of equal cells is a pattern of its own
        {"XYZ", {}},              // the neighbours disagree
        {"XXY", {}},              // a run's end with little evidence
        {"XXXXXXXY", {}},
        {"XXXXXXXXY", {"B9"}},    // eight copies above, the same formula but for a number
        {"XXXXXXXXZ", {}},        // another operator at the end: a closing formula
        {"YXXXXXXXX", {"B1"}},
        {"X-X", {}},              // a number is no formula
        {"XKX", {}},              // constants and labels join no pattern
        {"KXK", {}},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        b.sheet("S");
        for (size_t i = 0; i < c.keys.size(); ++i) {
            std::string cell = "B" + std::to_string(i + 1);
            if (c.keys[i] == '-')
                b.number(cell, 1);
            else
                b.formula(cell, formula.at(c.keys[i]));
        }
        EXPECT_THAT(finding_cells(run_audit(b.book(), "f"), "inconsistent_formula"), ElementsAreArray(c.reported))
            << c.keys;
    }
}

TEST(AuditColumnRuns, ARowPatternInsideAColumnRunIsNoOutlier) {
    // Column C copies =A*2 down rows 1 to 5; row 3 holds a formula copied
    // across C3:E3 instead. C3 belongs to its row, not to its column.
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 1; row <= 5; ++row) {
        const std::string r = std::to_string(row);
        b.number("A" + r, row).number("B" + r, 1);
        if (row != 3) b.formula("C" + r, "A" + r + "*2");
    }
    b.formula("C3", "B3*3").formula("D3", "C3*3").formula("E3", "D3*3");
    EXPECT_THAT(outliers(b), IsEmpty());

    // The same cell alone breaks the column.
    WorkbookBuilder alone;
    alone.sheet("S");
    for (int row = 1; row <= 5; ++row) {
        const std::string r = std::to_string(row);
        alone.number("A" + r, row).number("B" + r, 1).formula("C" + r, row == 3 ? "B3*3" : "A" + r + "*2");
    }
    EXPECT_THAT(finding_cells(run_audit(alone.book(), "f"), "inconsistent_formula"), ElementsAre("C3"));

    // And a cell between two agreeing cells of its row breaks the row.
    WorkbookBuilder across;
    across.sheet("S").formula("B2", "B1*2").formula("C2", "C1*2").formula("D2", "C1*2").formula("E2", "E1*2");
    EXPECT_THAT(finding_texts(run_audit(across.book(), "f"), "inconsistent_formula"),
                ElementsAre("warning inconsistent_formula S!D2: `=C1*2` differs from the formulas to the left and "
                            "right (`=C1*2`) | B2:E2 hold one formula copied across but for this cell; copied here "
                            "it would be =D1*2"));
}

TEST(AuditColumnRuns, KeysAreRelativeToTheirCell) {
    WorkbookBuilder same_absolute;
    same_absolute.sheet("S");
    for (int row = 1; row <= 5; ++row) same_absolute.formula("B" + std::to_string(row), "$A$1*2");
    EXPECT_THAT(outliers(same_absolute), IsEmpty());

    // The same text typed into every row is five different patterns.
    WorkbookBuilder same_text;
    same_text.sheet("S");
    for (int row = 1; row <= 5; ++row) same_text.formula("B" + std::to_string(row), "A1");
    EXPECT_THAT(outliers(same_text), IsEmpty());

    // Texts of equal length are one pattern.
    WorkbookBuilder texts;
    texts.sheet("S").formula("B1", "A1&\"ab\"").formula("B2", "A2&\"abc\"").formula("B3", "A3&\"xy\"");
    EXPECT_THAT(outliers(texts), ElementsAre(testing::StartsWith("warning inconsistent_formula S!B2: ")));
}

TEST(AuditColumnRuns, TotalsAreNotOutliers) {
    // A subtotal between two stretches of copies.
    auto column_with = [](const std::string& middle) {
        WorkbookBuilder b;
        b.sheet("S").sheet("T");
        for (int row = 1; row <= 11; ++row)
            if (row != 6) b.formula("C" + std::to_string(row), "A" + std::to_string(row) + "*2");
        b.formula("C6", middle);
        return outliers(b);
    };
    EXPECT_THAT(column_with("SUM(C1:C5)"), IsEmpty());
    EXPECT_THAT(column_with("subtotal(9,C1:C5)"), IsEmpty());
    EXPECT_THAT(column_with("MAX(S!C1:C5)"), IsEmpty());
    // Not totals of the column, but built unlike their neighbours: notes.
    EXPECT_THAT(column_with("SUM(B1:B5)"), ElementsAre(testing::StartsWith("info inconsistent_formula T!C6")));
    EXPECT_THAT(column_with("-SUM(C1:C5)"), ElementsAre(testing::StartsWith("info inconsistent_formula T!C6")));
    EXPECT_THAT(column_with("PRODUCT(C1:C5)"), ElementsAre(testing::StartsWith("info inconsistent_formula T!C6")));
}

TEST(AuditColumnRuns, LongFormulasAreCutInMessages) {
    WorkbookBuilder b;
    b.sheet("S");
    std::string tail;
    for (int i = 0; i < 30; ++i) tail += "+A1";
    b.formula("B1", "A1*2").formula("B2", "A2*3" + tail).formula("B3", "A3*2");
    // 60 characters of the formula, then an ellipsis.
    EXPECT_THAT(outliers(b), ElementsAre(testing::HasSubstr("`=A2*3" + tail.substr(0, 56) + "\u2026` differs")));
}

TEST(AuditColumnRuns, SlipsAreWarningsVariantsAreNotes) {
    // C2:C10 copy =A<r>*B<r>; C6 holds the case.
    const std::pair<std::string, std::string> cases[] = {
        {"A6*B5", "warning"},           // a reference one row off
        {"A6*B6*1.1", "warning"},       // a hard-coded adjustment
        {"A6", "warning"},              // a forgotten factor
        {"ROUND(A6*B6,2)", "info"},     // another function
        {"A6*SUM(B2:B6)", "info"},      // a range for a cell
    };
    for (const auto& [formula, severity] : cases) {
        WorkbookBuilder b;
        b.sheet("S");
        for (int row = 2; row <= 10; ++row) {
            const std::string r = std::to_string(row);
            b.formula("C" + r, row == 6 ? formula : "A" + r + "*B" + r);
        }
        EXPECT_THAT(outliers(b), ElementsAre(testing::StartsWith(severity + " inconsistent_formula S!C6"))) << formula;
    }
}

TEST(AuditColumnRuns, ATestSheetTypingErrorValuesAsInputsHasNotesOnly) {
    // The slip of SlipsAreWarningsVariantsAreNotes, on a sheet that also
    // types error values as inputs for its cases: 19 leave it a warning, 20
    // make the sheet a function test sheet.
    for (const int typed : {19, 20}) {
        WorkbookBuilder b;
        b.sheet("S");
        for (int row = 2; row <= 10; ++row) {
            const std::string r = std::to_string(row);
            b.formula("C" + r, row == 6 ? "A6*B5" : "A" + r + "*B" + r);
        }
        for (int row = 1; row <= typed; ++row) b.error("Z" + std::to_string(row), "#DIV/0!");
        EXPECT_THAT(outliers(b), ElementsAre(testing::StartsWith(std::string(typed == 20 ? "info" : "warning") +
                                                                 " inconsistent_formula S!C6")))
            << typed;
    }
}

TEST(AuditColumnRuns, AnotherOptionOfAFunctionIsAVariant) {
    // C2:C10 copy =ROUND(A<r>,1); C6 rounds to hundreds, on purpose or not.
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 2; row <= 10; ++row) {
        const std::string r = std::to_string(row);
        b.formula("C" + r, "ROUND(A" + r + (row == 6 ? ",-2)" : ",1)"));
    }
    EXPECT_THAT(outliers(b), ElementsAre(testing::StartsWith("info inconsistent_formula S!C6")));

    // Row 6 reads column D instead of C throughout, each cell with its own
    // option: a line of test cases, not three breaks of their columns.
    WorkbookBuilder row;
    row.sheet("S");
    for (int r = 2; r <= 10; ++r)
        for (const char* col : {"F", "G", "H"}) {
            const std::string option = r == 6 ? std::to_string(int(col[0] - 'E')) : "2";
            row.formula(col + std::to_string(r),
                        std::string("LARGE(") + (r == 6 ? "$D$1:$D$9," : "$C$1:$C$9,") + option + ")");
        }
    EXPECT_THAT(outliers(row), IsEmpty());
}

TEST(AuditColumnRuns, AnAbsoluteWholeColumnCopiedAcrossIsOneRowPattern) {
    // B1:D9 copy =$A<r>*B$1 down; row 5 reads all of column Z instead, in
    // every column: a row of its own kind, not three breaks.
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 2; row <= 9; ++row)
        for (const char* col : {"B", "C", "D"})
            b.formula(col + std::to_string(row),
                      row == 5 ? std::string("SUM($Z:$Z)*") + col + "$1" : "$A" + std::to_string(row) + "*" + col + "$1");
    EXPECT_THAT(outliers(b), IsEmpty());
}

}  // namespace
}  // namespace cellvet
