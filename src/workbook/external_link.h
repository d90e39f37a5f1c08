// One external link part (xl/externalLinks/externalLinkN.xml): the other
// book's sheet names, defined names and the cell values cached at save time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "model/model.h"
#include "workbook/shared_strings.h"
#include "workbook/text_budget.h"

namespace cellvet {

// `target` is the relationship Target that names the link; warnings about
// cached cells are appended to `warnings`. Shared strings copied into cached
// cells count against `budget`.
Result<ExternalLink> parse_external_link(std::string_view bytes, std::string target, const SharedStrings& strings,
                                         std::vector<std::string>& warnings, TextBudget& budget);

}  // namespace cellvet
