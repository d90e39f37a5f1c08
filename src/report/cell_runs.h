// Filtering, grouping into areas of cells, and ordering of report items. The
// reports differ in what an item is; this sees only what grouping needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/report.h"
#include "report/shape_options.h"
#include "model/model.h"

namespace cellvet {

// One item of a report as grouping sees it.
struct RunItem {
    Severity severity = Severity::Info;
    std::string_view category;
    std::optional<std::string_view> sheet;
    std::optional<CellAddr> cell;  // items without a cell are never grouped
    // What members of one group must share besides severity, category and
    // sheet, e.g. the relative formula pattern and the relative message.
    std::string key;
    // Where not empty, the item first groups with others of the same words,
    // anywhere on the sheet: the very same message, about cells whose
    // formulas may differ but are not shown. `key` then groups the rest.
    std::string words;
    // The number of a count in parentheses that ends the message ("(3 steps
    // away)"), which `words` leaves out: a group shows its least and greatest.
    std::optional<uint64_t> trailing_count;
};

// One item of the shaped list: the report item at `index` (for a group, the
// member at its first cell `first`), standing for `count` cells in `areas`
// (empty for a single item).
struct ShapedItem {
    size_t index = 0;
    size_t position = 0;  // earliest report position among the members
    uint64_t count = 1;
    CellAddr first;
    std::vector<CellRange> areas;
    // The members' trailing counts when they differ: least and greatest, and
    // the report item of a member with the greatest.
    struct CountSpan {
        uint64_t least = 0;
        uint64_t greatest = 0;
        size_t greatest_index = 0;
    };
    std::optional<CountSpan> counts;
};

// Keeps the items the filters select; with `group`, merges items of equal
// severity, category and sheet: first those of equal `words` into
// rectangles anywhere on the sheet, then the rest by equal `key` into
// rectangles and rectangles repeated down or across. A single cell that repeats
// nowhere stays on its own. The result is in report order (a group at its
// earliest member), stably moved to errors, then warnings, then infos when
// any option is active.
std::vector<ShapedItem> shape_items(const std::vector<RunItem>& items, const ShapeOptions& options);

// "C2:C500" for a group of one area; "B3:B5,B13:B15" (areas joined by commas,
// as the application writes a reference of several areas) for more.
std::string range_text(const ShapedItem& item);

// The text with every A1 cell reference written relative to `at` (R[-1]C[0];
// `$` parts stay absolute), so messages about copied formulas compare equal.
std::string relative_text(std::string_view text, CellAddr at);

// The message with its trailing count ("… (3 steps away)") as words leave
// it ("… (#)"), and the count; nullopt when it ends in no such count.
std::optional<std::pair<std::string, uint64_t>> split_trailing_count(std::string_view message);

// `message` (with the greatest count) with that count written as the span
// "1–27".
std::string with_count_span(std::string_view message, const ShapedItem::CountSpan& counts);

// The text with every A1 cell reference left out, for messages that quote
// formulas and ranges of the cell's neighbourhood: "`=B3*2` differs…" and
// "`=B4*2` differs…" say the same once the names are gone.
std::string text_without_cells(std::string_view text);

// The relative pattern key of formula text at `at`; text that does not parse
// keys as itself, made relative.
std::string formula_pattern(std::string_view formula, CellAddr at);

}  // namespace cellvet
