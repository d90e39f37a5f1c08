#include "diff/diff_json.h"

namespace cellvet {
namespace {

void write_cell_change(JsonWriter& out, const CellChange& change) {
    out.begin_object();
    out.member("sheet", change.sheet);
    out.member("cell", change.cell);
    write_cell_group(out, change.group);
    out.member("kind", change.kind);
    out.optional_member("old", change.old_value);
    out.optional_member("new", change.new_value);
    out.optional_member("old_formula", change.old_formula);
    out.optional_member("new_formula", change.new_formula);
    out.end_object();
}

void write_name_change(JsonWriter& out, const NameChange& change) {
    out.begin_object();
    out.member("name", change.name);
    out.member("kind", change.kind);
    out.optional_member("old", change.old_value);
    out.optional_member("new", change.new_value);
    out.end_object();
}

void write_summary(JsonWriter& out, const DiffSummary& s) {
    out.begin_object();
    out.member("sheets_added", s.sheets_added);
    out.member("sheets_removed", s.sheets_removed);
    out.member("cells_added", s.cells_added);
    out.member("cells_removed", s.cells_removed);
    out.member("cells_value_changed", s.cells_value_changed);
    out.member("cells_formula_changed", s.cells_formula_changed);
    out.member("names_changed", s.names_changed);
    out.member("total_changes", s.total_changes);
    out.end_object();
}

void write_strings(JsonWriter& out, std::string_view name, const std::vector<std::string>& texts) {
    out.key(name);
    out.begin_array();
    for (const std::string& text : texts) out.string(text);
    out.end_array();
}

}  // namespace

void write_diff_report(JsonWriter& out, const DiffReport& report, const JsonMembers& tail) {
    out.begin_object();
    out.member("file_a", report.file_a);
    out.member("file_b", report.file_b);
    write_strings(out, "sheets_added", report.sheets_added);
    write_strings(out, "sheets_removed", report.sheets_removed);
    out.key("cell_changes");
    out.begin_array();
    for (const CellChange& change : report.cell_changes) write_cell_change(out, change);
    out.end_array();
    out.key("name_changes");
    out.begin_array();
    for (const NameChange& change : report.name_changes) write_name_change(out, change);
    out.end_array();
    write_strings(out, "external_link_changes", report.external_link_changes);
    out.key("summary");
    write_summary(out, report.summary);
    if (tail) tail(out);
    out.end_object();
}

std::string diff_report_json(const DiffReport& report, JsonStyle style) {
    return json_text(style, [&](JsonWriter& out) { write_diff_report(out, report); });
}

}  // namespace cellvet
