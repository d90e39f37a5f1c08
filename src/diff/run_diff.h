// The workbook diff: compares two loaded workbooks on their stored values and
// formula texts (nothing is recalculated).
#pragma once

#include <string>
#include <vector>

#include "diff/diff_report.h"
#include "model/model.h"

namespace cellvet {

struct DiffOptions {
    // Match rows and columns first: report inserted, deleted and moved lines
    // as structure edits and compare cells through them, classifying each
    // change as an input, formula or knock-on change.
    bool align = false;
};

// Compares old workbook `a` with new workbook `b`; the display names go into
// the report as they are. Never fails; both workbooks stay unchanged.
DiffReport run_diff(const Workbook& a, const std::string& file_a, const Workbook& b, const std::string& file_b,
                    const DiffOptions& options = {});

// The sheet of `b` each sheet of `a` is compared with (null for none): the
// first one of the same name, ignoring ASCII case, not already taken by an
// earlier sheet of `a`.
std::vector<const Sheet*> pair_sheets(const Workbook& a, const Workbook& b);

// Cached values compare equal within 1e-12 relative for numbers, by exact
// content otherwise; values of different kinds are never equal.
bool same_cached_value(const CellValue& a, const CellValue& b);

}  // namespace cellvet
