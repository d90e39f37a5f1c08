#include "mcp/tools.h"

#include "audit/audit.h"
#include "diff/run_diff.h"
#include "mcp/sheet_listing.h"
#include "mcp/tool_root.h"
#include "recalc/recalc_check.h"
#include "util/out_of_memory.h"
#include "util/text.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// recalc_workbook has no tolerance argument; it always uses this one.
constexpr double kRecalcTolerance = 1e-9;

SortedJson text_result(std::string text) {
    return {{"content", SortedJson::array({{{"text", std::move(text)}, {"type", "text"}}})}};
}

Result<Workbook> load_file(const std::string& file, const ToolOptions& options) {
    if (!options.root) return load_workbook(file);
    Result<int> fd = options.root->open_file(file);
    if (!fd) return Error{fd.error()};
    return load_workbook_fd(*fd, file);
}

// Loads the workbook named by string argument `argument`.
Result<Workbook> load_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument,
                               const ToolOptions& options, std::string& file) {
    auto path = path_argument(arguments, tool, argument);
    if (!path) return Error{path.error()};
    file = std::move(*path);
    return load_file(file, options);
}

Result<SortedJson> list_sheets_tool(const SortedJson& arguments, const ToolOptions& options) {
    std::string file;
    auto workbook = load_argument(arguments, "list_sheets", "file", options, file);
    if (!workbook) return Error{workbook.error()};
    return sheet_listing(*workbook, file);
}

Result<SortedJson> audit_tool(const SortedJson& arguments, const ToolOptions& options) {
    std::string file;
    auto workbook = load_argument(arguments, "audit_workbook", "file", options, file);
    if (!workbook) return Error{workbook.error()};
    return to_sorted(audit_report_json(run_audit(*workbook, file)));
}

Result<SortedJson> recalc_tool(const SortedJson& arguments, const ToolOptions& options) {
    std::string file;
    auto workbook = load_argument(arguments, "recalc_workbook", "file", options, file);
    if (!workbook) return Error{workbook.error()};
    return to_sorted(recalc_report_json(run_recalc(*workbook, file, kRecalcTolerance)));
}

Result<SortedJson> diff_tool(const SortedJson& arguments, const ToolOptions& options) {
    // Both arguments are checked before either workbook is opened.
    auto file_a = path_argument(arguments, "diff_workbooks", "file_a");
    if (!file_a) return Error{file_a.error()};
    auto file_b = path_argument(arguments, "diff_workbooks", "file_b");
    if (!file_b) return Error{file_b.error()};
    auto a = load_file(*file_a, options);
    if (!a) return Error{a.error()};
    auto b = load_file(*file_b, options);
    if (!b) return Error{b.error()};
    return to_sorted(diff_report_json(run_diff(*a, *file_a, *b, *file_b)));
}

Result<SortedJson> run_tool(std::string_view name, const SortedJson& arguments, const ToolOptions& options) {
    if (name == "audit_workbook") return audit_tool(arguments, options);
    if (name == "diff_workbooks") return diff_tool(arguments, options);
    if (name == "recalc_workbook") return recalc_tool(arguments, options);
    if (name == "list_sheets") return list_sheets_tool(arguments, options);
    return Error{"unknown tool '" + std::string(name) + "'"};
}

}  // namespace

Result<std::string> string_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument) {
    if (arguments.is_object()) {
        auto it = arguments.find(argument);
        if (it != arguments.end() && it->is_string()) return it->get<std::string>();
    }
    return Error{std::string(tool) + ": missing string argument '" + std::string(argument) + "'"};
}

Result<std::string> path_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument) {
    auto path = string_argument(arguments, tool, argument);
    if (path && path->find('\0') != std::string::npos)
        return Error{std::string(tool) + ": argument '" + std::string(argument) + "' contains a NUL byte"};
    return path;
}

SortedJson tool_failure(const std::string& message) {
    SortedJson result = text_result("error: " + utf8_lossy(message));
    result["isError"] = true;
    return result;
}

SortedJson call_tool(std::string_view name, const SortedJson& arguments, const ToolOptions& options) {
    // The value (and any workbook behind it) is gone once this returns.
    auto text = catch_out_of_memory([&]() -> Result<std::string> {
        auto value = run_tool(name, arguments, options);
        if (!value) return Error{value.error()};
        return json_compact(*value);
    });
    if (!text) return tool_failure(text.error());
    return text_result(std::move(*text));
}

}  // namespace cellvet
