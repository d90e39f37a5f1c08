/*
 * Builds the tools/list descriptor of each tool as a JSON object with title, annotations,
 * description, input schema and output schema. Shared helpers supply the file argument, the
 * read-only hints and the paging arguments (budget_tokens, offset). The three report tools also
 * get the shaping arguments (group, min_severity, categories) on top of paging. Tools that page
 * end their description with the same text on truncation and carry the same truncated object in
 * their output schema. The server strips titles, output schemas and annotations again for sessions
 * on older protocol versions.
 */
#include "mcp/tool_descriptors.h"

#include "mcp/tools.h"
#include "report/category_names.h"

namespace cellvet {
namespace {

// The default description of a file argument; arguments naming some other file pass their own
// text.
constexpr const char* kFileDescription =
    "Path to the .xlsx workbook; a relative path starts from the server's working directory. Only read, never "
    "modified.";

// The hints every tool shares: they only read the files they are given.
SortedJson annotations(const char* title) {
    // The title goes both here and at the descriptor's top level.
    return {{"title", title},
            {"readOnlyHint", true},
            {"destructiveHint", false},
            {"idempotentHint", true},
            {"openWorldHint", false}};
}

// Every descriptor is built here, so each carries all five parts; the required list names the
// arguments a call must give, such as file, or file_a and file_b.
SortedJson tool(const char* title, std::string description, SortedJson properties, SortedJson required,
                SortedJson output_properties) {
    SortedJson out;
    out["title"] = title;
    out["annotations"] = annotations(title);
    out["description"] = std::move(description);
    out["inputSchema"] = {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
    // The output schema lists only the result's top-level members and their types, and requires
    // none of them.
    out["outputSchema"] = {{"type", "object"}, {"properties", std::move(output_properties)}};
    return out;
}

SortedJson file_property(const char* description = kFileDescription) {
    // minLength 1 lets a schema check turn away an empty path.
    return {{"type", "string"}, {"minLength", 1}, {"description", description}};
}

// The optional arguments that shape a report; `items` names what the tool
// lists and `categories` the names its items carry.
// The budget and the offset, which every tool that lists things takes.
void add_paging(SortedJson& properties, const std::string& items) {
    // The budget counts tokens as bytes over four, so budget_tokens 1000 aims at about 4000 bytes
    // of result. Leaving it out means the tools' default constant, and 0 asks for no cut.
    properties["budget_tokens"] = {
        {"type", "integer"},
        {"minimum", 0},
        {"maximum", 2000000},
        {"description", "Keep the result within this many tokens (bytes / 4). Default " +
                            std::to_string(kDefaultToolBudgetTokens) +
                            "; 0 for everything. A page always holds at least one item."}};
    // The offset counts listed items, not bytes, so a client passes next_offset back unchanged,
    // with the same other arguments.
    properties["offset"] = {{"type", "integer"},
                            {"minimum", 0},
                            {"description", "Skip this many " + items + ": pass truncated.next_offset of the "
                                            "previous result, other arguments unchanged, for the next page."}};
}

void add_shaping(SortedJson& properties, const std::string& items, const std::vector<std::string>& categories) {
    // Per its text, grouping is on unless set false, merging items about a run or block of cells
    // into one carrying a range and a count.
    properties["group"] = {{"type", "boolean"},
                           {"description", "Merge " + items + " that say the same thing about a run, a block or "
                                           "repeated blocks of cells into one with \"range\" (several areas "
                                           "joined by commas: \"B3:B5,B13:B15\") and \"count\". Default true."}};
    properties["min_severity"] = {{"type", "string"},
                                  {"enum", {"error", "warning", "info"}},
                                  {"description", "Only " + items + " of this severity or worse."}};
    // The caller supplies the category names, so each tool's enum holds only the names its own
    // items carry; uniqueItems forbids naming one twice.
    properties["categories"] = {{"type", "array"},
                                {"items", {{"type", "string"}, {"enum", categories}}},
                                {"uniqueItems", true},
                                {"description", "Only " + items + " of these categories."}};
    // Shaping always brings paging with it; tools that shape nothing, such as describe_workbook
    // and read_range, call add_paging alone.
    add_paging(properties, items);
}

// Appended to the description of each tool that pages; it starts with a space so it follows the
// tool's own last sentence.
constexpr const char* kPaging =
    " A result cut to the budget has \"truncated\" {\"shown\", \"omitted\", \"next_offset\"}: call again with "
    "offset = next_offset for the rest; without \"truncated\" nothing remains.";

// What a cut report adds, in every report's output schema.
SortedJson truncated_schema() {
    return {{"type", "object"},
            {"properties",
             {{"shown", {{"type", "integer"}}},
              {"omitted", {{"type", "integer"}}},
              {"next_offset", {{"type", "integer"}}}}}};
}

SortedJson array_of_objects() {
    return {{"type", "array"}, {"items", {{"type", "object"}}}};
}

}  // namespace

// The audit's file argument uses the default description, while since reuses file_property with
// its own text, so it is also a non-empty string.
SortedJson audit_workbook_descriptor() {
    SortedJson properties = {
        {"file", file_property()},
        {"deep",
         {{"type", "boolean"},
          {"description", "Also check filled blocks: odd formulas in a block or row, numbers typed over copied "
                          "formulas, ranges one cell short, numbers stored as text. Default false."}}},
        {"context",
         {{"type", "boolean"},
          {"description", "Give each finding its cell's \"formula\" and \"context\": row_label and "
                          "column_label (the nearest text left in its row, above in its column) and, for a "
                          "finding about another cell, \"referenced\" with its value and labels. Default true."}}},
        {"since",
         file_property("An older version of the same workbook (.xlsx path, relative to the server's working "
                       "directory): report only the findings this version introduced, or changed on a cell the "
                       "edit touched, each with the \"edit\" it follows from; \"since\" counts findings "
                       "introduced, changed, kept and fixed.")},
        {"expect",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description", "Values to check, each reported first as an \"assertion\" finding (an error when it "
                          "fails, checked against the cached and the recomputed value): \"Summary!B20=12345.67\", "
                          "also <>, <, <=, >, >=, and ~ with a tolerance (\"Total~100+-0.5\", \"Total~100+-1%\"); "
                          "the value may be a text in double quotes, TRUE, FALSE, an error such as #N/A or nothing "
                          "(empty), the target a defined name."}}}};
    // The categories enum is the audit's own list of category names, so a filter can only name
    // those.
    add_shaping(properties, "findings", audit_category_names());
    // Only file is required; deep, context, since, expect and the shaping and paging arguments are
    // all optional.
    return tool("Audit workbook",
                "Find what is wrong in an .xlsx workbook: broken references, circular references, volatile "
                "functions, cached errors, formulas that break their column's pattern, external links, stale "
                "cached values. Each finding has severity, category, sheet, cell and message." +
                    std::string(kPaging),
                std::move(properties), {"file"},
                {{"file", {{"type", "string"}}},
                 {"summary", {{"type", "object"}}},
                 {"findings", array_of_objects()},
                 {"sheets", array_of_objects()},
                 {"truncated", truncated_schema()}});
}

SortedJson diff_workbooks_descriptor() {
    SortedJson properties = {
        {"file_a", file_property("The older version of the workbook (.xlsx path, relative to the server's working "
                                 "directory).")},
        {"file_b", file_property("The newer version of the workbook (.xlsx path, relative to the server's working "
                                 "directory).")},
        {"align",
         {{"type", "boolean"},
          {"description", "Match rows and columns first, so inserted or deleted rows show as \"structure_edits\" "
                          "instead of every cell below changing; each change gets a class: input, formula or "
                          "knock_on (same formula, new value, with its \"causes\"). Default false."}}}};
    // Here the items are cell changes, so the offset and filters speak of cell changes and the
    // categories are the diff's names.
    add_shaping(properties, "cell changes", diff_category_names());
    return tool("Diff workbooks",
                "Compare two .xlsx workbooks cell by cell: sheets, cells (values and formulas), defined names and "
                "external links added, removed or changed." +
                    std::string(kPaging),
                std::move(properties), {"file_a", "file_b"},
                {{"summary", {{"type", "object"}}},
                 {"cell_changes", array_of_objects()},
                 {"truncated", truncated_schema()}});
}

// include_ok sets no default in its schema; its text says ok cells are only counted unless it is
// set.
SortedJson recalc_workbook_descriptor() {
    SortedJson properties = {
        {"file", file_property()},
        {"include_ok",
         {{"type", "boolean"},
          {"description", "Also list the cells whose value agrees (status ok); by default they are only counted "
                          "in the summary."}}}};
    add_shaping(properties, "cells", recalc_category_names());
    return tool("Recalculate workbook",
                "Recalculate the formulas of an .xlsx workbook (arithmetic, aggregates, IF, look-ups, conditional "
                "aggregates, text and date functions; see the README for the list) and compare with the cached "
                "values: lists each cell whose status is mismatch, error, unsupported, circular or "
                "no_cached_value, errors first; unsupported cells give a reason, and a cell computed from a "
                "precedent's cached value says \"inputs\": \"cached\"." +
                    std::string(kPaging),
                std::move(properties), {"file"},
                {{"summary", {{"type", "object"}}},
                 {"cells", array_of_objects()},
                 {"truncated", truncated_schema()}});
}

// The only tool without paging or shaping: its input is the file alone, its result has no
// truncated member and its description gets no paging text.
SortedJson list_sheets_descriptor() {
    return tool("List sheets", "List the sheets of an .xlsx workbook with cell, formula and error counts.",
                {{"file", file_property()}}, {"file"}, {{"file", {{"type", "string"}}}, {"sheets", array_of_objects()}});
}

SortedJson describe_workbook_descriptor() {
    SortedJson properties = {{"file", file_property()}};
    // Paging here counts sheets, with no shaping arguments, so a large workbook's sheets can be
    // walked by offset.
    add_paging(properties, "sheets");
    return tool("Describe workbook",
                "A map of an .xlsx workbook to start with: sheets with used range, cell and formula counts and "
                "detected header row (labels by column), tables with their columns, defined names, and how far "
                "cached values can be trusted (share of formulas with a cached value, share recomputed to it)." +
                    std::string(kPaging),
                std::move(properties), {"file"},
                {{"sheets", array_of_objects()},
                 {"tables", array_of_objects()},
                 {"defined_names", array_of_objects()},
                 {"formulas", {{"type", "object"}}},
                 {"truncated", truncated_schema()}});
}

SortedJson read_range_descriptor() {
    // The range pattern takes one cell or two joined by a colon, each with one to three letters
    // and one to seven digits, either one optionally after a dollar sign. "B2:D20", "$C$4" and
    // "c4" pass; "B2:" and "ABCD1" do not.
    SortedJson properties = {
        {"file", file_property()},
        {"sheet", {{"type", "string"}, {"description", "Sheet name; default the first sheet."}}},
        {"range",
         {{"type", "string"},
          {"pattern", "^\\$?[A-Za-z]{1,3}\\$?[0-9]{1,7}(:\\$?[A-Za-z]{1,3}\\$?[0-9]{1,7})?$"},
          {"description", "Cells to read, e.g. \"B2:D20\" or \"C4\"; default every used cell of the sheet."}}}};
    // Paging counts cells; sheet and range stay optional and, per their text, default to the first
    // sheet and its used cells.
    add_paging(properties, "cells");
    return tool("Read range",
                "Read the non-empty cells of a range or a whole sheet, row by row: cell, type (number, text, bool, "
                "error, blank), cached value, formula, and \"recalculated\" where recomputing the formula gives "
                "another value than the cached one." +
                    std::string(kPaging),
                std::move(properties), {"file"},
                {{"sheet", {{"type", "string"}}},
                 {"range", {{"type", "string"}}},
                 {"cells", array_of_objects()},
                 {"truncated", truncated_schema()}});
}

}  // namespace cellvet
