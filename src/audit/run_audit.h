// The audit of one loaded workbook.
#pragma once

#include <cstdint>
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

// Which checks an audit runs: the standard set, or that set followed by the
// deep pack (formulas that break the pattern of their row or their filled
// region, constants typed over filled formulas, totals that stop one cell
// short, numbers stored as text). The standard findings are the same either way.
enum class AuditDepth : uint8_t { Standard, Deep };

AuditReport run_audit(const Workbook& workbook, const std::string& file, AuditDepth depth,
                      uint64_t work_units = kDefaultWorkUnits);

}  // namespace cellvet
