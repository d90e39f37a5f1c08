// Parsing one request line into a JSON value, with the nesting bounded so that
// nothing downstream (copying the id, writing the reply) can recurse deeply.
#pragma once

#include <optional>
#include <string_view>

#include "mcp/json_value.h"
#include "util/result.h"

namespace cellvet {

// Deepest nesting of arrays and objects a request may have.
inline constexpr size_t kMaxRequestDepth = 512;

// Parses `text` as exactly one JSON value followed by nothing but white space.
// Numbers that overflow a double are refused rather than turned into infinity.
// The error is a description safe to place inside a JSON string as it is:
// printable ASCII without double quotes or backslashes.
Result<SortedJson> parse_request_json(std::string_view text);

// The exact text of the last member named `key` of the object that `text`
// holds at its top level (the member a parsed object keeps), or nullopt when
// `text` is not an object or has no such member. `text` must be JSON that
// parse_request_json accepted. Lets a reply repeat an id byte for byte where
// the parsed value would lose digits (18446744073709551616) or its spelling
// (1E2).
std::optional<std::string_view> raw_member_text(std::string_view text, std::string_view key);

}  // namespace cellvet
