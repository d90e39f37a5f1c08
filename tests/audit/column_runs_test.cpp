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
                ElementsAre("warning inconsistent_formula S!C7: formula differs from the 8 other formulas in this "
                            "column run (pattern (R[0]C[-2]*R[-1]C[-1]) vs dominant (R[0]C[-2]*R[0]C[-1])) | "
                            "column C rows 2\u201310 share one pattern; this cell does not"));
}

TEST(AuditColumnRuns, MajorityRules) {
    // Formulas in column B from row 1 down; X, Y and Z are distinct patterns.
    const std::map<char, std::string> formula = {{'X', "$A$1*2"}, {'Y', "$A$1*3"}, {'Z', "$A$1*4"}};
    struct Case {
        std::string keys;
        std::vector<std::string> reported;  // cells
    };
    const std::vector<Case> cases = {
        {"XXY", {"B3"}},          // 2 x 5 >= 3 x 3
        {"XXYZ", {}},             // 2 x 5 < 4 x 3
        {"XXXYY", {}},            // Y occurs twice
        {"XXXYZ", {"B4", "B5"}},  // both, in row order
        {"YXXX", {"B1"}},
        {"XY", {}},               // two formulas are never a run
        {"XX-XY", {}},            // a gap splits the column into two short runs
        {"XXX-XXY", {"B7"}},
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
        std::vector<std::string> got;
        for (const Finding& f : run_audit(b.book(), "f").findings)
            if (f.category == "inconsistent_formula") got.push_back(*f.cell);
        EXPECT_THAT(got, ElementsAreArray(c.reported)) << c.keys;
    }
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
    texts.sheet("S").formula("B1", "A1&\"ab\"").formula("B2", "A2&\"xy\"").formula("B3", "A3&\"abc\"");
    EXPECT_THAT(outliers(texts), ElementsAre(testing::StartsWith("warning inconsistent_formula S!B3: ")));
}

TEST(AuditColumnRuns, TotalRowsAreNotOutliers) {
    auto column_with_last = [](const std::string& last) {
        WorkbookBuilder b;
        b.sheet("S").sheet("T");
        for (int row = 1; row <= 5; ++row) b.formula("C" + std::to_string(row), "A" + std::to_string(row) + "*2");
        b.formula("C6", last);
        return outliers(b);
    };
    EXPECT_THAT(column_with_last("SUM(C1:C5)"), IsEmpty());
    EXPECT_THAT(column_with_last("subtotal(9,C1:C5)"), IsEmpty());
    EXPECT_THAT(column_with_last("MAX(S!C1:C5)"), IsEmpty());
    EXPECT_THAT(column_with_last("SUM(B1:B5)"), ElementsAre(testing::StartsWith("warning inconsistent_formula T!C6")));
    EXPECT_THAT(column_with_last("-SUM(C1:C5)"), ElementsAre(testing::StartsWith("warning inconsistent_formula T!C6")));
    EXPECT_THAT(column_with_last("SUM(C1:D5)"), ElementsAre(testing::StartsWith("warning inconsistent_formula T!C6")));
    EXPECT_THAT(column_with_last("SUM(C1)"), ElementsAre(testing::StartsWith("warning inconsistent_formula T!C6")));
    EXPECT_THAT(column_with_last("PRODUCT(C1:C5)"),
                ElementsAre(testing::StartsWith("warning inconsistent_formula T!C6")));
}

TEST(AuditColumnRuns, ColumnsInAscendingOrderWithinASheet) {
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 1; row <= 4; ++row) {
        std::string r = std::to_string(row);
        b.formula("A" + r, row == 4 ? "9" : "Z" + r).formula("B" + r, row == 2 ? "8" : "Z" + r);
    }
    // Column A comes first although its outlier lies lower.
    EXPECT_THAT(outliers(b), ElementsAre(testing::StartsWith("warning inconsistent_formula S!A4:"),
                                         testing::StartsWith("warning inconsistent_formula S!B2:")));
}

}  // namespace
}  // namespace cellvet
