// Cell changes of an aligned sheet pair, each with its class: an input (a
// constant added, removed or edited), a formula (rewritten beyond what the
// structure edits explain), or a knock-on value (same formula, new value).
// Cells that only moved with their rows or columns are counted, not listed,
// and so are the cells of deleted rows and columns (by their structure edit).
#pragma once

#include <cstdint>
#include <vector>

#include "diff/diff_report.h"
#include "diff/reference_shift.h"
#include "diff/sheet_alignment.h"
#include "model/model.h"

namespace cellvet {

// Where a listed change sits in the new workbook, for tracing knock-on values
// to their causes.
struct ChangeSite {
    uint32_t sheet_b = 0;
    CellAddr cell;
};

// Appends the classified changes of sheet `a` against its partner `b`
// (sheet `sheet_b` of the new workbook) to `report`, inputs first, then
// formulas, then knock-on values, each in row-major order; adds one site per
// change to `sites` and the moved, unchanged cells to report.summary.
void classify_sheet_changes(const Sheet& a, const Sheet& b, uint32_t sheet_b, const SheetAlignment& alignment,
                            const SheetShifts& shifts, DiffReport& report, std::vector<ChangeSite>& sites);

}  // namespace cellvet
