// Numbers stored as text in a column of numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each text sits in B3 between the numbers in B2 and B4. Surrounding spaces and exponent notation
// still count as numbers, whereas "inf", "nan", the empty text and a unit suffix do not.
TEST(AuditNumbersAsText, TextThatReadsAsANumberAmongNumbers) {
    struct Case {
        std::string text;
        bool flagged;
    };
    const Case cases[] = {
        {"123", true},  {"-1.5e3", true}, {" 7 ", true}, {"0.25", true}, {"0", true},
        {"0123", false},  // a code with a leading zero is text on purpose
        {"abc", false},   {"inf", false}, {"nan", false}, {"", false},   {"12 kg", false},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        b.sheet("S").number("B2", 1).text("B3", c.text).number("B4", 2);
        const auto found = finding_texts(run_audit(b.build(), "f", AuditDepth::Deep), "number_as_text");
        EXPECT_EQ(found.size(), c.flagged ? 1u : 0u) << '"' << c.text << '"';
    }

    // A second run with "123" pins the full message text, which names the cell and quotes the
    // text.
    WorkbookBuilder b;
    b.sheet("S").number("B2", 1).text("B3", "123").number("B4", 2);
    EXPECT_THAT(finding_texts(run_audit(b.build(), "f", AuditDepth::Deep), "number_as_text"),
                ElementsAre("info number_as_text S!B3: '123' is a number stored as text between numbers above and "
                            "below \u2014 SUM and other aggregates skip it"));
}

TEST(AuditNumbersAsText, LeavesHeadersTextColumnsAndFormulasAlone) {
    WorkbookBuilder b;
    b.sheet("S");
    b.text("A1", "2021").number("A2", 5).number("A3", 6);        // a year as a header
    b.text("B1", "1").text("B2", "2").text("B3", "3");           // a whole column of text
    // C2 is a formula whose cached value is the text "1"; formulas are not reported even between
    // numbers.
    b.number("C1", 1).formula("C2", "TEXT(C1,\"0\")", CellValue::make_text("1")).number("C3", 3);
    b.number("D1", 1).text("D2", "4");                           // nothing below
    EXPECT_THAT(finding_texts(run_audit(b.build(), "f", AuditDepth::Deep), "number_as_text"), IsEmpty());
}

}  // namespace
}  // namespace cellvet
