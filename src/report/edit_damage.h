// What an edit broke that the audit of the new version alone cannot see,
// read off the aligned diff of the two versions: formulas whose references
// did not move with the rows and columns around them (a writer that
// inserts rows without adjusting formulas), formulas overwritten by a
// typed value, and cached values a writer without a calculation engine
// dropped.
#pragma once

#include <vector>

#include "audit/report.h"
#include "diff/diff_report.h"
#include "model/model.h"

namespace cellvet {

// `diff` is the aligned diff of `old_book` and `book`. The findings are of
// category edit_damage, named under the new version's sheets, in diff order.
std::vector<Finding> edit_damage(const DiffReport& diff, const Workbook& old_book, const Workbook& book);

}  // namespace cellvet
