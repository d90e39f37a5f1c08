#include "mcp/tools.h"

#include "mcp/sheet_listing.h"
#include "util/text.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

SortedJson text_result(std::string text) {
    return {{"content", SortedJson::array({{{"text", std::move(text)}, {"type", "text"}}})}};
}

SortedJson failure_result(const std::string& message) {
    SortedJson result = text_result("error: " + utf8_lossy(message));
    result["isError"] = true;
    return result;
}

Result<SortedJson> list_sheets_tool(const SortedJson& arguments) {
    auto file = string_argument(arguments, "list_sheets", "file");
    if (!file) return Error{file.error()};
    auto workbook = load_workbook(*file);
    if (!workbook) return Error{workbook.error()};
    return sheet_listing(*workbook, *file);
}

Result<SortedJson> run_tool(std::string_view name, const SortedJson& arguments) {
    if (name == "list_sheets") return list_sheets_tool(arguments);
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

SortedJson call_tool(std::string_view name, const SortedJson& arguments) {
    // The value (and any workbook behind it) is gone once this returns.
    auto value = run_tool(name, arguments);
    if (!value) return failure_result(value.error());
    return text_result(json_compact(*value));
}

}  // namespace cellvet
