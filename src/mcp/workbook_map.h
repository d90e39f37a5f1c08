// The describe_workbook tool's report: a map of the workbook in a few hundred
// tokens, so an agent knows where to look before it reads or audits: sheets
// with their used ranges and header rows, tables with their columns, defined
// names, and how far the cached values can be trusted.
#pragma once

#include <string>

#include "model/model.h"
#include "report/shape_options.h"

namespace cellvet {

// The JSON text of the page of sheets that fits `shape`'s budget; tables and
// names are cut from their ends when they alone would not fit. `work_units`
// bounds the recalculation that counts the verified formulas.
std::string workbook_map_json(const Workbook& workbook, const std::string& file, const ShapeOptions& shape,
                              uint64_t work_units);

// The header row of a sheet: the first of its first rows whose two or more
// cells are all typed texts, and those texts by column. None when no row is.
struct HeaderRow {
    uint32_t row = 0;
    std::vector<std::pair<uint32_t, std::string>> labels;  // (column, text), left to right
};
std::optional<HeaderRow> find_header_row(const Sheet& sheet);

}  // namespace cellvet
