// Circular references: which cycles are reported, how, and how many.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> cycles(WorkbookBuilder& b) {
    return finding_texts(run_audit(b.book(), "f"), "circular_ref");
}

TEST(AuditCircularRefs, Shapes) {
    {
        WorkbookBuilder b;
        b.sheet("Sheet1").formula("A1", "A1+1");
        EXPECT_THAT(cycles(b), ElementsAre("error circular_ref Sheet1!A1: circular reference: Sheet1!A1"));
    }
    {
        // Found from the smaller key; C1 only reads the cycle.
        WorkbookBuilder b;
        b.sheet("Sheet1").formula("A1", "B1*2").formula("B1", "A1/2").formula("C1", "A1");
        EXPECT_THAT(cycles(b),
                    ElementsAre("error circular_ref Sheet1!A1: circular reference: Sheet1!A1 -> Sheet1!B1"));
    }
    {
        WorkbookBuilder b;
        b.sheet("One").formula("B2", "two!C3").sheet("Two").formula("C3", "One!B2+1");
        EXPECT_THAT(cycles(b), ElementsAre("error circular_ref One!B2: circular reference: One!B2 -> Two!C3"));
    }
    {
        // Through a range, a 3-D reference and a defined name.
        WorkbookBuilder b;
        b.sheet("S").formula("A1", "SUM(A1:A10)").formula("B1", "SUM(S:S!(B1:B2))").formula("C1", "Loop")
            .name("Loop", "S!C1*2");
        EXPECT_THAT(cycles(b), ElementsAre("error circular_ref S!A1: circular reference: S!A1",
                                           "error circular_ref S!B1: circular reference: S!B1",
                                           "error circular_ref S!C1: circular reference: S!C1"));
    }
    {
        // The whole grid as a range: only stored formula cells are visited.
        WorkbookBuilder b;
        b.sheet("S").number("A1", 1).formula("XFD1048576", "SUM(A1:XFD1048576)").formula("C3", "1");
        EXPECT_THAT(cycles(b), ElementsAre("error circular_ref S!XFD1048576: circular reference: S!XFD1048576"));
    }
    {
        // Entered from B1, the cycle A1 -> C1 -> B1 -> A1 is listed in path order.
        WorkbookBuilder b;
        b.sheet("S").formula("A1", "C1").formula("B1", "A1").formula("C1", "B1");
        EXPECT_THAT(cycles(b), ElementsAre("error circular_ref S!A1: circular reference: S!A1 -> S!C1 -> S!B1"));
    }
    {
        WorkbookBuilder b;
        b.sheet("S").formula("A1", "A2").formula("A2", "A3").formula("A3", "A4");
        EXPECT_THAT(cycles(b), IsEmpty());
    }
}

TEST(AuditCircularRefs, ReferencesUsedOnlyForWhereTheyLieCloseNoCycle) {
    // A loan schedule: each row's opening balance is the row above's closing
    // balance, picked by INDEX from the whole closing column, which holds the
    // formula's own row too. The application computes it without a cycle.
    WorkbookBuilder b;
    b.sheet("S").number("A1", 100);
    for (int row = 2; row <= 4; ++row) {
        std::string r = std::to_string(row);
        b.formula(("A" + r).c_str(), "INDEX($B$1:$B$4,ROW()-1)").formula(("B" + r).c_str(), "A" + r + "*0.9");
    }
    b.formula("C1", "ROW(C1)+COLUMN(C1)+ROWS(C1:C2)+COLUMNS(C1:D1)+AREAS((C1,D1))");
    // CELL asked for a place or a format reads no value.
    b.formula("E1", "CELL(\"width\",E:E)").formula("E2", "CELL(\"Col\",D2:F2)+E1");
    EXPECT_THAT(cycles(b), IsEmpty());
    // Asked for the contents, it reads the cell.
    WorkbookBuilder contents;
    contents.sheet("S").formula("A1", "CELL(\"contents\",A1)");
    EXPECT_THAT(cycles(contents), ElementsAre("error circular_ref S!A1: circular reference: S!A1"));
    // INDEX's other arguments are still read.
    WorkbookBuilder looped;
    looped.sheet("S").formula("A1", "INDEX(B1:B2,A1)").formula("B1", "INDEX(A1:A2,1)+C1").formula("C1", "B1");
    EXPECT_THAT(cycles(looped), ElementsAre("error circular_ref S!A1: circular reference: S!A1",
                                            "error circular_ref S!B1: circular reference: S!B1 -> S!C1"));
}

TEST(AuditCircularRefs, ARangeReadAsOneValueIsTheCellInTheFormulasRow) {
    // Column names used as values, as a loan schedule uses them: Opening in
    // row 3 is Closing of row 2; Closing is Opening less Payment, each read
    // in its own row. Whole columns are only what the application reads
    // inside a function or an array formula.
    WorkbookBuilder b;
    b.sheet("S").number("A1", 100).number("C2", 10).number("C3", 10).number("C4", 10);
    for (int row = 2; row <= 4; ++row) {
        std::string r = std::to_string(row), above = std::to_string(row - 1);
        if (row > 2) b.formula(("A" + r).c_str(), "D" + above);
        b.formula(("B" + r).c_str(), "IF(Opening,Opening,IFERROR(Payment,0))")
            .formula(("D" + r).c_str(), "Opening-Payment");
    }
    b.formula("A2", "A1").name("Opening", "S!$A$2:$A$4").name("Payment", "S!$C$2:$C$4");
    b.formula("E2", "$D$2:$D$4*2");  // beside the column: reads D2
    EXPECT_THAT(cycles(b), IsEmpty());

    // Inside a function the whole range is read; so is any range of an
    // array formula (B1). A2 reads Total in its own row: itself.
    WorkbookBuilder whole;
    whole.sheet("S").formula("A1", "SUM(IF(1,Total))").formula("A2", "Total+1").formula("A3", "1")
        .name("Total", "S!$A$1:$A$3").formula("B1", "B1:B3*2").formula("B3", "1");
    Workbook book = whole.build();
    book.sheets[0].cells.find(CellAddr{1, 2})->formula_kind = FormulaKind::Array;
    EXPECT_THAT(finding_texts(run_audit(book, "f"), "circular_ref"),
                ElementsAre("error circular_ref S!A1: circular reference: S!A1",
                            "error circular_ref S!A2: circular reference: S!A2",
                            "error circular_ref S!B1: circular reference: S!B1"));
}

TEST(AuditCircularRefs, AtMostTwentyCyclesAndOnlyTheirMembersAreSkipped) {
    WorkbookBuilder b;
    b.sheet("S");
    for (int i = 1; i <= 25; ++i) {
        std::string a = "A" + std::to_string(i), bcell = "B" + std::to_string(i);
        b.formula(a, bcell).formula(bcell, a);
    }
    AuditReport report = run_audit(b.book(), "f");
    std::vector<std::string> found = finding_texts(report, "circular_ref");
    ASSERT_EQ(found.size(), 20u);
    EXPECT_EQ(found[0], "error circular_ref S!A1: circular reference: S!A1 -> S!B1");
    EXPECT_EQ(found[19], "error circular_ref S!A20: circular reference: S!A20 -> S!B20");
    // The members of the 20 recorded cycles are skipped by the recalculation;
    // the cells of the other five are evaluated (and meet their cycle there).
    EXPECT_GE(report.summary.recalc_circular, 40u);
    EXPECT_EQ(report.summary.recalc_checked + report.summary.recalc_unsupported + report.summary.recalc_circular,
              50u);
}

TEST(AuditCircularRefs, LongChainDoesNotExhaustTheStack) {
    constexpr int kLength = 100000;
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 1; row < kLength; ++row) b.formula("A" + std::to_string(row), "A" + std::to_string(row + 1) + "+1");
    b.formula("A" + std::to_string(kLength), "A1");
    std::vector<std::string> found = cycles(b);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("error circular_ref S!A1: circular reference: S!A1 -> S!A2 -> S!A3 -> ", 0), 0u);
    EXPECT_EQ(found[0].substr(found[0].size() - 23), "> S!A99999 -> S!A100000");
}

}  // namespace
}  // namespace cellvet
