#include <gtest/gtest.h>

#include "cli/recalc_summary.h"

namespace cellvet {
namespace {

TEST(RecalcSummary, OnlyOkCellsGiveTheHeaderAlone) {
    RecalcReport report;
    report.file = "a.xlsx";
    // Entry fields: sheet, cell, formula, cached value, status, recalculated value, detail.
    report.entries.push_back({"S", "A1", "1", "1", RecalcStatus::Ok, "1", std::nullopt});
    report.checked = report.ok = 1;
    // 1 verified of 1 checked prints as 100.0 %.
    EXPECT_EQ(recalc_summary(report),
              "a.xlsx: 1 formula(s) \u2014 1 ok, 0 mismatch, 0 error, 0 unsupported, 0 circular, 0 no cached value; 1 verified (100.0 %)\n");
}

TEST(RecalcSummary, ListsEveryOtherCellWithItsDetail) {
    RecalcReport report;
    report.file = "dir/b\x1b[31m.xlsx";
    report.entries.push_back({"S", "A1", "1", "1", RecalcStatus::Ok, "1", std::nullopt});
    report.entries.push_back({"Data\t2", "B7", "A1*2", "7", RecalcStatus::Mismatch, "6",
                              "cached value differs from recalculation"});
    report.entries.push_back({"S", "C1", "NOW()", "", RecalcStatus::Unsupported, std::nullopt,
                              "function NOW is outside the recalc subset"});
    report.entries.push_back({"S", "D1", "D1", "0", RecalcStatus::Circular, std::nullopt,
                              "formula depends on itself (directly or transitively)"});
    report.entries.push_back({"S", "E1", "\"a\u202e\"", "a", RecalcStatus::Mismatch, "a\u202e", std::nullopt});
    report.checked = 5;
    report.ok = 1;
    report.mismatch = 2;
    report.unsupported = 1;
    report.circular = 1;
    // 3 verified of 5 checked is 60.0 %. The ok entry is left out, an empty cached value prints as
    // nothing and an absent recalculated one as "-"; E1 has no detail, so its block has two lines.
    EXPECT_EQ(recalc_summary(report),
              "dir/b\\u{1b}[31m.xlsx: 5 formula(s) \u2014 1 ok, 2 mismatch, 0 error, 1 unsupported, 1 circular, 0 no cached value; "
              "3 verified (60.0 %)\n"
              "  Data\\u{9}2!B7 [mismatch]: =A1*2\n"
              "      cached 7 -> recalculated 6\n"
              "      cached value differs from recalculation\n"
              "  S!C1 [unsupported]: =NOW()\n"
              "      cached  -> recalculated -\n"
              "      function NOW is outside the recalc subset\n"
              "  S!D1 [circular]: =D1\n"
              "      cached 0 -> recalculated -\n"
              "      formula depends on itself (directly or transitively)\n"
              "  S!E1 [mismatch]: =\"a\\u{202e}\"\n"
              "      cached a -> recalculated a\\u{202e}\n");
}

}  // namespace
}  // namespace cellvet
