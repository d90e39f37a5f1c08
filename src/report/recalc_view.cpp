/*
 * Turns a recalc report into the page the caller asked for. Each entry becomes a RunItem carrying
 * the severity and category that the filters test and, when grouping is on, a key built from the
 * formula's relative pattern and the detail made relative to the cell. render_list_page then
 * shapes, cuts and renders the page. The JSON view is the text view with a renderer that writes
 * the page through json_page.
 */
#include "report/list_page.h"
#include "report/report_views.h"

namespace cellvet {
namespace {

// Yields one item per entry, in entry order, because render_list_page finds each item's entry by
// position.
std::vector<RunItem> entry_items(const RecalcReport& report, bool group) {
    std::vector<RunItem> items;
    items.reserve(report.entries.size());
    for (const RecalcEntry& entry : report.entries) {
        RunItem item;
        item.severity = recalc_severity(entry.status);
        item.category = recalc_status_text(entry.status);
        item.sheet = entry.sheet;
        item.cell = parse_cell_ref(entry.cell);
        // An entry whose cell text does not parse gets no key, so it is never grouped with others.
        // The 0x1f separator keeps the pattern and the detail apart, and a missing detail counts
        // as empty text.
        if (group && item.cell)
            item.key = formula_pattern(entry.formula, *item.cell) + '\x1f' +
                       relative_text(entry.detail ? *entry.detail : std::string(), *item.cell);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

Severity recalc_severity(RecalcStatus status) {
    switch (status) {
        case RecalcStatus::Mismatch:
        case RecalcStatus::Error:
        case RecalcStatus::Circular: return Severity::Error;
        case RecalcStatus::Unsupported:
        case RecalcStatus::NoCachedValue: return Severity::Warning;
        case RecalcStatus::Ok: return Severity::Info;
    }
    // Reached only for a status value outside the listed ones, which is reported as an info.
    return Severity::Info;
}

std::string recalc_text_page(RecalcReport report, const ShapeOptions& options, const RecalcTextRenderer& render) {
    // The items view the entries' texts; moving the report keeps them in place.
    const std::vector<RunItem> items = entry_items(report, options.group);
    return render_list_page(std::move(report), &RecalcReport::entries, items, options, render);
}

std::string recalc_json_page(RecalcReport report, const ShapeOptions& options, JsonStyle style) {
    return recalc_text_page(std::move(report), options,
                            [style](const RecalcReport& page, const Truncation* truncation) {
        // Captures the style by value, because the renderer can be called after this function's
        // arguments are gone. write_recalc_report writes only the entries of the page it is given,
        // together with the tail members that json_page supplies.
        return json_page([&page](JsonWriter& out, const JsonMembers& tail) { write_recalc_report(out, page, tail); }, truncation,
                         style);
    });
}

}  // namespace cellvet
