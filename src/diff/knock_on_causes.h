// Why a formula's value changed when its formula did not: the changed input
// and formula cells it reads, directly or through other knock-on values,
// followed through the new workbook's references and defined names.
#pragma once

#include <vector>

#include "diff/change_classes.h"
#include "diff/diff_report.h"
#include "model/model.h"

namespace cellvet {

// Fills `causes` and `cause_count` of every knock_on change of
// `report.cell_changes`; `sites[i]` is where change i sits in `b`. The work
// is bounded: a search cut short names the causes it found.
void trace_knock_on_causes(const Workbook& b, const std::vector<ChangeSite>& sites, DiffReport& report);

}  // namespace cellvet
