// The tools the MCP server offers, and their descriptors.
#pragma once

#include <string>
#include <string_view>

#include "report/shape_options.h"
#include "mcp/json_value.h"
#include "util/result.h"
#include "workbook/load.h"

namespace cellvet {

// The `tools` array of the tools/list result, in the order offered.
const SortedJson& tool_descriptors();

class ToolRoot;

// How the server runs its tools.
struct ToolOptions {
    // When set, every file a tool opens must lie inside this directory.
    const ToolRoot* root = nullptr;
    RunLimits limits;
    // The reply also carries the report as structured content, so a page's
    // budget counts it twice.
    bool structured = false;
};

// The one text of a tools/call result, and whether it reports a failure.
struct ToolText {
    std::string text;
    bool is_error = false;
};

// Runs tool `name` with `arguments`. A failure is a result too, flagged
// is_error; so is running out of memory. Workbooks loaded for the call are
// released before this returns.
ToolText run_tool_text(std::string_view name, const SortedJson& arguments, const ToolOptions& options = {});
// The text of a failed call: "error: {message}".
ToolText tool_failure_text(const std::string& message);

// The tools/call result object holding `text`: {"content":[{"text",
// "type":"text"}]}, with "isError":true for a failure.
SortedJson tool_result(const ToolText& text);
SortedJson call_tool(std::string_view name, const SortedJson& arguments, const ToolOptions& options = {});

// The string member `argument` of `arguments`, or the failure message naming
// the tool and the argument. Empty strings count; other types do not.
Result<std::string> string_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument);
// A string argument that names a file: as above, and refused when it holds a
// NUL byte, which the operating system would take for the end of the path.
Result<std::string> path_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument);

// The report-shaping arguments of a call (group, min_severity, categories,
// budget_tokens, offset) over `defaults`; a wrong type is the failure message
// naming the tool and the argument. Absent or null arguments keep the default;
// budget_tokens 0 asks for no budget.
Result<ShapeOptions> shape_arguments(const SortedJson& arguments, std::string_view tool,
                                     const ShapeOptions& defaults);

// The defaults of the shaping arguments when `cellvet mcp` sets none: grouped,
// and cut to 20,000 tokens, so every result fits what clients accept.
inline constexpr uint64_t kDefaultToolBudgetTokens = 20000;
ShapeOptions default_tool_shape();

// Defaults for the shaping arguments of every later call (from `cellvet mcp`).
void set_tool_defaults(const ShapeOptions& defaults);

}  // namespace cellvet
