/*
 * Keeps a "next pending" link for each position of every sheet's column-major formula cell list,
 * so range queries skip finished cells. The constructor makes each position link to itself. finish
 * links a position to its successor, next_pending follows the links to the first pending one, and
 * pending_in walks a rectangle column by column through those links.
 */
#include "audit/pending_cells.h"

#include <algorithm>

namespace cellvet::audit {

PendingCells::PendingCells(const WorkbookIndex& index) : index_(index) {
    next_.resize(index.workbook().sheets.size());
    for (uint32_t sheet = 0; sheet < next_.size(); ++sheet) {
        auto& next = next_[sheet];
        // The extra slot is never finished, because finish only writes positions below the list's
        // size, so every chain of links ends there.
        next.resize(index.formula_cells(sheet).size() + 1);
        for (uint32_t i = 0; i < next.size(); ++i) next[i] = i;
    }
}

uint32_t PendingCells::next_pending(uint32_t sheet, uint32_t i) {
    auto& next = next_[sheet];
    while (next[i] != i) {
        // Path halving: with positions 3 and 4 finished, next_pending(3) sets next[3] to 5 and
        // returns 5.
        next[i] = next[next[i]];
        i = next[i];
    }
    return i;
}

void PendingCells::pending_in(uint32_t sheet, uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                              std::vector<uint64_t>& out) {
    const auto& cells = index_.formula_cells(sheet);
    const uint32_t end = uint32_t(cells.size());
    uint32_t i = next_pending(sheet, uint32_t(std::lower_bound(cells.begin(), cells.end(), std::pair{col1, row1}) -
                                              cells.begin()));
    // Cells are (column, row), column-major: jump to the next column of the
    // rectangle whenever the rows of this one are passed.
    while (i < end && cells[i].first <= col2) {
        const auto [col, row] = cells[i];
        if (row < row1) {
            // The column's rows above row1 are skipped by binary search to (col, row1).
            i = uint32_t(std::lower_bound(cells.begin() + i, cells.end(), std::pair{col, row1}) - cells.begin());
        } else if (row <= row2) {
            out.push_back(sheet_cell_key(sheet, row, col));
            ++i;
        } else {
            i = uint32_t(std::lower_bound(cells.begin() + i, cells.end(), std::pair{col + 1, row1}) -
                         cells.begin());
        }
        // Every move lands on a pending position, which may lie past col2; the loop test stops it
        // there.
        i = next_pending(sheet, i);
    }
}

void PendingCells::finish(uint32_t sheet, uint32_t row, uint32_t col) {
    const auto& cells = index_.formula_cells(sheet);
    auto it = std::lower_bound(cells.begin(), cells.end(), std::pair{col, row});
    if (it == cells.end() || *it != std::pair{col, row}) return;
    // The link points at the successor, not the next pending cell; later lookups shorten the
    // chain.
    next_[sheet][size_t(it - cells.begin())] = uint32_t(it - cells.begin()) + 1;
}

}  // namespace cellvet::audit
