// The formula cells the circular-reference search has not finished yet, by
// position, so that a range can list just those. A node that is finished can
// never be pushed again or close a cycle, so leaving it out of an edge list
// changes nothing in the search; what it saves is the N x N work of N
// formulas that all read one long column of formulas.
#pragma once

#include <cstdint>
#include <vector>

#include "audit/audit_run.h"

namespace cellvet::audit {

class PendingCells {
public:
    explicit PendingCells(const WorkbookIndex& index);

    // Appends the keys of the pending formula cells of `sheet` inside the
    // rectangle, in column-major order.
    void pending_in(uint32_t sheet, uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                    std::vector<uint64_t>& out);
    // The cell at (sheet, row, col) is finished; a cell without formula text is ignored.
    void finish(uint32_t sheet, uint32_t row, uint32_t col);

private:
    // The first pending position at or after `i` (the list's size if none),
    // with path halving: a union-find over "next pending".
    uint32_t next_pending(uint32_t sheet, uint32_t i);

    const WorkbookIndex& index_;
    // Per sheet, per position of its column-major formula cell list: the
    // position to look at next (itself while pending). One extra slot at the
    // end stands for "none left".
    std::vector<std::vector<uint32_t>> next_;
};

}  // namespace cellvet::audit
