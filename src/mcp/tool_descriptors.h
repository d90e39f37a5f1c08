// What tools/list shows of each tool but its name: the description and the
// input schema, the report-shaping arguments included.
#pragma once

#include "mcp/json_value.h"

namespace cellvet {

SortedJson audit_workbook_descriptor();
SortedJson diff_workbooks_descriptor();
SortedJson recalc_workbook_descriptor();
SortedJson list_sheets_descriptor();

}  // namespace cellvet
