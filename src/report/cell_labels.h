// The text labels around a cell, as a reader of the sheet sees them: the
// nearest text to its left in its row and above it in its column. Cells of a
// merged label count as holding its text, so "Q1" merged over B1:D1 heads
// columns B to D.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audit/report.h"
#include "model/model.h"

namespace cellvet {

// Labels longer than this many characters are cut: they are for recognising
// a cell, and a sheet may hold a text of megabytes.
inline constexpr size_t kMaxLabelChars = 80;

// The first `max_chars` characters of `text`, with an ellipsis when cut.
std::string shortened_text(std::string_view text, size_t max_chars);

class LabelIndex {
public:
    explicit LabelIndex(const Workbook& workbook);
    ~LabelIndex();

    // The labels of `at` on sheet `sheet` (by name); none for an unknown sheet.
    // A sheet's labels are indexed on its first question.
    CellLabels labels(std::string_view sheet, CellAddr at) const;

private:
    // Label positions along one row (by column) or one column (by row), sorted.
    using Line = std::vector<std::pair<uint32_t, std::string_view>>;
    struct SheetLabels {
        std::unordered_map<uint32_t, Line> rows;
        std::unordered_map<uint32_t, Line> columns;
    };
    const SheetLabels& sheet_labels(size_t sheet) const;

    const Workbook& workbook_;
    std::unordered_map<std::string_view, size_t> sheets_;
    mutable std::vector<std::unique_ptr<SheetLabels>> built_;
};

}  // namespace cellvet
