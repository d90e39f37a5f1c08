// Reports parsed back into documents, for tests that look inside them.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/json_value.h"

namespace cellvet {

// Keys in the order the text has them.
using OrderedJson = nlohmann::ordered_json;

}  // namespace cellvet
