// The deep check pack as a whole: off by default, and after the standard
// checks when asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;

// One case of every deep check on one sheet, beside a standard finding of
// each kind that comes before and after them.
Workbook every_check() {
    WorkbookBuilder b;
    b.sheet("S").number("A1", 1).number("A3", 3).number("A4", 4).number("A5", 5).number("R1", 1).number("R2", 2)
        .number("R3", 3);
    // C3:E5 copy =$A<r>*2 except the middle (a region outlier); row 3 of G
    // to K copies =<col>2+1 except I3 (a row outlier, which the standard
    // check names, its neighbours on both sides agreeing).
    for (int row = 3; row <= 5; ++row)
        for (char col = 'C'; col <= 'E'; ++col)
            b.formula(std::string(1, col) + std::to_string(row),
                      row == 4 && col == 'D' ? "$A$1*2" : "$A" + std::to_string(row) + "*2");
    for (char col = 'G'; col <= 'K'; ++col) {
        const std::string c(1, col);
        b.number(c + "2", 1).formula(c + "3", col == 'I' ? "H2+1" : c + "2+1");
    }
    // M2:M6 copy =L<r>*3 except the number in M4.
    for (int row = 2; row <= 6; ++row) {
        const std::string r = std::to_string(row);
        b.number("L" + r, row);
        if (row == 4)
            b.number("M" + r, 12);
        else
            b.formula("M" + r, "L" + r + "*3");
    }
    // Totals of N:P in Q8:Q10; Q9 stops short. O12 holds a number as text.
    for (int row = 8; row <= 10; ++row) {
        const std::string r = std::to_string(row);
        b.number("N" + r, 1).number("O" + r, 1).number("P" + r, 2);
        b.formula("Q" + r, row == 9 ? "SUM(N9:O9)" : "SUM(N" + r + ":P" + r + ")");
    }
    b.number("O11", 1).text("O12", "5").number("O13", 2);
    // Standard findings: a column-run outlier before, a stale value after.
    b.formula("S1", "R1*2").formula("S2", "R1*2").formula("S3", "R3*2");
    b.number("U1", 1).formula("V1", "U1+1", CellValue::make_number(5));
    return b.build();
}

std::vector<std::string> categories(const AuditReport& report) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings) out.push_back(f.category + " " + f.cell.value_or("-"));
    return out;
}

TEST(AuditDeepChecks, AddedAfterTheColumnRunsAndOnlyWhenAsked) {
    const Workbook book = every_check();
    const AuditReport standard = run_audit(book, "f");
    // The standard rule sees I3, D4 and Q9 as well, in its own words.
    EXPECT_THAT(categories(standard), ElementsAre("inconsistent_formula S2", "inconsistent_formula I3",
                                                  "inconsistent_formula D4", "inconsistent_formula Q9",
                                                  "stale_cached_value V1"));
    EXPECT_EQ(finding_texts(run_audit(book, "f", AuditDepth::Standard)), finding_texts(standard));

    const AuditReport deep = run_audit(book, "f", AuditDepth::Deep);
    EXPECT_THAT(categories(deep),
                ElementsAre("inconsistent_formula S2", "inconsistent_formula I3", "inconsistent_formula D4",
                            "inconsistent_formula Q9", "region_outlier D4", "hardcoded_in_formulas M4",
                            "range_omits_adjacent Q9", "number_as_text O12", "stale_cached_value V1"));
    EXPECT_EQ(deep.summary.warnings, standard.summary.warnings + 3);
    EXPECT_EQ(deep.summary.infos, standard.summary.infos + 1);
}

}  // namespace
}  // namespace cellvet
