/*
 * Compares an old and a new workbook into a DiffReport: sheet names, then the cells of each sheet
 * pair, then defined names and external link targets, and last the summary totals. pair_sheets
 * matches sheets by case-folded name before any cell work. Without alignment, the cells of a pair
 * are merged in address order and counted as found; with alignment, every pair is aligned first,
 * changes are classified against the shifts of all sheets, knock-on causes are traced over the new
 * workbook, and the counts are then taken from the finished change list. Both workbooks are only
 * read.
 */
#include "diff/run_diff.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "diff/change_classes.h"
#include "diff/knock_on_causes.h"
#include "diff/reference_shift.h"
#include "diff/sheet_alignment.h"
#include "util/text.h"

namespace cellvet {
namespace {

bool same_formula(const Cell& a, const Cell& b) {
    return a.formula == b.formula;  // both absent, or the same bytes
}

bool same_sheet_name(const std::string& a, const std::string& b) {
    // Only ASCII letters fold, so 'Data' equals 'DATA' while other bytes must match exactly; the
    // four-iterator std::equal also requires equal lengths.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

void diff_sheet_names(const Workbook& a, const Workbook& b, DiffReport& report) {
    // Sets compare exact bytes and collapse repeats, so a name changed only in case is listed as
    // both added and removed, while pair_sheets still pairs the two sheets.
    std::set<std::string> names_a, names_b;
    for (const Sheet& sheet : a.sheets) names_a.insert(sheet.name);
    for (const Sheet& sheet : b.sheets) names_b.insert(sheet.name);
    // std::string compares bytes as unsigned values, so set order is byte order.
    std::set_difference(names_b.begin(), names_b.end(), names_a.begin(), names_a.end(),
                        std::back_inserter(report.sheets_added));
    std::set_difference(names_a.begin(), names_a.end(), names_b.begin(), names_b.end(),
                        std::back_inserter(report.sheets_removed));
}

CellChange added_cell(const std::string& sheet, CellAddr addr, const Cell& cell) {
    // Fields go sheet, address, kind, old value, new value, old formula, new formula; an added
    // cell has no old side.
    return {sheet, a1_text(addr), "added", std::nullopt, display_text(cell.value), std::nullopt, cell.formula.copy()};
}

CellChange removed_cell(const std::string& sheet, CellAddr addr, const Cell& cell) {
    return {sheet, a1_text(addr), "removed", display_text(cell.value), std::nullopt, cell.formula.copy(), std::nullopt};
}

// One pass over both row-major cell lists together, like the merge step of a
// merge sort: no per-address lookup, linear in the cells of both sheets.
void diff_cells(const Sheet& a, const Sheet& b, DiffReport& report) {
    // Both lists must share one ascending address order, or a cell present on both sides would
    // come out as a removal plus an addition.
    auto ia = a.cells.begin();
    auto ib = b.cells.begin();
    DiffSummary& counts = report.summary;
    while (ia != a.cells.end() || ib != b.cells.end()) {
        if (ib == b.cells.end() || (ia != a.cells.end() && ia->first < ib->first)) {
            report.cell_changes.push_back(removed_cell(a.name, ia->first, ia->second));
            ++counts.cells_removed;
            ++ia;
            continue;
        }
        if (ia == a.cells.end() || ib->first < ia->first) {
            // Added cells carry the old sheet's name, which may differ in ASCII case from the new
            // one.
            report.cell_changes.push_back(added_cell(a.name, ib->first, ib->second));
            ++counts.cells_added;
            ++ib;
            continue;
        }
        const Cell& old_cell = ia->second;
        const Cell& new_cell = ib->second;
        const bool value_differs = !same_cached_value(old_cell.value, new_cell.value);
        const bool formula_differs = !same_formula(old_cell, new_cell);
        if (value_differs || formula_differs) {
            // A changed value under the same formula gives "value"; both changed gives
            // "value+formula", counted once in each tally.
            const char* kind = value_differs && formula_differs ? "value+formula" : value_differs ? "value" : "formula";
            report.cell_changes.push_back({a.name, a1_text(ia->first), kind, display_text(old_cell.value),
                                           display_text(new_cell.value), old_cell.formula.copy(), new_cell.formula.copy()});
            if (value_differs) ++counts.cells_value_changed;
            if (formula_differs) ++counts.cells_formula_changed;
        }
        ++ia;
        ++ib;
    }
}

// Every sheet pair is aligned before any is compared, since a formula's
// references into another sheet move with that sheet's rows and columns.
void diff_aligned_cells(const Workbook& a, const Workbook& b, const std::vector<const Sheet*>& pairs,
                        DiffReport& report) {
    // Sized once and never resized, so the pointers handed to shifts stay valid through
    // classification and tracing.
    std::vector<SheetAlignment> alignments(a.sheets.size());
    SheetShifts shifts;
    for (size_t i = 0; i < a.sheets.size(); ++i) {
        if (!pairs[i]) continue;
        alignments[i] = align_sheet(a.sheets[i], cell_keys(a.sheets[i]), *pairs[i], cell_keys(*pairs[i]));
        shifts.add(a.sheets[i].name, &alignments[i]);
        for (StructureEdit& edit : structure_edits(a.sheets[i].name, alignments[i], a.sheets[i], *pairs[i]))
            report.structure_edits.push_back(std::move(edit));
        // Every sheet's map is held until the last sheet is compared.
        alignments[i].rows.compact();
        alignments[i].cols.compact();
    }
    std::vector<ChangeSite> sites;
    for (size_t i = 0; i < a.sheets.size(); ++i) {
        if (!pairs[i]) continue;
        // pairs[i] points into b.sheets, so the pointer difference is that sheet's index in b.
        const uint32_t sheet_b = uint32_t(pairs[i] - b.sheets.data());
        classify_sheet_changes(a.sheets[i], *pairs[i], sheet_b, alignments[i], shifts, report, sites);
    }
    // Traced only once every sheet is classified, since a knock-on change may read changed cells
    // of another sheet.
    trace_knock_on_causes(b, sites, report);
    DiffSummary& counts = report.summary;
    // change.aligned is read for every change, so each entry of the list must carry it here;
    // "value+formula" adds to both the value and the formula tally.
    for (const CellChange& change : report.cell_changes) {
        if (change.kind == "added") ++counts.cells_added;
        if (change.kind == "removed") ++counts.cells_removed;
        if (change.kind == "value" || change.kind == "value+formula") ++counts.cells_value_changed;
        if (change.kind == "formula" || change.kind == "value+formula") ++counts.cells_formula_changed;
        const std::string& change_class = change.aligned->change_class;
        if (change_class == "input") ++counts.input_changes;
        if (change_class == "formula") ++counts.formula_changes;
        if (change_class == "knock_on") ++counts.knock_on_changes;
    }
    counts.structure_edits = report.structure_edits.size();
}

// Key of a defined name: lower-cased name and scope, apart by U+001F.
std::string name_key(const DefinedName& name) {
    // 'Rate' and 'RATE' in one scope share a key, and a missing scope is keyed like an empty one.
    return ascii_lower(name.name) + '\x1f' + ascii_lower(name.scope.value_or(""));
}

std::map<std::string, const DefinedName*> names_by_key(const Workbook& workbook) {
    std::map<std::string, const DefinedName*> out;
    for (const DefinedName& name : workbook.defined_names) out[name_key(name)] = &name;  // later one wins
    return out;
}

void diff_defined_names(const Workbook& a, const Workbook& b, DiffReport& report) {
    const auto names_a = names_by_key(a);
    const auto names_b = names_by_key(b);
    // Names are visited in key order; a change is judged on exact refers_to text and reported with
    // the old spelling.
    for (const auto& [key, old_name] : names_a) {
        auto it = names_b.find(key);
        if (it == names_b.end())
            report.name_changes.push_back({old_name->name, "removed", old_name->refers_to, std::nullopt});
        else if (it->second->refers_to != old_name->refers_to)
            report.name_changes.push_back({old_name->name, "changed", old_name->refers_to, it->second->refers_to});
    }
    // Added names are listed after all removed and changed ones.
    for (const auto& [key, new_name] : names_b)
        if (!names_a.count(key))
            report.name_changes.push_back({new_name->name, "added", std::nullopt, new_name->refers_to});
}

void diff_external_links(const Workbook& a, const Workbook& b, DiffReport& report) {
    std::set<std::string> targets_a, targets_b;
    for (const ExternalLink& link : a.external_links) targets_a.insert(link.target);
    for (const ExternalLink& link : b.external_links) targets_b.insert(link.target);
    // Targets compare as exact strings and repeats collapse; added links are listed before removed
    // ones, each in byte order.
    for (const std::string& target : targets_b)
        if (!targets_a.count(target)) report.external_link_changes.push_back("added external link: " + target);
    for (const std::string& target : targets_a)
        if (!targets_b.count(target)) report.external_link_changes.push_back("removed external link: " + target);
}

}  // namespace

// When names repeat, the n-th "Data" of A meets the n-th "Data" of B, so a
// workbook never differs from itself.
std::vector<const Sheet*> pair_sheets(const Workbook& a, const Workbook& b) {
    // Each old sheet scans every new sheet, so old [Data, Data] against new [data, Data, Sum]
    // pairs Data with data and Data with Data, leaving Sum unpaired.
    std::vector<const Sheet*> pairs(a.sheets.size(), nullptr);
    std::vector<bool> taken(b.sheets.size(), false);
    for (size_t i = 0; i < a.sheets.size(); ++i) {
        for (size_t j = 0; j < b.sheets.size(); ++j) {
            if (taken[j] || !same_sheet_name(a.sheets[i].name, b.sheets[j].name)) continue;
            taken[j] = true;
            pairs[i] = &b.sheets[j];
            break;
        }
    }
    return pairs;
}

bool same_cached_value(const CellValue& a, const CellValue& b) {
    // Kinds must match first, so the number 1 never equals the text "1".
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case CellValue::Kind::Empty: return true;
        case CellValue::Kind::Number: {
            // Exact equality first, so that an infinity equals itself; the
            // relative bound would otherwise make every finite number equal
            // to an infinity.
            if (a.number == b.number) return true;
            // NaN equals nothing, itself included: the exact test fails and it is not finite.
            if (!std::isfinite(a.number) || !std::isfinite(b.number)) return false;
            // The bound is relative above magnitude 1 and absolute below it: 1e6 and 1e6+1e-7
            // differ by 1e-7 <= 1e-6 and are equal, while 0 and 2e-12 are not.
            const double scale = std::max({1.0, std::fabs(a.number), std::fabs(b.number)});
            return std::fabs(a.number - b.number) <= 1e-12 * scale;
        }
        case CellValue::Kind::Bool: return a.boolean == b.boolean;
        case CellValue::Kind::Text:
        // Text and error values match only on exact content, case included.
        case CellValue::Kind::Error: return a.text.view() == b.text.view();
    }
    // Reached only for a kind outside the enumerators handled above.
    return false;
}

DiffReport run_diff(const Workbook& a, const std::string& file_a, const Workbook& b, const std::string& file_b,
                    const DiffOptions& options) {
    DiffReport report;
    report.file_a = file_a;
    report.file_b = file_b;
    diff_sheet_names(a, b, report);
    std::vector<const Sheet*> pairs = pair_sheets(a, b);
    report.aligned = options.align;
    if (options.align) {
        diff_aligned_cells(a, b, pairs, report);
    } else {
        // Cells of an unpaired sheet are never compared or listed.
        for (size_t i = 0; i < a.sheets.size(); ++i)
            if (pairs[i]) diff_cells(a.sheets[i], *pairs[i], report);
    }
    diff_defined_names(a, b, report);
    diff_external_links(a, b, report);

    DiffSummary& s = report.summary;
    s.sheets_added = report.sheets_added.size();
    s.sheets_removed = report.sheets_removed.size();
    s.names_changed = report.name_changes.size();
    // Each list entry counts once; without alignment structure_edits is empty and adds nothing.
    s.total_changes = s.sheets_added + s.sheets_removed + report.structure_edits.size() +
                      report.cell_changes.size() + report.name_changes.size() + report.external_link_changes.size();
    return report;
}

}  // namespace cellvet
