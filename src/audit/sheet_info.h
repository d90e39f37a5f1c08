// The extents and counts of one sheet, as the audit report and the MCP sheet
// listing give them.
#pragma once

#include "audit/report.h"
#include "model/model.h"

namespace cellvet {

SheetInfo sheet_info(const Sheet& sheet);

}  // namespace cellvet
