// What an agent needs to act on a finding without the sheet in front of it:
// the cell's formula, its labels and, for a finding about another cell, that
// cell's value and labels.
#pragma once

#include <vector>

#include "audit/report.h"
#include "model/model.h"

namespace cellvet {

// Sets `context` on every finding that names a cell of `workbook`.
void add_finding_context(std::vector<Finding>& findings, const Workbook& workbook);

}  // namespace cellvet
