/*
 * Writes a workbook's sheet listing as one JSON object: the file, then each sheet in workbook
 * order with the counts and extents sheet_info computes.
 */
#include "mcp/sheet_listing.h"

#include "audit/sheet_info.h"

namespace cellvet {

void write_sheet_listing(JsonWriter& out, const Workbook& workbook, const std::string& file) {
    out.begin_object();
    out.member("file", file);
    out.key("sheets");
    out.begin_array();
    for (const Sheet& sheet : workbook.sheets) {
        const SheetInfo info = sheet_info(sheet);
        out.begin_object();
        // Members go out in byte order of their keys, not in the order the header lists them.
        out.member("cached_errors", info.cached_errors);
        out.member("cells", info.cells);
        out.member("formulas", info.formulas);
        out.member("hidden", info.hidden);
        out.member("max_col", info.max_col);
        out.member("max_row", info.max_row);
        out.member("name", info.name);
        out.end_object();
    }
    out.end_array();
    out.end_object();
}

}  // namespace cellvet
