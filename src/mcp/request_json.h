// Parsing one request line into a JSON value, with the nesting bounded so that
// nothing downstream (copying the id, writing the reply) can recurse deeply.
#pragma once

#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace cellvet {

// Deepest nesting of arrays and objects a request may have.
inline constexpr size_t kMaxRequestDepth = 512;

// Parses `text` as exactly one JSON value followed by nothing but white space.
// Numbers that overflow a double are refused rather than turned into infinity.
// The error is a description safe to place inside a JSON string as it is:
// printable ASCII without double quotes or backslashes.
Result<SortedJson> parse_request_json(std::string_view text);

}  // namespace cellvet
