// JSON values and the one JSON text writer of the program.
//
// Reports are built as OrderedJson (keys in declared order) and written pretty
// on the command line; the MCP server converts them to SortedJson (keys in
// byte order) and writes them compactly. Floats are written in their shortest
// round-trip form ("0.5", "3.0", "1e-9"); strings escape only what JSON needs.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cellvet {

using OrderedJson = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

std::string json_pretty(const OrderedJson& value);  // two-space indent, no trailing line feed
std::string json_pretty(const SortedJson& value);
std::string json_compact(const OrderedJson& value);
std::string json_compact(const SortedJson& value);

// The same value with every object's keys in byte order.
SortedJson to_sorted(const OrderedJson& value);

// Appends `text` as a JSON string literal (with quotes).
void append_json_string(std::string& out, std::string_view text);

}  // namespace cellvet
