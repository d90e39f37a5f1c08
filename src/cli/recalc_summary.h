// The human summary of a recalc report.
#pragma once

#include <string>

#include "recalc/recalc_check.h"

namespace cellvet {

// A header with the counts, then every cell whose status is not "ok".
std::string recalc_summary(const RecalcReport& report);

}  // namespace cellvet
