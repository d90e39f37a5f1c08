// The audit of one loaded workbook.
#pragma once

#include <string>

#include "audit/report.h"
#include "model/model.h"
#include "util/work_budget.h"

namespace cellvet {

// Runs every check over `workbook` and returns the complete report; `file`
// is the display name copied into it. Never fails: problems become findings.
// The circular-reference search and the stale-value check share a budget of
// `work_units` (see WorkBudget); what it cuts short is named in an info finding.
AuditReport run_audit(const Workbook& workbook, const std::string& file, uint64_t work_units = kDefaultWorkUnits);

}  // namespace cellvet
