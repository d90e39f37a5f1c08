/*
 * Streams a diff report as JSON through a JsonWriter, one helper per record type, with the same
 * keys in the same order as the OrderedJson builder in diff_report.cpp. Aligned-only members are
 * gated on report.aligned or on a change's aligned pointer. The caller's tail callback may append
 * members before the outer object closes.
 */
#include "diff/diff_json.h"

namespace cellvet {
namespace {

void write_strings(JsonWriter& out, std::string_view name, const std::vector<std::string>& texts) {
    out.key(name);
    out.begin_array();
    for (const std::string& text : texts) out.string(text);
    out.end_array();
}

// Key order: sheet, cell, old_cell, the group members, class, kind, then the optional values and
// formulas. old_cell and class appear only for aligned changes.
void write_cell_change(JsonWriter& out, const CellChange& change) {
    out.begin_object();
    out.member("sheet", change.sheet);
    out.member("cell", change.cell);
    if (change.aligned) out.optional_member("old_cell", change.aligned->old_cell);
    write_cell_group(out, change.group);
    if (change.aligned) out.member("class", change.aligned->change_class);
    out.member("kind", change.kind);
    out.optional_member("old", change.old_value);
    out.optional_member("new", change.new_value);
    out.optional_member("old_formula", change.old_formula);
    out.optional_member("new_formula", change.new_formula);
    // causes and cause_count are written only for knock-on changes, whose aligned record is always
    // set.
    if (change.is_knock_on()) {
        write_strings(out, "causes", change.aligned->causes);
        out.member("cause_count", change.aligned->cause_count);
    }
    out.end_object();
}

// The optional "to" is present only for moved lines.
void write_structure_edit(JsonWriter& out, const StructureEdit& edit) {
    out.begin_object();
    out.member("sheet", edit.sheet);
    out.member("kind", edit.kind);
    out.member("range", edit.range);
    out.member("count", edit.count);
    out.member("cells", edit.cells);
    out.optional_member("to", edit.to);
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

// The structure and class counts appear only for aligned reports, so plain diffs keep the shorter
// summary.
void write_summary(JsonWriter& out, const DiffSummary& s, bool aligned) {
    out.begin_object();
    out.member("sheets_added", s.sheets_added);
    out.member("sheets_removed", s.sheets_removed);
    out.member("cells_added", s.cells_added);
    out.member("cells_removed", s.cells_removed);
    out.member("cells_value_changed", s.cells_value_changed);
    out.member("cells_formula_changed", s.cells_formula_changed);
    out.member("names_changed", s.names_changed);
    out.member("total_changes", s.total_changes);
    if (aligned) {
        out.member("structure_edits", s.structure_edits);
        out.member("cells_moved", s.cells_moved);
        out.member("input_changes", s.input_changes);
        out.member("formula_changes", s.formula_changes);
        out.member("knock_on_changes", s.knock_on_changes);
    }
    out.end_object();
}


}  // namespace

void write_diff_report(JsonWriter& out, const DiffReport& report, const JsonMembers& tail) {
    out.begin_object();
    out.member("file_a", report.file_a);
    out.member("file_b", report.file_b);
    write_strings(out, "sheets_added", report.sheets_added);
    write_strings(out, "sheets_removed", report.sheets_removed);
    // structure_edits is present, possibly empty, whenever the report is aligned, and absent
    // otherwise.
    if (report.aligned) {
        out.key("structure_edits");
        out.begin_array();
        for (const StructureEdit& edit : report.structure_edits) write_structure_edit(out, edit);
        out.end_array();
    }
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
    write_summary(out, report.summary, report.aligned);
    // An empty tail writes nothing; a set one adds members after summary.
    if (tail) tail(out);
    out.end_object();
}

std::string diff_report_json(const DiffReport& report, JsonStyle style) {
    // The whole report in one call, with no tail members.
    return json_text(style, [&](JsonWriter& out) { write_diff_report(out, report); });
}

}  // namespace cellvet
