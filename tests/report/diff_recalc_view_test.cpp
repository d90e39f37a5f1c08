// Diff and recalc reports shaped for an agent: runs of one kind of change or
// one status, filters and the budget, through the real reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diff/run_diff.h"
#include "recalc/recalc_check.h"
#include "report/report_views.h"
#include "support/parsed_json.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAreArray;

// "value S!C2 C2:C6 5" for a group, "formula S!C5" alone.
std::vector<std::string> item_lines(const OrderedJson& list, const char* kind_key) {
    std::vector<std::string> lines;
    for (const auto& item : list) {
        std::string line = item[kind_key].get<std::string>() + " " + item["sheet"].get<std::string>() + "!" +
                           item["cell"].get<std::string>();
        // Only grouped items carry "range", so a single cell ends after its address; "count" is
        // written with dump(), so the number 6 prints as plain 6.
        if (item.contains("range")) line += " " + item["range"].get<std::string>() + " " + item["count"].dump();
        lines.push_back(line);
    }
    return lines;
}

std::string row_text(const char* text, int row) {
    std::string out = text;
    // Each pass searches from the start again, which ends because the row digits never form "{r}";
    // for example, row_text("A{r}+1", 3) gives "A3+1".
    for (size_t at; (at = out.find("{r}")) != std::string::npos;) out.replace(at, 3, std::to_string(row));
    return out;
}

TEST(DiffView, GroupsRunsOfOneKindOfChange) {
    WorkbookBuilder a, b;
    a.sheet("S");
    b.sheet("S");
    // Six rows, each with a value edit in column A (row becomes row*10) and a formula edit in
    // column C from A{r}+1 to A{r}+2, except in row 5, which becomes A5*3.
    for (int row = 1; row <= 6; ++row) {
        a.number(row_text("A{r}", row), row);
        b.number(row_text("A{r}", row), row * 10);  // value edits, all different
        a.formula(row_text("C{r}", row), row_text("A{r}+1", row));
        // One relative formula edit down the column, except in row 5.
        b.formula(row_text("C{r}", row), row_text(row == 5 ? "A{r}*3" : "A{r}+2", row));
    }
    // Three cells added side by side in row 1, which are expected as one group E1:G1 of 3.
    b.number("E1", 1).number("F1", 1).number("G1", 1);  // added along a row
    const DiffReport report = run_diff(a.book(), "a", b.book(), "b");

    struct Case {
        std::vector<std::string> categories;
        std::optional<Severity> min_severity;
        std::vector<std::string> expected;
    };
    // Row 5 breaks the run of like formula edits, so the group covers only C1:C4 and C6 stands
    // alone.
    const std::vector<Case> cases = {
        {{}, std::nullopt,
         {"value S!A1 A1:A6 6", "formula S!C1 C1:C4 4", "added S!E1 E1:G1 3", "formula S!C5", "formula S!C6"}},
        {{"added"}, std::nullopt, {"added S!E1 E1:G1 3"}},
        {{"value", "formula"}, Severity::Warning,
         {"value S!A1 A1:A6 6", "formula S!C1 C1:C4 4", "formula S!C5", "formula S!C6"}},
        {{}, Severity::Error, {}},  // cell changes are warnings
    };
    // Only the grouping, category and severity options vary between cases.
    for (const Case& c : cases) {
        ShapeOptions options;
        options.group = true;
        options.categories = c.categories;
        options.min_severity = c.min_severity;
        const OrderedJson got = OrderedJson::parse(diff_json_page(report, options, JsonStyle::Pretty));
        EXPECT_THAT(item_lines(got["cell_changes"], "kind"), ElementsAreArray(c.expected));
        // Whatever the page keeps, its summary must equal the summary of the unshaped report, so
        // filters never change the totals.
        EXPECT_EQ(got["summary"], OrderedJson::parse(diff_report_json(report, JsonStyle::Pretty))["summary"]);
    }
}

TEST(RecalcView, GroupsCellsOfOneStatusAndPutsProblemsFirst) {
    WorkbookBuilder b;
    b.sheet("S");
    for (int row = 1; row <= 5; ++row) {
        b.number(row_text("A{r}", row), row);
        // B{r} computes A{r}*2, so every cached value matches except B3, which holds 99 against a
        // recalculated 6.
        const double cached = row == 3 ? 99 : row * 2;  // row 3 is stale
        b.formula(row_text("B{r}", row), row_text("A{r}*2", row), CellValue::make_number(cached));
    }
    // With a tolerance of 1e-9, only B3 differs enough to count as a mismatch.
    const RecalcReport report = run_recalc(b.book(), "f", 1e-9);
    struct Case {
        bool group;
        std::optional<uint64_t> budget;
        std::vector<std::string> expected;
    };
    // Grouping puts the mismatch first and folds the four ok cells into one item whose range skips
    // B3; with a zero budget the one item kept is the mismatch, not B1.
    const std::vector<Case> cases = {
        {true, std::nullopt, {"mismatch S!B3", "ok S!B1 B1:B2,B4:B5 4"}},
        {false, std::nullopt, {"ok S!B1", "ok S!B2", "mismatch S!B3", "ok S!B4", "ok S!B5"}},  // as it was
        {false, 0, {"mismatch S!B3"}},  // a page always holds one item, so paging moves on
    };
    for (const Case& c : cases) {
        ShapeOptions options;
        options.group = c.group;
        options.budget_tokens = c.budget;
        const OrderedJson got = OrderedJson::parse(recalc_json_page(report, options, JsonStyle::Pretty));
        EXPECT_THAT(item_lines(got["cells"], "status"), ElementsAreArray(c.expected));
        // The summary counts all five formulas, however few cells the page lists.
        EXPECT_EQ(got["summary"]["formulas"], 5);
        // In these cases "truncated" appears exactly when a budget is set.
        EXPECT_EQ(got.contains("truncated"), c.budget.has_value());
    }
}

}  // namespace
}  // namespace cellvet
