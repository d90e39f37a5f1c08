// Numbers typed into a block of copied formulas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Column C from row 2 down, one character per row: f =A*B of its row, g =A+B
// of its row, r a running total (=C<row above>+A), n the number 42, t a text,
// - nothing; inputs in A and B.
Workbook column_of(const std::string& layout) {
    WorkbookBuilder b;
    b.sheet("S").text("C1", "Amount");
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string r = std::to_string(i + 2);
        b.number("A" + r, 6).number("B" + r, 7);
        switch (layout[i]) {
            case 'f': b.formula("C" + r, "A" + r + "*B" + r, CellValue::make_number(42)); break;
            case 'g': b.formula("C" + r, "A" + r + "+B" + r, CellValue::make_number(13)); break;
            case 'r': b.formula("C" + r, "C" + std::to_string(i + 1) + "+A" + r, CellValue::make_number(9)); break;
            case 'n': b.number("C" + r, 42); break;
            case 't': b.text("C" + r, "n/a"); break;
            default: break;
        }
    }
    return b.build();
}

std::vector<std::string> flagged(const Workbook& book) {
    return finding_cells(run_audit(book, "f", AuditDepth::Deep), "hardcoded_in_formulas");
}

TEST(AuditConstantsInFormulas, SaysWhatTheCopiedFormulaWouldCompute) {
    EXPECT_THAT(finding_texts(run_audit(column_of("ffffnffff"), "f", AuditDepth::Deep), "hardcoded_in_formulas"),
                ElementsAre("warning hardcoded_in_formulas S!C6: the number 42 is typed into a block of copied "
                            "formulas; the formula above and below, copied here, would be =A6*B6 | pattern "
                            "(R[0]C[-2]*R[0]C[-1]) above and below"));

    // Across a row: B5:F5 copy =<col>4*2 except D5.
    WorkbookBuilder b;
    b.sheet("S");
    for (char col = 'B'; col <= 'F'; ++col) {
        const std::string c(1, col);
        b.number(c + "4", 1);
        if (col == 'D')
            b.number(c + "5", 2.5);
        else
            b.formula(c + "5", c + "4*2");
    }
    EXPECT_THAT(finding_texts(run_audit(b.build(), "f", AuditDepth::Deep), "hardcoded_in_formulas"),
                ElementsAre("warning hardcoded_in_formulas S!D5: the number 2.5 is typed into a block of copied "
                            "formulas; the formula left and right, copied here, would be =D4*2 | pattern "
                            "(R[-1]C[0]*N2) left and right"));
}

TEST(AuditConstantsInFormulas, OnlyBetweenTwoCopiesOnEachSide) {
    struct Case {
        std::string layout;
        std::vector<std::string> flagged;
    };
    const std::vector<Case> cases = {
        {"ffffnffff", {"C6"}},
        {"ffnff", {"C4"}},
        {"fnfffffff", {}},   // one formula above it: the block starts after it
        {"ffffffffn", {}},   // a closing number below the block
        {"fnfnfnfnf", {}},   // inputs and results alternate by design
        {"fffnnffff", {}},   // two numbers: each has only one copy beside it
        {"fffftffff", {}},   // a text, not a number
        {"ffff-ffff", {}},   // an empty cell
        {"ffffngggg", {}},   // different formulas above and below
        {"rrrrnrrrr", {}},   // a running total that starts again
    };
    for (const Case& c : cases) EXPECT_THAT(flagged(column_of(c.layout)), ElementsAreArray(c.flagged)) << c.layout;
}

}  // namespace
}  // namespace cellvet
