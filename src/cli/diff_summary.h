// The human form of a diff report: a header with the counts, then one line per
// change. Every text from a workbook or the command line is made terminal-safe.
#pragma once

#include <string>

#include "diff/diff_report.h"

namespace cellvet {

std::string diff_summary(const DiffReport& report);

}  // namespace cellvet
