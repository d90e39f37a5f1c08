// The audit's work budget: what the file asks for is bounded, what is cut
// short is said, and nothing changes for a workbook within the budget.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "audit/reference_walk.h"
#include "formula/parser.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// N formulas in column A each summing the N formulas of column B, with a
// cycle at the end that only a finished search finds.
WorkbookBuilder sums_of_sums(int n) {
    WorkbookBuilder b;
    b.sheet("S");
    std::string range = "$B$1:$B$" + std::to_string(n);
    for (int row = 1; row <= n; ++row) {
        b.formula("A" + std::to_string(row), "SUM(" + range + ")", CellValue::make_number(n));
        b.formula("B" + std::to_string(row), "1", CellValue::make_number(1));
    }
    b.formula("C1", "C2").formula("C2", "C1");
    return b;
}

TEST(AuditWorkBudget, WithinTheBudgetNothingChanges) {
    WorkbookBuilder b = sums_of_sums(200);
    AuditReport report = run_audit(b.book(), "f");
    EXPECT_THAT(finding_texts(report, "work_budget"), IsEmpty());
    EXPECT_THAT(finding_texts(report, "circular_ref"),
                ElementsAre("error circular_ref S!C1: circular reference: S!C1 -> S!C2"));
    EXPECT_EQ(report.summary.recalc_checked, 400u);
    EXPECT_EQ(report.summary.recalc_mismatch, 0u);
}

TEST(AuditWorkBudget, ASpentBudgetStopsTheSearchAndSaysSo) {
    WorkbookBuilder b = sums_of_sums(200);
    AuditReport report = run_audit(b.book(), "f", 300);
    EXPECT_THAT(finding_texts(report, "work_budget"),
                ElementsAre("info work_budget -: the audit's work budget of 300 units was used up: circular "
                            "references and stale cached values were not fully checked"));
    EXPECT_THAT(finding_texts(report, "circular_ref"), IsEmpty());
    // Every formula is still counted once, the unchecked ones as unsupported.
    EXPECT_EQ(report.summary.recalc_checked + report.summary.recalc_unsupported + report.summary.recalc_circular,
              402u);
    EXPECT_GT(report.summary.recalc_unsupported, 0u);
}

TEST(AuditWorkBudget, ARangeWrittenManyTimesIsCollectedOnce) {
    // 300 copies of a range over 1,000 formulas, and a name for it used 100
    // times: the formula cells are collected once, not 400 times.
    WorkbookBuilder b;
    b.sheet("S");
    b.name("Col", "S!$B$1:$B$1000");
    std::string sum = "SUM(";
    for (int i = 0; i < 300; ++i) sum += std::string(i ? "," : "") + "$B$1:$B$1000";
    for (int i = 0; i < 100; ++i) sum += ",Col";
    sum += ")+A1";
    b.formula("A1", sum);
    for (int row = 1; row <= 1000; ++row) b.formula("B" + std::to_string(row), "1");
    const Workbook& book = b.book();
    const WorkbookBinding binding(book);
    audit::WorkbookIndex index(binding);
    std::vector<audit::RefItem> items;
    audit::collect_ref_items(index, parse_formula(sum).value(), 0, items);
    WorkBudget budget;
    std::vector<uint64_t> keys = audit::precedent_set(index, items.data(), items.data() + items.size(), 0, {}, &budget);
    EXPECT_EQ(keys.size(), 1001u);
    EXPECT_LT(budget.used(), 1500u);
}

}  // namespace
}  // namespace cellvet
