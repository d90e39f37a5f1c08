// The value of the list_sheets tool: per-sheet extents and counts.
#pragma once

#include <string>

#include "util/json.h"
#include "model/model.h"

namespace cellvet {

// {"file": file, "sheets": [{name, hidden, max_row, max_col, cells, formulas,
// cached_errors}, ...]} with the sheets in workbook order.
SortedJson sheet_listing(const Workbook& workbook, const std::string& file);

}  // namespace cellvet
