// JSON values of the MCP server: parsed requests, and the small documents of
// its replies (the tool list, the protocol envelope). Reports never pass
// through a document; they are written by JsonWriter.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "util/json_writer.h"

namespace cellvet {

// Keys are kept in byte order, as replies write them.
using SortedJson = nlohmann::json;

void write_json_value(JsonWriter& out, const SortedJson& value);

// Compact text with keys in byte order.
std::string json_compact(const SortedJson& value);

}  // namespace cellvet
