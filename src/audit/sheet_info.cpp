/*
 * Sums up one sheet in a single pass over its stored cells: counts, cached errors and the largest
 * row and column. The number of plain values is derived as cells minus formulas.
 */
#include "audit/sheet_info.h"

#include <algorithm>

namespace cellvet {

SheetInfo sheet_info(const Sheet& sheet) {
    SheetInfo info;
    info.name = sheet.name;
    info.hidden = sheet.hidden;
    for (const auto& [addr, cell] : sheet.cells) {
        ++info.cells;
        if (cell.formula) ++info.formulas;
        if (cell.value.is_error()) ++info.cached_errors;
        info.max_row = std::max(info.max_row, addr.row);
        info.max_col = std::max(info.max_col, addr.col);
    }
    info.values = info.cells - info.formulas;
    info.merges = sheet.merges.size();
    info.data_validations = sheet.data_validations;
    return info;
}

}  // namespace cellvet
