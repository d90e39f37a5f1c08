// The closing line of a human summary that a token budget cut short.
#pragma once

#include <string>

#include "report/budget_cut.h"

namespace cellvet {

// "  ... 12 more finding(s) left out to fit the token budget (broken_ref: 10,
// cached_error: 2); ..." with a line feed; `items` is "finding(s)",
// "change(s)" or "cell(s)".
std::string truncation_notice(const Truncation& truncation, const char* items);

}  // namespace cellvet
