// The audit report shaped for an agent: grouping into runs, filters, the token
// budget and paging, each through the real audit and the real JSON or text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "cli/audit_summary.h"
#include "report/report_views.h"
#include "support/parsed_json.h"
#include "support/workbook_builder.h"
#include "util/text.h"

namespace cellvet {
namespace {

using ::testing::ElementsAreArray;

// "error broken_ref S!C2 C2:C5 4" for a group, "error broken_ref S!C6" alone.
std::vector<std::string> finding_lines(const OrderedJson& report) {
    // Lines keep the report's order of findings, so every expectation also checks that order;
    // sheet, cell and range are each added only when the key is present.
    std::vector<std::string> lines;
    for (const auto& f : report["findings"]) {
        // The fixtures cache no formula values; that info has tests of its own.
        if (f["category"] == "no_cached_values") continue;
        std::string line = f["severity"].get<std::string>() + " " + f["category"].get<std::string>();
        if (f.contains("sheet")) line += " " + f["sheet"].get<std::string>();
        if (f.contains("cell")) line += "!" + f["cell"].get<std::string>();
        // count is written with dump(), so the number prints without quotes, e.g. 8.
        if (f.contains("range")) line += " " + f["range"].get<std::string>() + " " + f["count"].dump();
        lines.push_back(line);
    }
    return lines;
}

OrderedJson shaped_json(const Workbook& book, const ShapeOptions& options) {
    // Runs the full audit under the file name "f" and shapes it with options, so each test goes
    // through the same audit and JSON writer as real output.
    std::string text = audit_json_page(run_audit(book, "f"), book, options, JsonStyle::Pretty);
    return OrderedJson::parse(text);
}

// "A7"; built by appending, which keeps GCC 12's -Wrestrict quiet.
std::string at(char col, int row) {
    std::string cell(1, col);
    cell += std::to_string(row);
    return cell;
}

// Fills column `col` of rows [first, last] with `formula`, in which "{r}"
// stands for the row number.
void fill(WorkbookBuilder& b, char col, int first, int last, const std::string& formula) {
    for (int row = first; row <= last; ++row) {
        std::string text = formula;
        // Replaces every "{r}", so "A{r}+#REF!" at row 5 becomes "A5+#REF!". The index named at
        // lives only in this statement, so the next line calls the function at again.
        for (size_t at; (at = text.find("{r}")) != std::string::npos;) text.replace(at, 3, std::to_string(row));
        b.formula(at(col, row), text);
    }
}

TEST(AuditView, GroupsRunsOfOneProblem) {
    struct Case {
        const char* name;
        std::function<void(WorkbookBuilder&)> build;
        std::vector<std::string> expected;
    };
    // Each case fills sheet S and lists the expected lines in report order.
    const std::vector<Case> cases = {
        {"an odd formula in a run says the same as the run in words that name no cell",
         [](WorkbookBuilder& b) {
             // C2:C9 all contain #REF!. C6 then reads A5 instead of A6, which also breaks the
             // column's pattern, yet its broken_ref still joins the run because that message names
             // no cell.
             for (int row = 2; row <= 9; ++row) b.number(at('A', row), row);
             fill(b, 'C', 2, 9, "A{r}+#REF!");
             b.formula("C6", "A5+#REF!");
         },
         {"error broken_ref S!C2 C2:C9 8", "warning inconsistent_formula S!C6"}},
        {"a row run",
         [](WorkbookBuilder& b) {
             // Each of A2:D2 reads row 1 of its own column, forming a run across one row.
             b.number("A1", 1).number("B1", 2).number("C1", 3).number("D1", 4);
             for (const char* cell : {"A2", "B2", "C2", "D2"}) {
                 std::string col(1, cell[0]);
                 b.formula(cell, col + "1+#REF!");
             }
         },
         {"error broken_ref S!A2 A2:D2 4"}},
        {"runs broken by an empty cell repeat in one column",
         [](WorkbookBuilder& b) {
             // C5 is left empty, so the two runs come back as one item whose range lists both
             // areas and whose count is 6.
             fill(b, 'C', 2, 4, "A{r}+#REF!");
             fill(b, 'C', 6, 8, "A{r}+#REF!");
             for (int row = 2; row <= 8; ++row) b.number(at('A', row), row);
         },
         {"error broken_ref S!C2 C2:C4,C6:C8 6"}},
        {"two categories on one run give one group each, errors first",
         [](WorkbookBuilder& b) {
             // Every cell of B1:B5 has both problems, giving one broken_ref group and one
             // volatile_function group over the same range, the error first.
             for (int row = 1; row <= 5; ++row) b.number(at('A', row), row);
             fill(b, 'B', 1, 5, "RAND()+A{r}+#REF!");
         },
         {"error broken_ref S!B1 B1:B5 5", "warning volatile_function S!B1 B1:B5 5"}},
        {"messages naming a moving cell compare relative to the finding's cell, the same words first",
         [](WorkbookBuilder& b) {
             // Header rows 1-4 each read ten rows below.
             for (int row = 1; row <= 4; ++row) b.text(at('A', row), "Costs");
             // Column B is empty, so each read gives an empty_ref. C11, C14 and C15 all name B1,
             // and identical words join first. C12 and C13 read B2 and B3, the same offset from
             // their own cells, and join as a run.
             b.formula("C11", "B1*2").formula("C12", "B2*2").formula("C13", "B3*2");
             b.formula("C14", "B1*2");  // reads C11's blank: its very words
             b.formula("C15", "B1*3");  // another formula, but the same words, and no formula is shown
         },
         {"warning empty_ref S!C11 C11,C14:C15 3", "warning empty_ref S!C12 C12:C13 2"}},
        {"a block of one formula is one rectangle",
         [](WorkbookBuilder& b) {
             for (int row = 1; row <= 3; ++row) b.number(at('A', row), row);
             // $A{r} keeps each formula the same across columns B to D, so the nine cells form the
             // single rectangle B1:D3.
             for (char col : {'B', 'C', 'D'}) fill(b, col, 1, 3, "$A{r}+#REF!");
         },
         {"error broken_ref S!B1 B1:D3 9"}},
        {"the same break in each block of a repeated layout is one item",
         [](WorkbookBuilder& b) {
             for (int row = 1; row <= 19; ++row) b.number(at('A', row), row);
             fill(b, 'C', 1, 9, "A{r}*2");
             fill(b, 'C', 11, 19, "A{r}*2");
             // C5 and C15 hold A*3 where their column holds A*2, at the same place in each ten-row
             // block, so they become one item.
             b.formula("C5", "A5*3").formula("C15", "A15*3");
         },
         {"warning inconsistent_formula S!C5 C5,C15 2"}},
        {"different cached errors down one formula stay apart",
         [](WorkbookBuilder& b) {
             // B1 and B2 cache #N/A and B3 caches #DIV/0!. Differing error values stay in separate
             // items, and a single cell shows no range or count.
             b.formula("B1", "A1", CellValue::make_error("#N/A"));
             b.formula("B2", "A2", CellValue::make_error("#N/A"));
             b.formula("B3", "A3", CellValue::make_error("#DIV/0!"));
             for (int row = 1; row <= 3; ++row) b.text(at('A', row), "x");
         },
         {"error cached_error S!B1 B1:B2 2", "error cached_error S!B3"}},
    };
    for (const Case& c : cases) {
        WorkbookBuilder b;
        b.sheet("S");
        c.build(b);
        // Grouping is the only option set, so every other kind of shaping stays off.
        ShapeOptions options;
        options.group = true;
        EXPECT_THAT(finding_lines(shaped_json(b.book(), options)), ElementsAreArray(c.expected)) << c.name;
    }
}

TEST(AuditView, GroupedSummaryShowsRangeAndCount) {
    WorkbookBuilder b;
    b.sheet("Budget");
    // 499 broken cells fill C2:C500. The text line shows the range and its cell count, while the
    // header still counts each cell as its own error.
    for (int row = 2; row <= 500; ++row) b.number(at('A', row), row);
    fill(b, 'C', 2, 500, "A{r}+#REF!");
    ShapeOptions options;
    options.group = true;
    // The callback renders the shaped page and ignores the truncation argument.
    std::string text = audit_text_page(run_audit(b.book(), "f"), b.book(), options,
                                       [](const AuditReport& page, const Truncation*) {
                                           return audit_summary(page, std::nullopt);
                                       });
    EXPECT_NE(text.find("  [ERROR] [broken_ref] Budget!C2:C500 (499 cells): formula contains #REF!"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("499 error(s)"), std::string::npos) << "the header counts every finding";
}

// A workbook with findings of all three severities on one sheet.
Workbook mixed_book() {
    // B4 is left empty, so the two broken_ref cells B1 and B5 are not one run.
    WorkbookBuilder b;
    b.sheet("S");
    b.number("A1", 1).number("A2", 2).number("A3", 3);
    b.formula("B1", "A1+#REF!");                                     // error
    b.formula("B2", "NOW()");                                        // warning
    b.formula("B3", "A3", CellValue::make_error("#N/A"));            // error
    b.formula("B5", "A2+#REF!");                                     // error
    b.name("Unused", "$A$1");                                        // info
    return b.build();
}

TEST(AuditView, FiltersSelectFindingsButNotTheSummary) {
    const Workbook book = mixed_book();
    const OrderedJson full = OrderedJson::parse(audit_report_json(run_audit(book, "f"), JsonStyle::Pretty));
    struct Case {
        std::optional<Severity> min_severity;
        std::vector<std::string> categories;
        std::vector<std::string> expected;
    };
    // Errors come first in row order (B1, B3, B5) whatever their category, then the warning. A
    // category list selects just those categories. Combined with a severity, only findings passing
    // both are kept, so Error with volatile_function is empty. An unknown category gives no
    // findings rather than an error.
    const std::vector<Case> cases = {
        {Severity::Error, {}, {"error broken_ref S!B1", "error cached_error S!B3", "error broken_ref S!B5"}},
        {Severity::Warning,
         {},
         {"error broken_ref S!B1", "error cached_error S!B3", "error broken_ref S!B5", "warning volatile_function S!B2"}},
        {std::nullopt, {"defined_name", "volatile_function"}, {"warning volatile_function S!B2", "info defined_name"}},
        {Severity::Error, {"volatile_function"}, {}},
        {std::nullopt, {"no_such_category"}, {}},
    };
    for (const Case& c : cases) {
        ShapeOptions options;
        options.min_severity = c.min_severity;
        options.categories = c.categories;
        const OrderedJson got = shaped_json(book, options);
        EXPECT_THAT(finding_lines(got), ElementsAreArray(c.expected));
        // Filters change the findings only: the summary still equals the unshaped report's.
        EXPECT_EQ(got["summary"], full["summary"]);
        EXPECT_FALSE(got.contains("truncated"));
    }
}

TEST(AuditView, BudgetEdges) {
    const Workbook book = mixed_book();
    ShapeOptions none;
    // Info keeps every severity here, so this filter selects everything while still going through
    // the shaping path.
    none.min_severity = Severity::Info;  // active, but selects everything
    const std::string whole = audit_json_page(run_audit(book, "f"), book, none, JsonStyle::Pretty);
    // whole_tokens is the unbudgeted page measured with the default measure, the size every budget
    // below is compared to.
    const uint64_t whole_tokens = token_count(whole);
    const size_t total = OrderedJson::parse(whole)["findings"].size();
    ASSERT_GE(total, 5u);

    // The size of a cut that shows exactly two findings.
    auto cut_size = [&](uint64_t budget) {
        ShapeOptions options;
        options.budget_tokens = budget;
        return audit_json_page(run_audit(book, "f"), book, options, JsonStyle::Pretty);
    };
    uint64_t two_fit = 0;
    // Tries budgets upward one token at a time, so two_fit is the smallest budget whose page shows
    // exactly two findings.
    for (uint64_t budget = 0; budget < whole_tokens && !two_fit; budget += 1)
        if (OrderedJson::parse(cut_size(budget))["findings"].size() == 2) two_fit = budget;
    ASSERT_GT(two_fit, 0u);

    struct Case {
        uint64_t budget;
        size_t min_shown;
        size_t max_shown;
        bool truncated;
    };
    const Case cases[] = {
        // Too small for any finding: one anyway, over the budget, so paging moves on.
        {0, 1, 1, true},
        {1, 1, 1, true},
        {two_fit, 2, 2, true},  // the smallest budget that fits two
        {two_fit - 1, 1, 1, true},
        {whole_tokens - 1, total - 2, total - 1, true},  // one token short of the whole report
        {whole_tokens, total, total, false},              // exactly fitting: the report as it is
        {whole_tokens * 10, total, total, false},
    };
    // Each budget's page must parse, show a number of findings within the case's range, and carry
    // the truncated key only when cut.
    for (const Case& c : cases) {
        const std::string text = cut_size(c.budget);
        const OrderedJson got = OrderedJson::parse(text);  // always valid JSON
        const size_t shown = got["findings"].size();
        EXPECT_GE(shown, c.min_shown) << c.budget;
        EXPECT_LE(shown, c.max_shown) << c.budget;
        EXPECT_EQ(got.contains("truncated"), c.truncated) << c.budget;
        // The token bound is asserted only from two_fit - 1 up; budgets 0 and 1 still show one
        // finding, which overshoots them.
        if (c.budget >= two_fit - 1) {
            EXPECT_LE(token_count(text), c.budget);
        }
        if (c.truncated) {
            // The notice accounts for every finding: shown plus omitted is the total, and the
            // per-category omissions add up to omitted. With paging off, no next_offset is given.
            const OrderedJson& t = got["truncated"];
            EXPECT_EQ(t["shown"], shown);
            EXPECT_EQ(t["omitted"], total - shown);
            uint64_t by_category = 0;
            for (const auto& [category, count] : t["omitted_by_category"].items()) by_category += count.get<uint64_t>();
            EXPECT_EQ(by_category, total - shown);
            EXPECT_FALSE(t.contains("next_offset"));
        } else {
            // When nothing is cut, the budgeted page is byte for byte the unbudgeted one.
            EXPECT_EQ(text, whole);
        }
    }
    // Errors come first, whatever the report order.
    EXPECT_THAT(finding_lines(OrderedJson::parse(cut_size(two_fit))),
                ElementsAreArray({"error broken_ref S!B1", "error cached_error S!B3"}));
}

TEST(AuditView, HumanBudgetEndsWithTheNotice) {
    const Workbook book = mixed_book();
    // The callback appends its notice only when truncation is non-null. Budgets up to 100 cut the
    // report, and 10000 holds it whole.
    for (uint64_t budget : {0, 1, 60, 100, 10000}) {
        ShapeOptions options;
        options.budget_tokens = budget;
        std::string text = audit_text_page(run_audit(book, "f"), book, options,
                                           [](const AuditReport& page, const Truncation* truncation) {
                                               std::string out = audit_summary(page, std::nullopt);
                                               if (truncation)
                                                   out += "  ... " + std::to_string(truncation->omitted) +
                                                          " left out\n";
                                               return out;
                                           });
        const bool cut = text.find("left out") != std::string::npos;
        EXPECT_EQ(cut, budget < 10000) << budget;
        // Only budgets of 100 and more are held to the bound; smaller ones are not checked and may
        // overshoot.
        if (budget >= 100) {
            EXPECT_LE(token_count(text), budget) << text;
        }
    }
}

TEST(AuditView, PagesTogetherAreTheUnpagedReport) {
    WorkbookBuilder b;
    b.sheet("S");
    // Texts of more bytes than characters: a budget counted in reply bytes
    // must still hold every page under it.
    b.sheet("收入表");
    for (int row = 1; row <= 20; ++row) b.formula("A" + std::to_string(row), "\"净现金流\"&#REF!");
    for (int row = 1; row <= 60; ++row) {
        std::string r = std::to_string(row);
        b.number("A" + r, row);
        // Odd rows of B get broken_ref with gaps between them, so they form no runs, while every
        // row of C gets NOW() and forms one run.
        if (row % 2) b.formula("B" + r, "A" + r + "+#REF!");  // scattered: no runs
        b.formula("C" + r, "NOW()+A" + r);                   // one run
    }
    const Workbook book = b.build();
    ShapeOptions whole_options;
    whole_options.group = true;
    const OrderedJson whole = shaped_json(book, whole_options);
    // The character measure is tried at three budgets and each reply-byte measure once, so every
    // measure has to keep its pages under the limit.
    for (const auto& [budget, measure] : {std::pair{700, TokenMeasure::Characters}, {1000, TokenMeasure::Characters},
                                          {2500, TokenMeasure::Characters}, {1000, TokenMeasure::ReplyBytes},
                                          {1500, TokenMeasure::ReplyBytesTwice}}) {
        std::vector<std::string> seen;
        uint64_t offset = 0;
        int pages = 0;
        for (;; ++pages) {
            // Fails the test if paging never ends, e.g. when next_offset stops moving forward.
            ASSERT_LT(pages, 100) << "paging does not advance";
            ShapeOptions options = whole_options;
            options.budget_tokens = budget;
            options.offset = offset;
            options.paging = true;
            options.measure = measure;
            const std::string text = audit_json_page(run_audit(book, "f"), book, options, JsonStyle::CompactSorted);
            // Every page, measured the same way as its budget, must fit within it.
            EXPECT_LE(token_count(text, measure), uint64_t(budget));
            const SortedJson page = SortedJson::parse(text);
            for (const auto& f : page["findings"]) seen.push_back(f.dump());
            if (!page.contains("truncated")) break;
            // A truncated page must carry at least one finding so that paging moves on.
            ASSERT_GT(page["findings"].size(), 0u);
            offset = page["truncated"]["next_offset"].get<uint64_t>();
        }
        // The expected list is the grouped, unpaged report reparsed as SortedJson, so key order
        // cannot make equal findings compare unequal.
        std::vector<std::string> expected;
        const SortedJson sorted = SortedJson::parse(whole.dump());
        for (const auto& f : sorted["findings"]) expected.push_back(f.dump());
        EXPECT_EQ(seen, expected) << budget << " " << int(measure);
    }
    // An offset past the end gives an empty page, not an error.
    ShapeOptions past = whole_options;
    // Offset 1000 lies beyond every finding of this workbook; the page comes back empty, not as an
    // error.
    past.offset = 1000;
    EXPECT_EQ(shaped_json(book, past)["findings"].size(), 0u);
}

// Grouped, unused names are one count; names a formula uses stay listed.
TEST(AuditView, GroupedNamesListOnlyTheUsedOnes) {
    WorkbookBuilder b;
    // Rate is read by B1's formula; Old1 and Old2 are read by no formula.
    b.sheet("S").number("A1", 2).formula("B1", "Rate*3", CellValue::make_number(6));
    b.name("Rate", "S!$A$1").name("Old1", "S!$A$1").name("Old2", "#REF!");
    const Workbook book = b.build();
    ShapeOptions grouped;
    grouped.group = true;
    const OrderedJson report = shaped_json(book, grouped);
    ASSERT_EQ(report["defined_names"].size(), 1u);
    EXPECT_EQ(report["defined_names"][0]["name"], "Rate");
    // Grouped, the two unused names become the count unused_defined_names = 2 and only Rate stays
    // in defined_names. Ungrouped, the key is absent.
    EXPECT_EQ(report["unused_defined_names"], 2);
    EXPECT_FALSE(shaped_json(book, ShapeOptions{}).contains("unused_defined_names"));
}

TEST(AuditView, InactiveOptionsChangeNothing) {
    const Workbook book = mixed_book();
    // With every option at its default, audit_json_page adds nothing: its text equals
    // audit_report_json's byte for byte.
    const AuditReport report = run_audit(book, "f");
    EXPECT_EQ(audit_json_page(report, book, ShapeOptions{}, JsonStyle::Pretty),
              audit_report_json(report, JsonStyle::Pretty));
}

}  // namespace
}  // namespace cellvet
