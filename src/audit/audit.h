// The audit of one loaded workbook.
#pragma once

#include <string>

#include "audit/report.h"
#include "model/model.h"

namespace cellvet {

// Runs every check over `workbook` and returns the complete report; `file`
// is the display name copied into it. Never fails: problems become findings.
AuditReport run_audit(const Workbook& workbook, const std::string& file);

}  // namespace cellvet
