/*
 * Dispatches MCP tool calls by name through a fixed table to one runner per tool, and wraps each
 * outcome as a tools/call result. Each runner checks its JSON arguments first (paths, flags,
 * shaping options), then loads workbooks through load_file, which goes through the ToolRoot when
 * one is set, then builds a report and writes it whole or as a budgeted page. Shaping arguments
 * are laid over process-wide defaults held in one static object that set_tool_defaults overwrites.
 * Failures, including running out of memory, travel as Result errors and end as "error: ..." texts
 * flagged isError.
 */
#include "mcp/tools.h"

#include <fmt/format.h>

#include "audit/assertions.h"
#include "audit/run_audit.h"
#include "diff/run_diff.h"
#include "mcp/read_range.h"
#include "mcp/sheet_listing.h"
#include "mcp/tool_descriptors.h"
#include "mcp/tool_root.h"
#include "mcp/workbook_map.h"
#include "recalc/recalc_check.h"
#include "report/category_names.h"
#include "report/finding_context.h"
#include "report/gated_audit.h"
#include "report/report_views.h"
#include "util/out_of_memory.h"
#include "util/text.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// recalc_workbook has no tolerance argument; it always uses this one.
constexpr double kRecalcTolerance = 1e-9;

// Set once at start-up from `cellvet mcp` options, before any call is served.
ShapeOptions& tool_defaults() {
    // Function-local static, built on first use from default_tool_shape(), so calls made before
    // any set_tool_defaults still get grouped pages of 20,000 tokens; it is returned by reference
    // so set_tool_defaults assigns to this same object.
    static ShapeOptions defaults = default_tool_shape();
    return defaults;
}

// Example: argument_error("read_range", "sheet", "a string") gives "read_range: argument 'sheet'
// must be a string".
std::string argument_error(std::string_view tool, std::string_view argument, std::string_view expected) {
    return std::string(tool) + ": argument '" + std::string(argument) + "' must be " + std::string(expected);
}

// A non-negative integer argument; absent or null keeps `value`.
Result<void> count_argument(const SortedJson& arguments, std::string_view tool, const char* argument,
                            std::optional<uint64_t>& value) {
    auto it = arguments.find(argument);
    if (it == arguments.end() || it->is_null()) return {};
    // JSON integers come in two kinds: unsigned ones are taken as they are, signed ones only when
    // non-negative. Floats such as 2.0 fail both tests and are refused, as are -1 and strings.
    if (it->is_number_unsigned()) {
        value = it->get<uint64_t>();
        return {};
    }
    if (it->is_number_integer() && it->get<int64_t>() >= 0) {
        value = uint64_t(it->get<int64_t>());
        return {};
    }
    return Error{argument_error(tool, argument, "a non-negative integer")};
}

// budget_tokens (0: none) and offset into `shape`.
Result<void> paging_arguments(const SortedJson& arguments, std::string_view tool, ShapeOptions& shape) {
    // budget_tokens lands in the optional first, so 0 can then be told apart from absent. Example:
    // with a default of 20000, absent keeps 20000, while 0 resets the optional to empty and the
    // page has no budget at all.
    if (auto ok = count_argument(arguments, tool, "budget_tokens", shape.budget_tokens); !ok) return ok;
    if (shape.budget_tokens == 0u) shape.budget_tokens.reset();
    std::optional<uint64_t> offset;
    if (auto ok = count_argument(arguments, tool, "offset", offset); !ok) return ok;
    // Only a given offset overwrites; absent leaves whatever offset `shape` already held.
    if (offset) shape.offset = *offset;
    return {};
}

// The call's shaping arguments over the server's defaults, its pages counted
// as the reply will carry them. `known` are the categories the tool's items
// carry; a name outside them would select nothing, so it is refused.
Result<ShapeOptions> tool_shape(const SortedJson& arguments, std::string_view tool, const ToolOptions& options,
                                const std::vector<std::string>& known) {
    // Parsing starts from a copy of the server defaults, so only the arguments the call gives
    // differ from them.
    auto shape = shape_arguments(arguments, tool, tool_defaults());
    if (!shape) return shape;
    // An empty message means every named category is known.
    if (std::string unknown = unknown_category_message(shape->categories, known); !unknown.empty())
        return Error{std::string(tool) + ": " + unknown};
    // Set after parsing, so no call argument can choose the measure; a structured reply carries
    // the report twice, so its bytes are counted double against the budget.
    shape->measure = options.structured ? TokenMeasure::ReplyBytesTwice : TokenMeasure::ReplyBytes;
    return shape;
}

// Without a root the path is opened by load_workbook itself; with one, the ToolRoot opens the file
// and the workbook is read from that descriptor, with `file` passed along only as its name.
Result<Workbook> load_file(const std::string& file, const ToolOptions& options) {
    if (!options.root) return load_workbook(file, options.limits.load);
    Result<int> fd = options.root->open_file(file);
    if (!fd) return Error{fd.error()};
    return load_workbook_fd(*fd, file, options.limits.load);
}

// Loads the workbook named by string argument `argument`.
Result<Workbook> load_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument,
                               const ToolOptions& options, std::string& file) {
    // `file` is filled before loading, so the caller can name the file in its output.
    auto path = path_argument(arguments, tool, argument);
    if (!path) return Error{path.error()};
    file = std::move(*path);
    return load_file(file, options);
}

// A boolean argument; absent or null keeps `value`.
Result<void> flag_argument(const SortedJson& arguments, std::string_view tool, const char* argument, bool& value) {
    // Arguments that are not an object are treated as if every argument were absent.
    if (!arguments.is_object()) return {};
    auto it = arguments.find(argument);
    if (it == arguments.end() || it->is_null()) return {};
    if (!it->is_boolean()) return Error{argument_error(tool, argument, "true or false")};
    value = it->get<bool>();
    return {};
}

Result<std::string> list_sheets_tool(const SortedJson& arguments, const ToolOptions& options) {
    std::string file;
    auto workbook = load_argument(arguments, "list_sheets", "file", options, file);
    if (!workbook) return Error{workbook.error()};
    // list_sheets takes no shaping arguments, so its listing is written whole, never paged.
    return json_text(JsonStyle::CompactSorted, [&](JsonWriter& out) { write_sheet_listing(out, *workbook, file); });
}

// Every argument is checked before any workbook is loaded, so a malformed call costs no load.
Result<std::string> audit_tool(const SortedJson& arguments, const ToolOptions& options) {
    auto file = path_argument(arguments, "audit_workbook", "file");
    if (!file) return Error{file.error()};
    auto shape = tool_shape(arguments, "audit_workbook", options, audit_category_names());
    if (!shape) return Error{shape.error()};
    AuditDepth depth = AuditDepth::Standard;
    // Absent, null or false keep Standard depth; only true selects Deep.
    if (auto it = arguments.find("deep"); it != arguments.end() && !it->is_null()) {
        if (!it->is_boolean()) return Error{argument_error("audit_workbook", "deep", "true or false")};
        if (it->get<bool>()) depth = AuditDepth::Deep;
    }
    // An agent cannot see the sheet: each finding comes with its formula and labels.
    bool context = true;
    if (auto ok = flag_argument(arguments, "audit_workbook", "context", context); !ok) return Error{ok.error()};
    std::vector<Expectation> expectations;
    // Each text is parsed in order; the first one parse_expectation refuses ends the call with its
    // message under the tool's name.
    if (auto it = arguments.find("expect"); it != arguments.end() && !it->is_null()) {
        if (!it->is_array()) return Error{argument_error("audit_workbook", "expect", "an array of texts")};
        for (const SortedJson& item : *it) {
            if (!item.is_string()) return Error{argument_error("audit_workbook", "expect", "an array of texts")};
            Result<Expectation> e = parse_expectation(item.get<std::string>());
            if (!e) return Error{fmt::format("audit_workbook: {}", e.error())};
            expectations.push_back(std::move(*e));
        }
    }
    std::optional<std::string> since;
    if (auto it = arguments.find("since"); it != arguments.end() && !it->is_null()) {
        // Fetched again through path_argument so a NUL byte in the older file's path is refused
        // too.
        auto path = path_argument(arguments, "audit_workbook", "since");
        if (!path) return Error{path.error()};
        since = std::move(*path);
    }
    auto workbook = load_file(*file, options);
    if (!workbook) return Error{workbook.error()};
    // The older workbook lives in a local optional, and `older` holds it with its path; both last
    // to the end of the function, so the pointer passed as .since stays valid while gated_audit
    // runs.
    std::optional<Workbook> old_workbook;
    if (since) {
        auto loaded = load_file(*since, options);
        if (!loaded) return Error{loaded.error()};
        old_workbook = std::move(*loaded);
    }
    std::optional<OlderVersion> older;
    if (old_workbook) older.emplace(OlderVersion{*old_workbook, *since});
    AuditReport report = gated_audit(*workbook, *file,
                                     {.depth = depth,
                                      .work_units = options.limits.work_units,
                                      .parallelism = {.threads = options.limits.load.threads},
                                      .expectations = expectations,
                                      .since = older ? &*older : nullptr});
    // Context is added before any paging, so the formulas and labels it attaches count against the
    // page budget.
    if (context) add_finding_context(report.findings, *workbook);
    // When active() reports no shaping to apply, the whole report is written; otherwise
    // audit_json_page filters and pages it, using the workbook as well.
    if (!shape->active()) return audit_report_json(report, JsonStyle::CompactSorted);
    return audit_json_page(std::move(report), *workbook, *shape, JsonStyle::CompactSorted);
}

Result<std::string> recalc_tool(const SortedJson& arguments, const ToolOptions& options) {
    auto file = path_argument(arguments, "recalc_workbook", "file");
    if (!file) return Error{file.error()};
    auto shape = tool_shape(arguments, "recalc_workbook", options, recalc_category_names());
    if (!shape) return Error{shape.error()};
    // Cells that agree with their cached values are counted in the summary;
    // listing them too would bury the few that do not.
    bool include_ok = false;
    if (auto ok = flag_argument(arguments, "recalc_workbook", "include_ok", include_ok); !ok) return Error{ok.error()};
    // Without include_ok, the exclusions become exactly the Ok status text, replacing any default
    // exclusions; with include_ok true they are left as they were.
    if (!include_ok) shape->excluded_categories = {recalc_status_text(RecalcStatus::Ok)};
    auto workbook = load_file(*file, options);
    if (!workbook) return Error{workbook.error()};
    // The tolerance is fixed at 1e-9 for every call.
    RecalcReport report = run_recalc(*workbook, *file, kRecalcTolerance, options.limits.work_units);
    if (!shape->active()) return recalc_report_json(report, JsonStyle::CompactSorted);
    return recalc_json_page(std::move(report), *shape, JsonStyle::CompactSorted);
}

Result<std::string> diff_tool(const SortedJson& arguments, const ToolOptions& options) {
    // Both arguments are checked before either workbook is opened.
    auto file_a = path_argument(arguments, "diff_workbooks", "file_a");
    if (!file_a) return Error{file_a.error()};
    auto file_b = path_argument(arguments, "diff_workbooks", "file_b");
    if (!file_b) return Error{file_b.error()};
    auto shape = tool_shape(arguments, "diff_workbooks", options, diff_category_names());
    if (!shape) return Error{shape.error()};
    DiffOptions diff_options;
    // align is read only from an object; absent or null keep DiffOptions' default.
    if (auto it = arguments.find("align"); arguments.is_object() && it != arguments.end() && !it->is_null()) {
        if (!it->is_boolean()) return Error{argument_error("diff_workbooks", "align", "true or false")};
        diff_options.align = it->get<bool>();
    }
    // Both workbooks are loaded, in order, and held in memory together while run_diff compares
    // them.
    auto a = load_file(*file_a, options);
    if (!a) return Error{a.error()};
    auto b = load_file(*file_b, options);
    if (!b) return Error{b.error()};
    DiffReport report = run_diff(*a, *file_a, *b, *file_b, diff_options);
    if (!shape->active()) return diff_report_json(report, JsonStyle::CompactSorted);
    return diff_json_page(std::move(report), *shape, JsonStyle::CompactSorted);
}

// Shaping for the tools that read the workbook: a budget and an offset.
Result<ShapeOptions> reading_shape(const SortedJson& arguments, std::string_view tool, const ToolOptions& options) {
    // Starts from a fresh ShapeOptions rather than the defaults: only the default budget is
    // carried over, so the defaults' group, severity and category settings never reach
    // describe_workbook or read_range.
    ShapeOptions shape;
    shape.paging = true;
    shape.budget_tokens = tool_defaults().budget_tokens;
    shape.measure = options.structured ? TokenMeasure::ReplyBytesTwice : TokenMeasure::ReplyBytes;
    if (auto ok = paging_arguments(arguments, tool, shape); !ok) return Error{ok.error()};
    return shape;
}

// An optional string argument; absent or null keeps it unset.
Result<void> optional_string(const SortedJson& arguments, std::string_view tool, const char* argument,
                             std::optional<std::string>& value) {
    if (!arguments.is_object()) return {};
    auto it = arguments.find(argument);
    if (it == arguments.end() || it->is_null()) return {};
    if (!it->is_string()) return Error{argument_error(tool, argument, "a string")};
    value = it->get<std::string>();
    return {};
}

Result<std::string> describe_tool(const SortedJson& arguments, const ToolOptions& options) {
    auto file = path_argument(arguments, "describe_workbook", "file");
    if (!file) return Error{file.error()};
    auto shape = reading_shape(arguments, "describe_workbook", options);
    if (!shape) return Error{shape.error()};
    auto workbook = load_file(*file, options);
    if (!workbook) return Error{workbook.error()};
    return workbook_map_json(*workbook, *file, *shape, options.limits.work_units);
}

Result<std::string> read_range_tool(const SortedJson& arguments, const ToolOptions& options) {
    auto file = path_argument(arguments, "read_range", "file");
    if (!file) return Error{file.error()};
    RangeRequest request;
    // An absent or null sheet or range stays nullopt in the request.
    if (auto ok = optional_string(arguments, "read_range", "sheet", request.sheet); !ok) return Error{ok.error()};
    if (auto ok = optional_string(arguments, "read_range", "range", request.range); !ok) return Error{ok.error()};
    auto shape = reading_shape(arguments, "read_range", options);
    if (!shape) return Error{shape.error()};
    auto workbook = load_file(*file, options);
    if (!workbook) return Error{workbook.error()};
    return read_range_json(*workbook, *file, request, *shape, options.limits.work_units);
}

// The tools the server offers, in the order tools/list gives them.
struct ToolEntry {
    std::string_view name;
    Result<std::string> (*run)(const SortedJson& arguments, const ToolOptions& options);
    SortedJson (*descriptor)();
};

// Order here is both the tools/list order and the order run_tool searches; run_tool takes the
// first entry whose name matches.
constexpr ToolEntry kTools[] = {
    {"audit_workbook", audit_tool, audit_workbook_descriptor},
    {"diff_workbooks", diff_tool, diff_workbooks_descriptor},
    {"recalc_workbook", recalc_tool, recalc_workbook_descriptor},
    {"list_sheets", list_sheets_tool, list_sheets_descriptor},
    {"describe_workbook", describe_tool, describe_workbook_descriptor},
    {"read_range", read_range_tool, read_range_descriptor},
};

// A linear search over the table; a name matching no entry is an error, not a crash.
Result<std::string> run_tool(std::string_view name, const SortedJson& arguments, const ToolOptions& options) {
    for (const ToolEntry& tool : kTools)
        if (tool.name == name) return tool.run(arguments, options);
    return Error{"unknown tool '" + std::string(name) + "'"};
}

}  // namespace

// Built once on the first call and kept for the process; each name from the table overwrites any
// "name" the descriptor function set.
const SortedJson& tool_descriptors() {
    static const SortedJson descriptors = [] {
        SortedJson tools = SortedJson::array();
        for (const ToolEntry& tool : kTools) {
            SortedJson descriptor = tool.descriptor();
            descriptor["name"] = tool.name;
            tools.push_back(std::move(descriptor));
        }
        return tools;
    }();
    return descriptors;
}

// A missing member, a non-string value and a non-object `arguments` all give one message, e.g.
// "read_range: missing string argument 'file'"; an empty string is returned as it is.
Result<std::string> string_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument) {
    if (arguments.is_object()) {
        auto it = arguments.find(argument);
        if (it != arguments.end() && it->is_string()) return it->get<std::string>();
    }
    return Error{std::string(tool) + ": missing string argument '" + std::string(argument) + "'"};
}

Result<std::string> path_argument(const SortedJson& arguments, std::string_view tool, std::string_view argument) {
    auto path = string_argument(arguments, tool, argument);
    // Example: "a.xlsx\0.txt" is refused here, before any open could see only "a.xlsx".
    if (path && path->find('\0') != std::string::npos)
        return Error{std::string(tool) + ": argument '" + std::string(argument) + "' contains a NUL byte"};
    return path;
}

// Each given argument replaces its default; absent or null ones keep it.
Result<ShapeOptions> shape_arguments(const SortedJson& arguments, std::string_view tool,
                                     const ShapeOptions& defaults) {
    ShapeOptions shape = defaults;
    shape.paging = true;
    if (!arguments.is_object()) return shape;
    if (auto it = arguments.find("group"); it != arguments.end() && !it->is_null()) {
        if (!it->is_boolean()) return Error{argument_error(tool, "group", "true or false")};
        shape.group = it->get<bool>();
    }
    if (auto it = arguments.find("min_severity"); it != arguments.end() && !it->is_null()) {
        std::optional<Severity> severity = it->is_string() ? parse_severity(it->get<std::string>()) : std::nullopt;
        // A non-string value and a string parse_severity refuses give the same message.
        if (!severity) return Error{argument_error(tool, "min_severity", "\"error\", \"warning\" or \"info\"")};
        shape.min_severity = severity;
    }
    if (auto it = arguments.find("categories"); it != arguments.end() && !it->is_null()) {
        if (!it->is_array()) return Error{argument_error(tool, "categories", "an array of strings")};
        // A given list replaces the defaults' categories wholly; an empty array leaves none.
        shape.categories.clear();
        for (const SortedJson& name : *it) {
            if (!name.is_string()) return Error{argument_error(tool, "categories", "an array of strings")};
            shape.categories.push_back(name.get<std::string>());
        }
    }
    if (auto ok = paging_arguments(arguments, tool, shape); !ok) return Error{ok.error()};
    return shape;
}

// Grouped and budgeted; every other field keeps its ShapeOptions default.
ShapeOptions default_tool_shape() {
    ShapeOptions shape;
    shape.group = true;
    shape.budget_tokens = kDefaultToolBudgetTokens;
    return shape;
}

void set_tool_defaults(const ShapeOptions& defaults) {
    tool_defaults() = defaults;
}

ToolText tool_failure_text(const std::string& message) {
    // utf8_lossy makes the message valid UTF-8 before it goes into JSON text.
    return {"error: " + utf8_lossy(message), true};
}

ToolText run_tool_text(std::string_view name, const SortedJson& arguments, const ToolOptions& options) {
    // The text (and any workbook behind it) is gone once this returns.
    auto text = catch_out_of_memory([&] { return run_tool(name, arguments, options); });
    if (!text) return tool_failure_text(text.error());
    return {std::move(*text), false};
}

SortedJson tool_result(const ToolText& text) {
    SortedJson result = {{"content", SortedJson::array({{{"text", text.text}, {"type", "text"}}})}};
    // isError is added only for failures, so a success result carries no such key.
    if (text.is_error) result["isError"] = true;
    return result;
}

SortedJson call_tool(std::string_view name, const SortedJson& arguments, const ToolOptions& options) {
    return tool_result(run_tool_text(name, arguments, options));
}

}  // namespace cellvet
