// read_range: what a range or a sheet reads as, its failures, and its pages.
#include <gtest/gtest.h>

#include "mcp/read_range.h"
#include "mcp/json_value.h"
#include "support/labelled_book.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

// "B4 number 100", "D5 number 7 =B5+1 ->101": one line per cell read.
std::vector<std::string> cell_lines(const SortedJson& page) {
    // Builds one line per entry of the page's "cells" array. String values are taken as they are
    // and any other value is dumped as JSON, so a number reads as "100.0". The formula and the
    // recalculated value are added only when the entry has those members.
    std::vector<std::string> lines;
    for (const auto& c : page["cells"]) {
        std::string line = c["cell"].get<std::string>() + " " + c["type"].get<std::string>() + " " +
                           (c["value"].is_string() ? c["value"].get<std::string>() : c["value"].dump());
        if (c.contains("formula")) line += " " + c["formula"].get<std::string>();
        if (c.contains("recalculated")) line += " ->" + c["recalculated"].get<std::string>();
        lines.push_back(line);
    }
    return lines;
}

// Each case reads one sheet and range pair from the labelled book. A failed read must return
// exactly the case's message. A successful one must report the range in upper case with its
// corners ordered, on sheet Plan. A missing sheet falls back to Plan, as the first case shows.
TEST(ReadRange, RangesAndSheets) {
    const Workbook book = test::labelled_book();
    struct Case {
        std::optional<std::string> sheet;
        std::optional<std::string> range;
        std::string shown_range;  // or the failure message
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {std::nullopt, "B4:C5", "B4:C5", {"B4 number 100.0", "C4 number 200.0", "B5 number 100.0 =B4-Z3", "C5 number 5.0"}},
        // Corners in any order; the cached value that recomputes differently shows both.
        {"Plan", "d5:c4", "C4:D5", {"C4 number 200.0", "D4 number 300.0 =B4+C4", "C5 number 5.0", "D5 number 7.0 =B5+1 ->101"}},
        {"Plan", "A5", "A5", {"A5 text 净现金流"}},
        {"Plan", "Z1:Z9", "Z1:Z9", {}},
        // The whole sheet: every used cell, and the box around them.
        {"Plan", std::nullopt, "A1:D7", {}},
        {"Nope", std::nullopt, "read_range: no sheet named 'Nope'", {}},
        {std::nullopt, "B4:", "read_range: range 'B4:' is not a cell or a range such as B2:D9", {}},
        {std::nullopt, "Plan!B4", "read_range: range 'Plan!B4' is not a cell or a range such as B2:D9", {}},
    };
    for (const Case& c : cases) {
        auto text = read_range_json(book, "plan.xlsx", {c.sheet, c.range}, ShapeOptions{}, 1000000);
        if (!text) {
            EXPECT_EQ(text.error(), c.shown_range);
            continue;
        }
        const SortedJson page = SortedJson::parse(*text);
        EXPECT_EQ(page["range"], c.shown_range) << c.shown_range;
        EXPECT_EQ(page["sheet"], "Plan");
        // The whole-sheet case lists no lines, so cells are compared only when lines are given or
        // a range was named. A named range with no used cells, such as Z1:Z9, must still produce
        // an empty list.
        if (!c.lines.empty() || c.range) {
            EXPECT_EQ(cell_lines(page), c.lines) << c.shown_range;
        }
        // With no range, the page covers the whole sheet, so the cells it lists must match its own
        // cell_count.
        if (!c.range) {
            EXPECT_EQ(page["cells"].size(), page["cell_count"].get<size_t>());
        }
    }
}

TEST(ReadRange, PagesMakeProgressAndAddUpToTheWhole) {
    WorkbookBuilder b;
    b.sheet("数据");
    for (int row = 1; row <= 50; ++row) b.text("A" + std::to_string(row), "标签 " + std::to_string(row));
    const Workbook book = b.build();
    const auto whole = SortedJson::parse(*read_range_json(book, "f", {}, ShapeOptions{}, 1000000));
    // The same 50-cell sheet is paged under budgets 0, 60 and 200, with paging on and tokens
    // measured as twice the reply bytes.
    for (uint64_t budget : {0, 60, 200}) {
        ShapeOptions shape;
        shape.budget_tokens = budget;
        shape.paging = true;
        shape.measure = TokenMeasure::ReplyBytesTwice;
        SortedJson seen = SortedJson::array();
        // Each pass resumes at the truncated.next_offset of the page before. A page without
        // "truncated" is the last. Each page must list at least one cell, so even a tiny budget
        // makes progress, and 100 passes bound a loop that never ends.
        for (int pages = 0;; ++pages) {
            ASSERT_LT(pages, 100);
            const auto page = SortedJson::parse(*read_range_json(book, "f", {}, shape, 1000000));
            ASSERT_FALSE(page["cells"].empty()) << budget;
            for (const auto& cell : page["cells"]) seen.push_back(cell);
            if (!page.contains("truncated")) break;
            shape.offset = page["truncated"]["next_offset"].get<uint64_t>();
        }
        // The pages joined in order must equal the unshaped read cell for cell, so no cell is
        // skipped or repeated at a page boundary.
        EXPECT_EQ(seen, whole["cells"]) << budget;
    }
}

}  // namespace
}  // namespace cellvet
