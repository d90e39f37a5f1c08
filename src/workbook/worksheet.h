// One worksheet part turned into a Sheet: cells with cached values and
// formula texts (shared formulas expanded), merges, dimension and the count
// of data validations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "model/model.h"
#include "workbook/part_values.h"
#include "workbook/shared_strings.h"
#include "workbook/text_budget.h"

namespace cellvet {

// Problems with single cells are appended to `warnings`; only XML errors,
// the cell cap and the load's text budget fail. `date_system` is the
// workbook's, for date cells (t="d").
Result<Sheet> read_worksheet(std::string_view bytes, std::string name, bool hidden, const SharedStrings& strings,
                             std::vector<std::string>& warnings, TextBudget& budget,
                             DateSystem date_system = DateSystem::From1900, const LoadLimits& limits = {});

}  // namespace cellvet
