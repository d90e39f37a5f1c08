// The categories the items of each report may carry: what `--category` and
// the tools' `categories` accept.
#pragma once

#include <string>
#include <vector>

namespace cellvet {

std::vector<std::string> audit_category_names();
// The change kinds, then the classes an aligned diff adds.
std::vector<std::string> diff_category_names();
// The recalc statuses.
std::vector<std::string> recalc_category_names();

// Empty when every name in `names` is `known`; otherwise the message naming
// the first unknown one and listing the known ones.
std::string unknown_category_message(const std::vector<std::string>& names, const std::vector<std::string>& known);

}  // namespace cellvet
