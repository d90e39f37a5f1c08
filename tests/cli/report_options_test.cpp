// The report-shaping options on the command line, through the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"

namespace cellvet {
namespace {

// Fixtures come from the source tree, so these paths do not depend on the working directory.
const std::string kSample = std::string(CELLVET_SOURCE_DIR) + "/examples/sample.xlsx";
const std::string kBefore = std::string(CELLVET_SOURCE_DIR) + "/tests/data/diff/before.xlsx";
const std::string kAfter = std::string(CELLVET_SOURCE_DIR) + "/tests/data/diff/after.xlsx";
const std::string kLarge = std::string(CELLVET_SOURCE_DIR) + "/tests/mcp/client/many_findings.xlsx";

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte character
// counts once, matching the four-characters-per-token limits below.
size_t chars(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(ReportOptions, CommandLineCases) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string expect_out;  // a text the output must contain ("" for none)
        size_t max_chars;        // 0 for no limit
    };
    // Limits are four characters per token: 1000 tokens allow 4000 characters and 300 allow 1200;
    // the 100-token recalc case allows 800 because its one line may go over.
    const std::vector<Case> cases = {
        {{"audit", kLarge, "--json", "--group"}, 1, "\"range\": \"B1:B400\"", 0},
        {{"audit", kLarge, "--group"}, 1, "Data!B1:B400 (400 cells)", 0},
        {{"audit", kLarge, "--json", "--budget-tokens", "1000"}, 1, "\"truncated\": {", 4000},
        {{"audit", kLarge, "--budget-tokens", "300"}, 1, "left out to fit the token budget", 1200},
        // Too small for any finding: one anyway, so a page always moves on.
        {{"audit", kLarge, "--json", "--budget-tokens", "0"}, 1, "\"shown\": 1,", 0},
        {{"audit", kLarge, "--json", "--min-severity", "error", "--category", "cached_error,broken_ref"}, 1,
         "\"cached_error\"", 0},
        {{"diff", kBefore, kAfter, "--json", "--group", "--budget-tokens", "300"}, 1, "\"truncated\": {", 1200},
        {{"diff", kBefore, kAfter, "--group", "--category", "removed"}, 1, "Budget!C1:C2 (2 cells) [removed]", 0},
        {{"recalc", kLarge, "--group", "--json"}, 0, "\"count\": 400", 0},
        // Too small for one cell's line: that one line anyway, over the budget.
        {{"recalc", kLarge, "--budget-tokens", "100"}, 0, "left out", 800},
        {{"bench", kSample, "--json", "--group", "--budget-tokens", "500"}, 0, "\"budget_report_tokens\"", 0},
        {{"audit", kSample, "--min-severity", "fatal"}, 2, "", 0},
        {{"audit", kSample, "--budget-tokens", "-1"}, 2, "", 0},
    };
    for (const Case& c : cases) {
        RunResult r = run_cellvet(c.args);
        // The label is the subcommand and its last argument.
        std::string label = c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << label << r.err;
        if (!c.expect_out.empty()) {
            EXPECT_NE(r.out.find(c.expect_out), std::string::npos) << label << r.out;
        }
        if (c.max_chars) {
            EXPECT_LE(chars(r.out), c.max_chars) << label;
        }
        // Any run that does not fail and whose output begins with "{" must be valid JSON,
        // truncated reports included.
        if (c.status != 2 && r.out.starts_with("{")) {
            EXPECT_TRUE(nlohmann::json::accept(r.out)) << label;
        }
    }
}

TEST(ReportOptions, UnknownCategoriesAreRefusedWithTheList) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // what the one error line says
    };
    // The error names the first unknown entry, and each subcommand lists its own categories; a
    // valid entry before it, like broken_ref, does not stop the check.
    const std::vector<Case> cases = {
        {{"audit", kSample, "--category", "broken_ref,broken_refs"},
         "unknown category 'broken_refs'; the categories are assertion, broken_ref, cached_error,"},
        {{"recalc", kSample, "--category", "ok,fine"},
         "unknown category 'fine'; the categories are ok, mismatch, error, unsupported, circular"},
        {{"diff", kBefore, kAfter, "--category", "moved"}, "unknown category 'moved'; the categories are added,"},
    };
    for (const Case& c : cases) {
        RunResult r = run_cellvet(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(ReportOptions, ContextGivesFormulasAndLabels) {
    RunResult plain = run_cellvet({"audit", kSample, "--json"});
    RunResult with = run_cellvet({"audit", kSample, "--json", "--context"});
    ASSERT_EQ(with.status, plain.status);
    // Without --context, no finding has a context field.
    EXPECT_EQ(plain.out.find("\"context\""), std::string::npos);
    const nlohmann::json report = nlohmann::json::parse(with.out);
    size_t labelled = 0;
    for (const auto& f : report["findings"]) {
        // context appears exactly on the findings that name a cell.
        EXPECT_EQ(f.contains("context"), f.contains("cell")) << f.dump();
        if (f.contains("formula")) {
            // Formulas are shown with a leading '='.
            EXPECT_EQ(f["formula"].get<std::string>()[0], '=');
        }
        if (f.contains("context") && f["context"].contains("row_label")) ++labelled;
    }
    // At least one context in the sample carries a row label.
    EXPECT_GT(labelled, 0u);
    // Without --json there is nothing to add it to: the summary stays as it was.
    EXPECT_EQ(run_cellvet({"audit", kSample, "--context"}).out, run_cellvet({"audit", kSample}).out);
}

TEST(ReportOptions, FiltersKeepTheWholeReportsCounts) {
    RunResult all = run_cellvet({"audit", kLarge, "--json"});
    RunResult errors = run_cellvet({"audit", kLarge, "--json", "--min-severity", "error"});
    auto a = nlohmann::json::parse(all.out);
    auto e = nlohmann::json::parse(errors.out);
    // Filtering changes only the findings list; the summary still counts the whole report.
    EXPECT_EQ(a["summary"], e["summary"]);
    // The filtered list holds exactly the report's errors, none left out.
    EXPECT_EQ(e["findings"].size(), a["summary"]["errors"].get<size_t>());
    for (const auto& f : e["findings"]) EXPECT_EQ(f["severity"], "error");
}

}  // namespace
}  // namespace cellvet
