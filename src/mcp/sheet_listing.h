// The value of the list_sheets tool: per-sheet extents and counts.
#pragma once

#include <string>

#include "model/model.h"
#include "util/json_writer.h"

namespace cellvet {

// {"file": file, "sheets": [{name, hidden, max_row, max_col, cells, formulas,
// cached_errors}, ...]} with the sheets in workbook order.
void write_sheet_listing(JsonWriter& out, const Workbook& workbook, const std::string& file);

}  // namespace cellvet
