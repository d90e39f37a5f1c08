/*
 * Builds a diff report as an in-memory OrderedJson tree, one helper per record type, with the keys
 * and order that diff_json.cpp's streaming writer uses; unlike that writer, it takes no tail.
 * Aligned-only keys depend on report.aligned or on each change's aligned pointer.
 */
#include "diff/diff_report.h"

namespace cellvet {
namespace {

// An absent text leaves the key out rather than writing null.
void put_optional(OrderedJson& object, const char* key, const std::optional<std::string>& text) {
    if (text) object[key] = *text;
}

OrderedJson cell_change_json(const CellChange& change) {
    OrderedJson out = OrderedJson::object();
    out["sheet"] = change.sheet;
    out["cell"] = change.cell;
    // old_cell exists only for aligned changes whose address moved; plain diffs have no aligned
    // record.
    if (change.aligned) put_optional(out, "old_cell", change.aligned->old_cell);
    put_cell_group(out, change.group);
    if (change.aligned) out["class"] = change.aligned->change_class;
    out["kind"] = change.kind;
    put_optional(out, "old", change.old_value);
    put_optional(out, "new", change.new_value);
    put_optional(out, "old_formula", change.old_formula);
    put_optional(out, "new_formula", change.new_formula);
    // is_knock_on is true only when aligned is set, so the dereference here has a record behind
    // it.
    if (change.is_knock_on()) {
        out["causes"] = change.aligned->causes;
        out["cause_count"] = change.aligned->cause_count;
    }
    return out;
}

OrderedJson structure_edit_json(const StructureEdit& edit) {
    OrderedJson out = OrderedJson::object();
    out["sheet"] = edit.sheet;
    out["kind"] = edit.kind;
    out["range"] = edit.range;
    out["count"] = edit.count;
    out["cells"] = edit.cells;
    put_optional(out, "to", edit.to);
    return out;
}

OrderedJson name_change_json(const NameChange& change) {
    OrderedJson out = OrderedJson::object();
    out["name"] = change.name;
    out["kind"] = change.kind;
    put_optional(out, "old", change.old_value);
    put_optional(out, "new", change.new_value);
    return out;
}

// Aligned summaries add five counts after total_changes.
OrderedJson summary_json(const DiffSummary& s, bool aligned) {
    OrderedJson out = OrderedJson::object();
    out["sheets_added"] = s.sheets_added;
    out["sheets_removed"] = s.sheets_removed;
    out["cells_added"] = s.cells_added;
    out["cells_removed"] = s.cells_removed;
    out["cells_value_changed"] = s.cells_value_changed;
    out["cells_formula_changed"] = s.cells_formula_changed;
    out["names_changed"] = s.names_changed;
    out["total_changes"] = s.total_changes;
    if (aligned) {
        out["structure_edits"] = s.structure_edits;
        out["cells_moved"] = s.cells_moved;
        out["input_changes"] = s.input_changes;
        out["formula_changes"] = s.formula_changes;
        out["knock_on_changes"] = s.knock_on_changes;
    }
    return out;
}

}  // namespace

OrderedJson diff_report_json(const DiffReport& report) {
    OrderedJson out = OrderedJson::object();
    out["file_a"] = report.file_a;
    out["file_b"] = report.file_b;
    out["sheets_added"] = report.sheets_added;
    out["sheets_removed"] = report.sheets_removed;
    // structure_edits is emitted only for aligned reports, even when empty, between sheets_removed
    // and cell_changes.
    if (report.aligned) {
        OrderedJson edits = OrderedJson::array();
        for (const StructureEdit& edit : report.structure_edits) edits.push_back(structure_edit_json(edit));
        out["structure_edits"] = std::move(edits);
    }
    OrderedJson cells = OrderedJson::array();
    for (const CellChange& change : report.cell_changes) cells.push_back(cell_change_json(change));
    out["cell_changes"] = std::move(cells);
    OrderedJson names = OrderedJson::array();
    for (const NameChange& change : report.name_changes) names.push_back(name_change_json(change));
    out["name_changes"] = std::move(names);
    out["external_link_changes"] = report.external_link_changes;
    out["summary"] = summary_json(report.summary, report.aligned);
    return out;
}

}  // namespace cellvet
