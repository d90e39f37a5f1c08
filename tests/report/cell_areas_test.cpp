// Splitting the cells of one kind of finding into the areas an item names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "report/cell_areas.h"
#include "report/cell_runs.h"

namespace cellvet {
namespace {

using ::testing::ElementsAreArray;

// Every cell of the rectangles "B2:C3" or "E5" in `ranges`.
std::vector<CellAddr> cells_of(const std::vector<std::string>& ranges) {
    std::vector<CellAddr> cells;
    for (const std::string& text : ranges) {
        const size_t colon = text.find(':');
        const CellAddr first = *parse_cell_ref(text.substr(0, colon));
        const CellAddr last = colon == std::string::npos ? first : *parse_cell_ref(text.substr(colon + 1));
        for (uint32_t row = first.row; row <= last.row; ++row)
            for (uint32_t col = first.col; col <= last.col; ++col) cells.push_back({row, col});
    }
    return cells;
}

// "B2:C3,B12:C13 4" per group.
std::vector<std::string> group_lines(const std::vector<CellAddr>& cells, AreaJoinKind join, size_t max_areas = 64) {
    std::vector<std::string> lines;
    for (const AreaGroup& group : group_areas(cells, join, max_areas)) {
        std::string line;
        for (const CellRange& area : group.areas) line += (line.empty() ? "" : ",") + area_text(area);
        lines.push_back(line + " " + std::to_string(group.members.size()));
    }
    return lines;
}

TEST(GroupAreas, RectanglesAndRepeatedBlocks) {
    struct Case {
        const char* name;
        std::vector<std::string> cells;
        AreaJoinKind join;
        std::vector<std::string> expected;
    };
    const auto repeated = AreaJoinKind::RepeatedBlocks;
    const std::vector<Case> cases = {
        {"a full rectangle is one area", {"F3:AB23"}, repeated, {"F3:AB23 483"}},
        {"a run down a column and one across a row", {"C2:C9", "E1:H1"}, repeated, {"E1:H1 4", "C2:C9 8"}},
        // B2:D4 less C3: columns B and D run whole, C is cut in two; the
        // areas are exact, never a box with a hole in it.
        {"a rectangle with a hole splits into full rectangles",
         {"B2:B4", "C2", "C4", "D2:D4"},
         repeated,
         {"B2:B4,D2:D4 6", "C2,C4 2"}},
        {"the same place in each block of ten rows",
         {"B3", "B13", "B23", "B33"},
         repeated,
         {"B3,B13,B23,B33 4"}},
        {"blocks side by side in the same rows", {"B2:C3", "F2:G3"}, repeated, {"B2:C3,F2:G3 8"}},
        {"areas of different sizes or columns do not repeat each other",
         {"B3:B4", "B13", "C23"},
         repeated,
         {"B3:B4 2"}},
        {"the same words anywhere join whatever their shape", {"B3:B4", "B13", "C23"}, AreaJoinKind::AnyPlace,
         {"B3:B4,B13,C23 4"}},
        {"one odd cell joins nothing", {"D9"}, repeated, {}},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(group_lines(cells_of(c.cells), c.join), ElementsAreArray(c.expected)) << c.name;
    }
}

TEST(GroupAreas, CapsAreasPerGroupAndIgnoresInputOrder) {
    // 129 blocks of ten rows, each with its finding in the third row.
    std::vector<CellAddr> cells;
    for (uint32_t block = 0; block < 129; ++block) cells.push_back({block * 10 + 3, 2});
    const std::vector<AreaGroup> groups = group_areas(cells, AreaJoinKind::RepeatedBlocks, 64);
    ASSERT_EQ(groups.size(), 2u) << "64 + 64, and the last block alone";
    EXPECT_EQ(groups[0].areas.size(), 64u);
    EXPECT_EQ(groups[1].areas.front().first_row, 643u);

    const std::vector<std::string> sorted = group_lines(cells, AreaJoinKind::RepeatedBlocks);
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(cells.begin(), cells.end(), random);
        EXPECT_EQ(group_lines(cells, AreaJoinKind::RepeatedBlocks), sorted);
    }
}

// Messages that differ only in a trailing count group and show its span; a
// different message never joins.
TEST(ShapeItems, TrailingCountsGroupAndShowTheirSpan) {
    std::vector<RunItem> items;
    auto add = [&](uint32_t col, std::string message) {
        RunItem item;
        item.category = "cached_error";
        item.sheet = "S";
        item.cell = CellAddr{3, col};
        item.key = message;  // each its own key: only the words may join them
        if (auto counted = split_trailing_count(message)) {
            item.words = counted->first;
            item.trailing_count = counted->second;
        }
        items.push_back(std::move(item));
    };
    add(2, "inherits #REF! from S!B1 (1 step away)");
    add(3, "inherits #REF! from S!B1 (2 steps away)");
    add(4, "inherits #REF! from S!B1 (27 steps away)");
    add(5, "inherits #REF! from S!C1 (3 steps away)");
    ShapeOptions options;
    options.group = true;
    const std::vector<ShapedItem> shaped = shape_items(items, options);
    ASSERT_EQ(shaped.size(), 2u);
    EXPECT_EQ(range_text(shaped[0]), "B3:D3");
    ASSERT_TRUE(shaped[0].counts);
    EXPECT_EQ(with_count_span("inherits #REF! from S!B1 (27 steps away)", *shaped[0].counts),
              "inherits #REF! from S!B1 (1\u201327 steps away)");
    EXPECT_EQ(shaped[1].count, 1u);
    EXPECT_EQ(split_trailing_count("formula contains #REF! (a reference was deleted)"), std::nullopt);
}

}  // namespace
}  // namespace cellvet
