#include "report/cell_labels.h"

#include <algorithm>

#include "util/text.h"

namespace cellvet {
namespace {

// Cells a merged label may lend its text to, over the whole sheet: a sheet of
// huge merges must not cost more than its cells do.
constexpr uint64_t kMaxMergedLabelCells = 1 << 20;

// A constant, non-blank text: what people type as a header or a row title.
std::optional<std::string_view> label_text(const Cell& cell) {
    if (cell.formula || !cell.value.is_text()) return std::nullopt;
    std::string_view text = trim_ws(cell.value.text.view());
    if (text.empty()) return std::nullopt;
    return text;
}

// The last label of `line` strictly before `position`.
std::optional<std::string> label_before(const std::vector<std::pair<uint32_t, std::string_view>>& line,
                                        uint32_t position) {
    auto it = std::lower_bound(line.begin(), line.end(), position,
                               [](const auto& entry, uint32_t p) { return entry.first < p; });
    if (it == line.begin()) return std::nullopt;
    return shortened_text(std::prev(it)->second, kMaxLabelChars);
}

}  // namespace

std::string shortened_text(std::string_view text, size_t max_chars) {
    std::string out(first_chars(text, max_chars));
    if (out.size() < text.size()) out += "\u2026";
    return out;
}

LabelIndex::LabelIndex(const Workbook& workbook) : workbook_(workbook), built_(workbook.sheets.size()) {
    for (size_t i = 0; i < workbook.sheets.size(); ++i) sheets_.try_emplace(workbook.sheets[i].name, i);
}

LabelIndex::~LabelIndex() = default;

const LabelIndex::SheetLabels& LabelIndex::sheet_labels(size_t sheet_idx) const {
    if (built_[sheet_idx]) return *built_[sheet_idx];
    auto labels = std::make_unique<SheetLabels>();
    const Sheet& sheet = workbook_.sheets[sheet_idx];
    // Cells come in row-major order, so every line is filled in order.
    for (const auto& [addr, cell] : sheet.cells) {
        auto text = label_text(cell);
        if (!text) continue;
        labels->rows[addr.row].emplace_back(addr.col, *text);
        labels->columns[addr.col].emplace_back(addr.row, *text);
    }
    // A merged label stands in its whole area: along its top row for the
    // columns it spans, down its first column for the rows it spans.
    uint64_t lent = 0;
    for (const CellRange& merge : sheet.merges) {
        const Cell* origin = sheet.cells.find({merge.first_row, merge.first_col});
        auto text = origin ? label_text(*origin) : std::nullopt;
        if (!text) continue;
        for (uint32_t col = merge.first_col + 1; col <= merge.last_col && lent < kMaxMergedLabelCells; ++col, ++lent)
            labels->columns[col].emplace_back(merge.first_row, *text);
        for (uint32_t row = merge.first_row + 1; row <= merge.last_row && lent < kMaxMergedLabelCells; ++row, ++lent)
            labels->rows[row].emplace_back(merge.first_col, *text);
    }
    if (lent > 0) {
        for (auto* lines : {&labels->rows, &labels->columns})
            for (auto& [index, line] : *lines) std::stable_sort(line.begin(), line.end(), [](const auto& a, const auto& b) {
                    return a.first < b.first;
                });
    }
    built_[sheet_idx] = std::move(labels);
    return *built_[sheet_idx];
}

CellLabels LabelIndex::labels(std::string_view sheet, CellAddr at) const {
    auto found = sheets_.find(sheet);
    if (found == sheets_.end()) return {};
    const SheetLabels& labels = sheet_labels(found->second);
    CellLabels out;
    if (auto row = labels.rows.find(at.row); row != labels.rows.end()) out.row_label = label_before(row->second, at.col);
    if (auto column = labels.columns.find(at.col); column != labels.columns.end())
        out.column_label = label_before(column->second, at.row);
    return out;
}

}  // namespace cellvet
