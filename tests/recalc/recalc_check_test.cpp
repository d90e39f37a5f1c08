/*
 * Tests run_recalc, which recomputes each formula cell of a Workbook and compares the result with
 * the cell's cached value, and recalc_report_json, which writes the resulting RecalcReport. The
 * check helper builds a workbook with one formula in A1 and runs the recalc. Its single entry is
 * then flattened through show into "status | recalculated | detail", so a table of cases compares
 * as plain strings. Later tests cover the order of entries (sheets in turn, then rows left to
 * right) and the counter for each status. They also cover cells fed by precedents that cannot be
 * verified, what a small evaluation budget leaves unreached, and the key order of both JSON
 * styles.
 */
#include <gtest/gtest.h>

#include "eval_fixture.h"
#include "recalc/recalc_check.h"
#include "recalc/recalc_json.h"

namespace cellvet {
namespace {


// One entry reduced to what the comparison table asserts: the status as text, plus the optional
// recalculated value and detail.
struct Outcome {
    std::string status;
    std::optional<std::string> recalculated;
    std::optional<std::string> detail;
};

// Checks the one formula cell A1 of a workbook whose B1 holds 3.
Outcome check(const std::string& formula, CellValue cached, double tolerance = 1e-9) {
    // B1 holds 3 so formulas can read a known input; "B1*2" recalculates to 6, which a cached 6
    // matches and a cached 7 does not.
    Workbook book = WorkbookBuilder().formula("A1", formula, std::move(cached)).number("B1", 3).build();
    RecalcReport report = run_recalc(book, "book.xlsx", tolerance);
    // EXPECT rather than ASSERT, since this helper returns a value; if the entry is missing, at(0)
    // below throws std::out_of_range and the test fails there.
    EXPECT_EQ(report.entries.size(), 1u);
    const RecalcEntry& e = report.entries.at(0);
    return {recalc_status_text(e.status), e.recalculated, e.detail};
}

std::string show(const Outcome& o) {
    // An absent optional prints "(none)", which keeps it apart from a present but empty string.
    return o.status + " | " + o.recalculated.value_or("(none)") + " | " + o.detail.value_or("(none)");
}

constexpr const char* kMismatch = "cached value differs from recalculation";
constexpr const char* kError = "formula recalculates to an error";

TEST(RecalcCheck, ComparisonTable) {
    auto num = CellValue::make_number;
    auto text = [](std::string_view s) { return CellValue::make_text(s); };
    auto boolean = CellValue::make_bool;
    auto error = [](std::string_view s) { return CellValue::make_error(s); };
    struct Case {
        std::string formula;
        CellValue cached;
        double tolerance;
        std::string expected;
    };
    // Suffixes appended to the expected texts for the mismatch, error and no-cached-value details.
    const std::string m = std::string(" | ") + kMismatch;
    const std::string e = std::string(" | ") + kError;
    const std::string n = " | no cached value to compare with";
    // The tolerance is not an absolute bound: 100.00000001 is 1e-8 away from 100, yet it is ok at
    // 1e-9 because that is 1e-10 of the value, and it is a mismatch at 1e-11. An error result is
    // ok only against the same cached error. Text compares case by case, and text "3" never equals
    // number 3. A result of TRUE matches a cached 1, but a result of 1 does not match a cached
    // TRUE.
    const Case cases[] = {
        {"B1*2", num(6), 1e-9, "ok | 6 | (none)"},
        {"B1*2", num(7), 1e-9, "mismatch | 6" + m},
        {"100.00000001", num(100), 1e-9, "ok | 100.00000001 | (none)"},
        {"100.00000001", num(100), 1e-11, "mismatch | 100.00000001" + m},
        {"0.5000000001", num(0.5), 1e-9, "ok | 0.5000000001 | (none)"},
        {"0.5000000011", num(0.5), 1e-9, "mismatch | 0.5000000011" + m},
        {"B1", num(3), 0, "ok | 3 | (none)"},
        {"1/0", error("#DIV/0!"), 1e-9, "ok | #DIV/0! | (none)"},
        {"1/0", num(5), 1e-9, "error | #DIV/0!" + e},
        {"1/0", error("#N/A"), 1e-9, "error | #DIV/0!" + e},
        {"1", error("#N/A"), 1e-9, "mismatch | 1" + m},
        {"\"abc\"", text("ABC"), 1e-9, "mismatch | abc" + m},
        {"\"abc\"", text("abc"), 1e-9, "ok | abc | (none)"},
        {"1/0", text("abc"), 1e-9, "error | #DIV/0!" + e},
        {"\"3\"", num(3), 1e-9, "mismatch | 3" + m},
        {"Z9", num(0), 1e-9, "ok | 0 | (none)"},  // a formula reading an empty cell holds 0
        {"TRUE", boolean(true), 1e-9, "ok | TRUE | (none)"},
        {"1", boolean(true), 1e-9, "mismatch | 1" + m},
        {"1/0", boolean(true), 1e-9, "error | #DIV/0!" + e},
        // Nothing cached: computed, but neither ok nor a mismatch.
        {"0", CellValue::empty(), 1e-9, "no_cached_value | 0" + n},
        {"1e-10", CellValue::empty(), 1e-9, "no_cached_value | 0.0000000001" + n},
        {"1", CellValue::empty(), 1e-9, "no_cached_value | 1" + n},
        {"Z9", CellValue::empty(), 1e-9, "no_cached_value | 0" + n},
        {"\"x\"", CellValue::empty(), 1e-9, "no_cached_value | x" + n},
        {"FALSE", CellValue::empty(), 1e-9, "no_cached_value | FALSE" + n},
        {"#N/A", CellValue::empty(), 1e-9, "no_cached_value | #N/A" + n},
        {"1=1", num(1), 1e-9, "ok | TRUE | (none)"},  // LibreOffice caches TRUE as 1
        {"1=2", num(1), 1e-9, "mismatch | FALSE" + m},
        {"CUBEVALUE(1,A1:B9,2,0)", num(1), 1e-9,
         "unsupported | (none) | function CUBEVALUE is outside the recalc subset"},
        {"A1+1", num(1), 1e-9, "circular | (none) | formula depends on itself (directly or transitively)"},
        {"1+", num(1), 1e-9, "unsupported | (none) | formula could not be parsed: unexpected token None in formula"},
    };
    // The formula is streamed after a failure so the failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(show(check(c.formula, c.cached, c.tolerance)), c.expected) << "=" << c.formula;
}

TEST(RecalcCheck, VisitsSheetsThenRowsAndCountsEveryStatus) {
    // Cells are added as B2, A2, A1 yet come back as A1, A2, B2. C1 holds a plain number and gets
    // no entry. Second!A1 and X1 read each other, NOW() is unsupported, and 1/0 against a cached 0
    // is an error.
    Workbook book = WorkbookBuilder()
                        .sheet("First")
                        .formula("B2", "A1+1", CellValue::make_number(2))
                        .formula("A2", "B1", CellValue::make_number(0))
                        .formula("A1", "1", CellValue::make_number(1))
                        .number("C1", 5)
                        .sheet("Second")
                        .formula("A1", "X1", CellValue::make_number(0))
                        .formula("X1", "A1", CellValue::make_number(0))
                        .formula("A2", "NOW()")
                        .formula("A3", "1/0", CellValue::make_number(0))
                        .build();
    RecalcReport report = run_recalc(book, "b.xlsx", 1e-9);
    std::vector<std::string> order;
    for (const RecalcEntry& e : report.entries)
        order.push_back(e.sheet + "!" + e.cell + " " + recalc_status_text(e.status));
    EXPECT_EQ(order, (std::vector<std::string>{"First!A1 ok", "First!A2 ok", "First!B2 ok",
                                               "Second!A1 circular", "Second!X1 circular", "Second!A2 unsupported",
                                               "Second!A3 error"}));
    // checked counts all seven entries: 3 ok + 1 error + 1 unsupported + 2 circular.
    EXPECT_EQ(report.checked, 7u);
    EXPECT_EQ(report.ok, 3u);
    EXPECT_EQ(report.mismatch, 0u);
    EXPECT_EQ(report.error, 1u);
    EXPECT_EQ(report.unsupported, 1u);
    EXPECT_EQ(report.circular, 2u);
    // The file name passed to run_recalc is copied into the report unchanged.
    EXPECT_EQ(report.file, "b.xlsx");
}

// Cells that cannot be verified say why; a cell whose precedent cannot be
// computed is computed from the precedent's cached value, and says so.
TEST(RecalcCheck, VerdictsAndCachedInputs) {
    // A3 is ok because A2's cached 0.5 stands in for RAND(): 0.5*0+1 = 1. A8 recalculates to 8,
    // which is A7's own recalculated 6 plus A4's cached 2, not the cached 8 + 2 = 10 that would
    // have matched. A9 caches nothing, so A10 has no input to use and stays unsupported.
    Workbook book = WorkbookBuilder()
                        .number("B1", 3)
                        .formula("A1", "B1*2")                                        // nothing cached
                        .formula("A2", "RAND()", CellValue::make_number(0.5))
                        .formula("A3", "A2*0+1", CellValue::make_number(1))           // from A2's cached 0.5
                        .formula("A4", "[1]Sheet1!A1", CellValue::make_number(2))
                        .formula("A5", "1=1", CellValue::make_number(1))              // LibreOffice's TRUE
                        .formula("A6", "CUBEVALUE(1)+1", CellValue::make_number(3))
                        .formula("A7", "A6*2", CellValue::make_number(8))             // 3*2 is not 8
                        .formula("A8", "A7+A4", CellValue::make_number(10))           // inputs cached through A7
                        .formula("A9", "CUBEVALUE(1)")                                // nothing cached to stand in
                        .formula("A10", "A9+1", CellValue::make_number(1))
                        .build();
    RecalcReport report = run_recalc(book, "b.xlsx", 1e-9);
    std::vector<std::string> seen;
    for (const RecalcEntry& e : report.entries)
        seen.push_back(e.cell + " " + recalc_status_text(e.status) + " " + e.reason.value_or("-") + " " +
                       e.recalculated.value_or("-") + (e.inputs_cached ? " cached-inputs" : ""));
    // Each line holds the cell, status, reason (volatile, external or unsupported), recalculated
    // value and, when set, the cached-inputs flag.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "A1 no_cached_value - 6",
                        "A2 unsupported volatile -",
                        "A3 ok - 1 cached-inputs",
                        "A4 unsupported external -",
                        "A5 ok - TRUE",
                        "A6 unsupported unsupported -",
                        "A7 mismatch - 6 cached-inputs",
                        "A8 mismatch - 8 cached-inputs",
                        "A9 unsupported unsupported -",
                        "A10 unsupported unsupported -",
                    }));
    EXPECT_EQ(report.entries[0].detail, "no cached value to compare with");
    EXPECT_EQ(report.no_cached_value, 1u);
    EXPECT_EQ(report.volatile_cells, 1u);
    EXPECT_EQ(report.external, 1u);
    // inputs_cached counts A3, A7 and A8.
    EXPECT_EQ(report.inputs_cached, 3u);
    // Here 4 equals the 2 ok cells plus the 2 mismatches, and 4 of 10 checked gives the 0.4 share.
    EXPECT_EQ(report.verified(), 4u);
    EXPECT_EQ(verified_share(report.verified(), report.checked), 0.4);

    // Past the budget the cells left are not reached, and never computed
    // from cached values.
    RecalcReport starved = run_recalc(book, "b.xlsx", 1e-9, 2);
    EXPECT_GT(starved.not_reached, 5u);
    EXPECT_EQ(starved.inputs_cached, 0u);
}

// A report built by hand, so its counters are set directly rather than counted from the entries.
// Entry fields go in the order sheet, cell, formula, cached, status, recalculated, detail.
RecalcReport sample_report() {
    RecalcReport report;
    report.file = "book.xlsx";
    report.entries.push_back({"Sheet1", "A1", "B1*2", "6", RecalcStatus::Ok, "6", std::nullopt});
    report.entries.push_back({"Sheet1", "A2", "VLOOKUP(1,B1:C9,2,0)", "", RecalcStatus::Unsupported, std::nullopt,
                              "function VLOOKUP is outside the recalc subset"});
    report.checked = 2;
    report.ok = 1;
    report.unsupported = 1;
    return report;
}

TEST(RecalcReportJson, KeysInDeclaredOrderAndAbsentOnesLeftOut) {
    // Keys follow declaration order, and an absent optional key, such as A1's detail or A2's
    // recalculated, is left out. summary.formulas is the checked counter, and verified_share is 1
    // of 2 = 0.5. The tolerance, never set in sample_report, prints as 1e-9.
    EXPECT_EQ(recalc_report_json(sample_report(), JsonStyle::Pretty), R"json({
  "file": "book.xlsx",
  "tolerance": 1e-9,
  "cells": [
    {
      "sheet": "Sheet1",
      "cell": "A1",
      "formula": "B1*2",
      "cached": "6",
      "status": "ok",
      "recalculated": "6"
    },
    {
      "sheet": "Sheet1",
      "cell": "A2",
      "formula": "VLOOKUP(1,B1:C9,2,0)",
      "cached": "",
      "status": "unsupported",
      "detail": "function VLOOKUP is outside the recalc subset"
    }
  ],
  "summary": {
    "formulas": 2,
    "ok": 1,
    "mismatch": 0,
    "error": 0,
    "unsupported": 1,
    "circular": 0,
    "no_cached_value": 0,
    "volatile": 0,
    "external": 0,
    "not_reached": 0,
    "inputs_cached": 0,
    "verified": 1,
    "verified_share": 0.5
  }
}
)json");
}

TEST(RecalcReportJson, EmptyWorkbookAndNegativeZeroTolerance) {
    // A1 holds a number, not a formula, so the report lists no cells.
    Workbook book = WorkbookBuilder().number("A1", 1).build();
    RecalcReport report = run_recalc(book, "n.xlsx", -0.0);
    // CompactSorted sorts keys alphabetically. The -0.0 tolerance prints as 0.0, and
    // verified_share with nothing checked is 0.0.
    EXPECT_EQ(recalc_report_json(report, JsonStyle::CompactSorted),
              R"({"cells":[],"file":"n.xlsx","summary":{"circular":0,"error":0,"external":0,"formulas":0,)"
              R"("inputs_cached":0,"mismatch":0,"no_cached_value":0,"not_reached":0,"ok":0,"unsupported":0,)"
              R"("verified":0,"verified_share":0.0,"volatile":0},"tolerance":0.0})");
}

}  // namespace
}  // namespace cellvet
