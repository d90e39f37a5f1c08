// Workbooks as text for git: `cellvet textconv` (a diff.<driver>.textconv
// filter) and `cellvet git-diff` (a diff.<driver>.command).
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "util/result.h"

namespace cellvet {

// Per sheet a header line, then one line per cell holding a formula or a
// value, in row-major order: `B7 =SUM(B1:B6) -> 60` for a formula and its
// cached value, `A1 "Revenue"` for a text, `C2 12.5` for any other value.
// Control characters, quotes and backslashes in texts are escaped, so a cell
// is always one line and the text is the same on every run.
std::string workbook_text(const Workbook& workbook);

Result<int> run_textconv_job(const std::string& file, bool large);

// git's external diff arguments: path old-file old-hex old-mode new-file
// new-hex new-mode. Prints the aligned diff summary; a side that is missing
// (/dev/null) or cannot be read is said in the output. Always status 0, which
// git takes as success.
Result<int> run_git_diff_job(const std::vector<std::string>& args, bool large);

}  // namespace cellvet
