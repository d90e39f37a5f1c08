// The security pack: what in a workbook runs code, reaches outside the file
// or hides from its user. Everything is reported, nothing is run or fetched.
#pragma once

#include <optional>
#include <vector>

#include "audit/audit_run.h"

namespace cellvet::audit {

// Functions of one parsed formula that fetch, call out or let an input cell
// steer a reference; findings located at the formula's cell go to `out`.
void check_formula_security(const AuditRun& run, const FormulaEntry& entry, const Expr& tree,
                            std::vector<Finding>& out);

// The rest, once per workbook: defined names that call out or are DDE
// links, and DDE formulas (whose text need not parse).
void check_workbook_security(AuditRun& run);

}  // namespace cellvet::audit
