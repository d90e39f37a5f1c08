// Cached values compared with the limited recalculation.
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

TEST(AuditStaleValues, CachedValuesAgainstRecalculatedOnes) {
    struct Case {
        std::string formula;
        CellValue cached;
        std::string expected;  // message of the finding; empty for none
    };
    const std::vector<Case> cases = {
        {"1+2", CellValue::make_number(3), ""},
        {"3.0000000001", CellValue::make_number(3), ""},
        {"1e12+500", CellValue::make_number(1e12), ""},
        {"1e12+2000", CellValue::make_number(1e12), "cached value 1000000000000 does not match recalculated 1000000002000"},
        {"1+1", CellValue::make_number(3), "cached value 3 does not match recalculated 2"},
        {"A1", CellValue::make_number(0), ""},  // a formula reading an empty cell holds 0
        // Some writers cache an empty string for a value they never computed.
        {"A1", CellValue::make_text(""), ""},
        {"\"\"", CellValue::make_text(""), ""},
        {"\"x\"", CellValue::make_text(""), "cached value  does not match recalculated x"},
        // A recalculated error says more about the evaluator than the cache.
        {"1/0", CellValue::make_number(4), ""},
        {"\"ABC\"", CellValue::make_text("abc"), "cached value abc does not match recalculated ABC"},
        {"\"abc\"", CellValue::make_text("abc"), ""},
        {"1=1", CellValue::make_bool(true), ""},
        {"1=2", CellValue::make_bool(true), "cached value TRUE does not match recalculated FALSE"},
        {"1", CellValue::make_text("1"), "cached value 1 does not match recalculated 1"},
        {"1/0", CellValue::make_error("#DIV/0!"), ""},
        {"5", CellValue::make_error("#N/A"), ""},
        {"5", CellValue{}, ""},
        {"1=1", CellValue::make_number(1), ""},  // LibreOffice caches TRUE as 1
        {"1=1", CellValue::make_number(0), "cached value 0 does not match recalculated TRUE"},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        b.sheet("S").formula("B1", c.formula, c.cached);
        AuditReport report = run_audit(b.book(), "f");
        std::vector<std::string> expected;
        if (!c.expected.empty())
            expected.push_back("warning stale_cached_value S!B1: " + c.expected + " | formula: =" + c.formula);
        EXPECT_THAT(finding_texts(report, "stale_cached_value"), ElementsAreArray(expected)) << c.formula;
        EXPECT_EQ(report.summary.recalc_checked, 1u) << c.formula;
        EXPECT_EQ(report.summary.recalc_mismatch, expected.size()) << c.formula;
    }
}

TEST(AuditStaleValues, CountersForUnsupportedAndCircularCells) {
    WorkbookBuilder b;
    b.sheet("S")
        .formula("A1", "B1+1", CellValue::make_number(1))   // on a reported cycle
        .formula("B1", "A1+1", CellValue::make_number(2))   // on a reported cycle
        .formula("C1", "A1*2", CellValue::make_number(9))   // runs into the cycle
        .formula("D1", "NOSUCHFUNCTION(1)", CellValue::make_number(1))
        .formula("E1", "2*3", CellValue::make_number(6));
    AuditReport report = run_audit(b.book(), "f");
    EXPECT_EQ(report.summary.recalc_circular, 3u);
    EXPECT_EQ(report.summary.recalc_unsupported, 1u);
    EXPECT_EQ(report.summary.recalc_checked, 1u);
    EXPECT_EQ(report.summary.recalc_mismatch, 0u);
    EXPECT_THAT(finding_texts(report, "stale_cached_value"), IsEmpty());
}

// One info finding for a file whose formulas carry no cached value at all
// (written by a script, never calculated), none when any formula has one;
// the summary's verified count leaves cells without a cached value out.
TEST(AuditStaleValues, WorkbookWithoutCachedValues) {
    const std::string message =
        "info no_cached_values -: values not computed by a calculation engine: every value read from this file is "
        "missing or stale";
    WorkbookBuilder none;
    none.sheet("S").number("A1", 2).formula("B1", "A1*2").formula("C1", "B1+1");
    AuditReport report = run_audit(none.book(), "f");
    EXPECT_THAT(finding_texts(report, "no_cached_values"), ElementsAre(message));
    EXPECT_EQ(report.summary.recalc_checked, 2u);
    EXPECT_EQ(report.summary.recalc_verified, 0u);

    WorkbookBuilder some;
    some.sheet("S").number("A1", 2).formula("B1", "A1*2", CellValue::make_number(4)).formula("C1", "B1+1");
    report = run_audit(some.book(), "f");
    EXPECT_THAT(finding_texts(report, "no_cached_values"), IsEmpty());
    EXPECT_EQ(report.summary.recalc_verified, 1u);

    WorkbookBuilder no_formulas;
    no_formulas.sheet("S").number("A1", 2);
    EXPECT_THAT(finding_texts(run_audit(no_formulas.book(), "f"), "no_cached_values"), IsEmpty());
}

}  // namespace
}  // namespace cellvet
