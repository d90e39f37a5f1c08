#include "report/list_page.h"
#include "report/report_views.h"

namespace cellvet {
namespace {

std::vector<RunItem> change_items(const DiffReport& report, bool group) {
    std::vector<RunItem> items;
    items.reserve(report.cell_changes.size());
    for (const CellChange& change : report.cell_changes) {
        RunItem item;
        // An aligned diff files changes under their class; a knock-on value
        // only follows from another change, so it ranks below them.
        item.severity = change.is_knock_on() ? Severity::Info : Severity::Warning;
        item.category = change.aligned ? change.aligned->change_class : change.kind;
        item.sheet = change.sheet;
        item.cell = parse_cell_ref(change.cell);
        if (group && item.cell) {
            // Values may differ along a run; formulas must be one relative
            // edit. A class holds several kinds, which stay apart.
            if (change.aligned) item.key += change.kind + '\x1f';
            if (change.old_formula) item.key += formula_pattern(*change.old_formula, *item.cell);
            item.key += '\x1f';
            if (change.new_formula) item.key += formula_pattern(*change.new_formula, *item.cell);
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::string diff_text_page(DiffReport report, const ShapeOptions& options, const DiffTextRenderer& render) {
    // The items view the changes' texts; moving the report keeps them in place.
    const std::vector<RunItem> items = change_items(report, options.group);
    return render_list_page(std::move(report), &DiffReport::cell_changes, items, options, render,
                            [](DiffReport& page) {
                                return std::vector<FrameList>{
                                    frame_list("name_changes", page, &DiffReport::name_changes),
                                    frame_list("external_link_changes", page, &DiffReport::external_link_changes),
                                    frame_list("sheets_added", page, &DiffReport::sheets_added),
                                    frame_list("sheets_removed", page, &DiffReport::sheets_removed),
                                    frame_list("structure_edits", page, &DiffReport::structure_edits)};
                            });
}

std::string diff_json_page(DiffReport report, const ShapeOptions& options, JsonStyle style) {
    return diff_text_page(std::move(report), options, [style](const DiffReport& page, const Truncation* truncation) {
        return json_page([&page](JsonWriter& out, const JsonMembers& tail) { write_diff_report(out, page, tail); }, truncation,
                         style);
    });
}

}  // namespace cellvet
