#include <unordered_map>

#include "report/list_page.h"
#include "report/report_views.h"

namespace cellvet {
namespace {

// Findings about a formula unlike those around it.
bool breaks_a_pattern(std::string_view category) {
    return category.starts_with("inconsistent_formula") || category == "region_outlier";
}

// One RunItem per finding. Keys are only built when grouping: they cost a
// parse of each finding's formula.
std::vector<RunItem> finding_items(const AuditReport& report, const Workbook& workbook, bool group) {
    std::unordered_map<std::string_view, const Sheet*> sheets;
    for (const Sheet& sheet : workbook.sheets) sheets.try_emplace(sheet.name, &sheet);
    std::vector<RunItem> items;
    items.reserve(report.findings.size());
    // Findings of one cell come together; its pattern is worked out once.
    std::string last_pattern;
    std::pair<const Sheet*, CellAddr> last_cell{nullptr, {}};
    for (const Finding& finding : report.findings) {
        RunItem item;
        item.severity = finding.severity;
        item.category = finding.category;
        if (finding.sheet) item.sheet = *finding.sheet;
        if (finding.sheet && finding.cell) item.cell = parse_cell_ref(*finding.cell);
        if (group && item.cell) {
            auto sheet = sheets.find(*finding.sheet);
            const Cell* cell = sheet == sheets.end() ? nullptr : sheet->second->cells.find(*item.cell);
            const std::string detail = finding.detail ? *finding.detail : std::string();
            if (cell && cell->formula) {
                std::pair<const Sheet*, CellAddr> here{sheet->second, *item.cell};
                if (here != last_cell) {
                    last_pattern = formula_pattern(*cell->formula, *item.cell);
                    last_cell = here;
                }
                if (breaks_a_pattern(finding.category)) {
                    // A pattern break quotes its neighbours, which its copies
                    // name differently: the same relative formula breaking a
                    // pattern the same way says the same whatever cells it
                    // names. The formula is made relative as written, so that
                    // a `$` on a whole column counts.
                    item.key = relative_text(*cell->formula, *item.cell) + '\x1f' +
                               text_without_cells(finding.message) + '\x1f' + text_without_cells(detail);
                } else {
                    item.key = last_pattern + '\x1f' + relative_text(finding.message, *item.cell) + '\x1f' +
                               relative_text(detail, *item.cell);
                }
                // Without its formula shown, a finding about a formula cell
                // says the same as another in the same words, whose chain
                // length or count of occurrences may differ (the group's
                // message shows their span). Shown, the item's formula must
                // stand for its members too.
                auto counted = split_trailing_count(finding.message);
                if (counted) item.trailing_count = counted->second;
                item.words = (counted ? counted->first : finding.message) + '\x1f' + detail;
                if (finding.context && finding.context->formula) item.words += '\x1f' + last_pattern;
            } else {
                // A finding about a value says the same thing only in the same words.
                item.key = "=\x1f" + finding.message + '\x1f' + detail;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::string audit_text_page(AuditReport report, const Workbook& workbook, const ShapeOptions& options,
                            const AuditTextRenderer& render) {
    // The items view the findings' texts; moving the report keeps them in place.
    const std::vector<RunItem> items = finding_items(report, workbook, options.group);
    return render_list_page(std::move(report), &AuditReport::findings, items, options, render,
                            [](AuditReport& page) {
                                return std::vector<FrameList>{
                                    frame_list("defined_names", page, &AuditReport::defined_names),
                                    frame_list("parse_warnings", page, &AuditReport::parse_warnings),
                                    frame_list("external_links", page, &AuditReport::external_links),
                                    frame_list("sheets", page, &AuditReport::sheets)};
                            });
}

std::string audit_json_page(AuditReport report, const Workbook& workbook, const ShapeOptions& options,
                            JsonStyle style) {
    // Grouped, the names no formula uses say one thing together: how many
    // there are (a broken one also has its finding). Some workbooks carry
    // thousands, left behind by older programs.
    uint64_t unused_names = 0;
    if (options.group)
        unused_names = std::erase_if(report.defined_names, [](const NameInfo& name) { return !name.used; });
    return audit_text_page(std::move(report), workbook, options,
                           [style, unused_names](const AuditReport& page, const Truncation* truncation) {
        return json_page(
            [&page, unused_names](JsonWriter& out, const JsonMembers& tail) {
                write_audit_report(out, page, [&](JsonWriter& members) {
                    if (unused_names) members.member("unused_defined_names", unused_names);
                    if (tail) tail(members);
                });
            },
            truncation, style);
    });
}

}  // namespace cellvet
