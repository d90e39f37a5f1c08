/*
 * Holds the working indexes of one audit run. FormulaTable takes parsed formulas in ascending key
 * order, and finish() must run before position(). finish() records where each sheet's entries
 * start and builds a per-sheet row index, so a lookup goes sheet, then row span, then a binary
 * search by column. WorkbookIndex keeps each sheet's formula cells as (column, row) pairs for
 * rectangle queries. AuditRun's add and at build findings, with or without a cell location.
 */
#include "audit/audit_run.h"

#include <algorithm>


namespace cellvet::audit {

void FormulaTable::reserve(size_t formulas, size_t tree_nodes) {
    entries_.reserve(formulas);
    trees_.reserve(tree_nodes);
}

void FormulaTable::add(FormulaEntry entry) { entries_.push_back(std::move(entry)); }

void FormulaTable::finish() {
    // Entries ascend by key, so the last entry holds the highest sheet with formulas. Later sheets
    // get no slot, and position() rejects them.
    size_t sheets = entries_.empty() ? 0 : size_t(entries_.back().sheet) + 1;
    // Every start begins at the end, so a sheet with no entries keeps an empty span unless a later
    // pass lowers it.
    sheet_starts_.assign(sheets + 1, uint32_t(entries_.size()));
    // Walking backwards leaves each sheet's start at its first entry.
    for (uint32_t i = uint32_t(entries_.size()); i-- > 0;) sheet_starts_[entries_[i].sheet] = i;
    // Sheets without entries take the next sheet's start. For example, entry sheets [0,0,2] give
    // starts [3,3,3,3], then [0,3,2,3], then [0,2,2,3]: sheet 1 spans 2..2 and is empty.
    for (size_t s = sheets; s-- > 0;) sheet_starts_[s] = std::min(sheet_starts_[s], sheet_starts_[s + 1]);
    sheet_rows_.assign(sheets, RowIndex());
    for (size_t s = 0; s < sheets; ++s) {
        const FormulaEntry* first = entries_.data() + sheet_starts_[s];
        sheet_rows_[s].build(sheet_starts_[s + 1] - sheet_starts_[s],
                             [first](uint32_t i) { return first[i].addr.row; });
    }
}

std::optional<uint32_t> FormulaTable::position(uint64_t key) const {
    SheetCell at = unpack_sheet_cell_key(key);
    if (at.sheet >= sheet_rows_.size()) return std::nullopt;
    // The row span counts from the sheet's first entry, hence the offsets from `first`.
    RowIndex::Span row = sheet_rows_[at.sheet].row(at.addr.row);
    auto first = entries_.begin() + sheet_starts_[at.sheet];
    // Within one row the entries ascend by column, so the search is binary.
    auto it = std::lower_bound(first + row.first, first + row.last, at.addr.col,
                               [](const FormulaEntry& e, uint32_t col) { return e.addr.col < col; });
    if (it == first + row.last || it->addr.col != at.addr.col) return std::nullopt;
    return uint32_t(it - entries_.begin());
}

uint32_t FormulaTable::intern_pattern(std::string key) {
    // A new key gets the next id. The pointer stored in patterns_ is to the map's own key, which
    // keeps its address when the map rehashes.
    auto [it, inserted] = pattern_ids_.try_emplace(std::move(key), uint32_t(patterns_.size()));
    if (inserted) patterns_.push_back(&it->first);
    return it->second;
}

WorkbookIndex::WorkbookIndex(const WorkbookBinding& binding) : binding_(binding) {
    const Workbook& workbook = binding.workbook();
    formula_cells_.resize(workbook.sheets.size());
    for (size_t i = 0; i < workbook.sheets.size(); ++i) {
        auto& cells = formula_cells_[i];
        for (const auto& [addr, cell] : workbook.sheets[i].cells)
            if (cell.formula) cells.emplace_back(addr.col, addr.row);
        // The sort orders by column only. formula_cells_in's searches also need rows ascending
        // within a column, which the stable sort carries over from the order the sheet's cells are
        // visited.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
}

void WorkbookIndex::formula_cells_in(uint32_t sheet, uint32_t row1, uint32_t col1, uint32_t row2,
                                     uint32_t col2, std::vector<uint64_t>& out) const {
    // Jumps from column to column by binary search, so neither empty
    // positions nor value cells of a large rectangle are ever visited.
    const auto& cells = formula_cells_[sheet];
    auto it = std::lower_bound(cells.begin(), cells.end(), std::pair{col1, row1});
    while (it != cells.end() && it->first <= col2) {
        // The cell lies above the rectangle, so the search jumps to row1 of the same column.
        if (it->second < row1) {
            it = std::lower_bound(it, cells.end(), std::pair{it->first, row1});
        } else if (it->second <= row2) {
            out.push_back(sheet_cell_key(sheet, it->second, it->first));
            ++it;
        } else {
            // The cell lies below the rectangle, so the search jumps to row1 of the next column.
            // For example, with rows 2–4 and cells (2,9), (3,5), it goes (2,9), then (3,5), then
            // end.
            it = std::lower_bound(it, cells.end(), std::pair{it->first + 1, row1});
        }
    }
}

// Has no sheet or cell: a workbook-wide finding.
void AuditRun::add(Severity severity, std::string category, std::string message) {
    Finding f;
    f.category = std::move(category);
    f.message = std::move(message);
    f.severity = severity;
    findings.push_back(std::move(f));
}

// Only builds the finding; add_at is the one that appends it to `findings`.
Finding AuditRun::at(Severity severity, std::string category, const FormulaEntry& entry, std::string message,
                     std::optional<std::string> detail) const {
    Finding f;
    f.category = std::move(category);
    f.message = std::move(message);
    f.sheet = sheet_name(entry.sheet);
    f.cell = a1_text(entry.addr);
    f.detail = std::move(detail);
    f.severity = severity;
    return f;
}

}  // namespace cellvet::audit
