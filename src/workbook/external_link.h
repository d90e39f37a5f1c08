// One external link part (xl/externalLinks/externalLinkN.xml): the other
// book's sheet names, defined names and the cell values cached at save time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "model/model.h"
#include "workbook/shared_strings.h"

namespace cellvet {

// `target` is the relationship Target that names the link; warnings about
// cached cells are appended to `warnings`. Cached texts from shared strings
// view the table's copy, which the link keeps alive.
Result<ExternalLink> parse_external_link(std::string_view bytes, std::string target, const SharedStrings& strings,
                                         std::vector<std::string>& warnings);

}  // namespace cellvet
