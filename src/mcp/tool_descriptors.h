// What tools/list shows of each tool but its name: title, annotations,
// description, and the input and output schemas.
#pragma once

#include "mcp/json_value.h"

namespace cellvet {

SortedJson audit_workbook_descriptor();
SortedJson diff_workbooks_descriptor();
SortedJson recalc_workbook_descriptor();
SortedJson list_sheets_descriptor();
SortedJson describe_workbook_descriptor();
SortedJson read_range_descriptor();

}  // namespace cellvet
