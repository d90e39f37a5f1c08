#include "mcp/tools.h"

#include "audit/audit.h"
#include "diff/run_diff.h"
#include "mcp/sheet_listing.h"
#include "recalc/recalc_check.h"
#include "util/text.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// recalc_workbook has no tolerance argument; it always uses this one.
constexpr double kRecalcTolerance = 1e-9;

SortedJson text_result(std::string text) {
    return {{"content", SortedJson::array({{{"text", std::move(text)}, {"type", "text"}}})}};
}

SortedJson failure_result(const std::string& message) {
    SortedJson result = text_result("error: " + utf8_lossy(message));
    result["isError"] = true;
    return result;
}

// Loads the workbook named by string argument `argument`.
Result<Workbook> load_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument,
                               std::string& file) {
    auto path = string_argument(arguments, tool, argument);
    if (!path) return Error{path.error()};
    file = std::move(*path);
    return load_workbook(file);
}

Result<SortedJson> list_sheets_tool(const SortedJson& arguments) {
    std::string file;
    auto workbook = load_argument(arguments, "list_sheets", "file", file);
    if (!workbook) return Error{workbook.error()};
    return sheet_listing(*workbook, file);
}

Result<SortedJson> audit_tool(const SortedJson& arguments) {
    std::string file;
    auto workbook = load_argument(arguments, "audit_workbook", "file", file);
    if (!workbook) return Error{workbook.error()};
    return to_sorted(audit_report_json(run_audit(*workbook, file)));
}

Result<SortedJson> recalc_tool(const SortedJson& arguments) {
    std::string file;
    auto workbook = load_argument(arguments, "recalc_workbook", "file", file);
    if (!workbook) return Error{workbook.error()};
    return to_sorted(recalc_report_json(run_recalc(*workbook, file, kRecalcTolerance)));
}

Result<SortedJson> diff_tool(const SortedJson& arguments) {
    // Both arguments are checked before either workbook is opened.
    auto file_a = string_argument(arguments, "diff_workbooks", "file_a");
    if (!file_a) return Error{file_a.error()};
    auto file_b = string_argument(arguments, "diff_workbooks", "file_b");
    if (!file_b) return Error{file_b.error()};
    auto a = load_workbook(*file_a);
    if (!a) return Error{a.error()};
    auto b = load_workbook(*file_b);
    if (!b) return Error{b.error()};
    return to_sorted(diff_report_json(run_diff(*a, *file_a, *b, *file_b)));
}

Result<SortedJson> run_tool(std::string_view name, const SortedJson& arguments) {
    if (name == "audit_workbook") return audit_tool(arguments);
    if (name == "diff_workbooks") return diff_tool(arguments);
    if (name == "recalc_workbook") return recalc_tool(arguments);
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
