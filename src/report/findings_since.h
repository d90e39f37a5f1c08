// Which findings of a new version an edit introduced. The older version's
// findings are carried through the edit (rows and columns matched as
// `diff --align` matches them, so a row inserted above a finding does not
// make it new) and those found again in the same place drop out.
#pragma once

#include "audit/report.h"
#include "model/model.h"

namespace cellvet {

// Keeps in `report` (the audit of `book`) only the findings `old_report` (the
// audit of `old_book`) did not have in the same place, and those it had there
// saying something else about a cell the edit touched. Each kept finding
// names the edit it follows from where one is found (Finding::edit); the
// counts go to report.since and the summary counts the findings kept.
void keep_findings_since(AuditReport& report, const Workbook& book, const AuditReport& old_report,
                         const Workbook& old_book);

}  // namespace cellvet
