// Filtering, grouping into runs of cells, and ordering of report items. The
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
};

// One item of the shaped list: the report item at `index` (for a group, the
// member at its first cell), standing for `count` cells from `first` to `last`.
struct ShapedItem {
    size_t index = 0;
    size_t position = 0;  // earliest report position among the members
    uint64_t count = 1;
    CellAddr first;
    CellAddr last;
};

// Keeps the items the filters select; with `group`, merges items of equal
// severity, category, sheet and key whose cells form a contiguous run in one
// column (preferred) or one row; a single cell stays on its own. The result is
// in report order, stably moved to errors, then warnings, then infos when any
// option is active.
std::vector<ShapedItem> shape_items(const std::vector<RunItem>& items, const ShapeOptions& options);

// "C2:C500" for a group.
std::string range_text(const ShapedItem& item);

// The text with every A1 cell reference written relative to `at` (R[-1]C[0];
// `$` parts stay absolute), so messages about copied formulas compare equal.
std::string relative_text(std::string_view text, CellAddr at);

// The relative pattern key of formula text at `at`; text that does not parse
// keys as itself, made relative.
std::string formula_pattern(std::string_view formula, CellAddr at);

}  // namespace cellvet
