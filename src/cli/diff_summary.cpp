/*
 * Renders a DiffReport as the human text summary. diff_summary chooses the layout. When
 * report.aligned is set, structure edits and cell changes are grouped into one block per sheet and
 * knock-on values are folded into a count line. Otherwise every cell change is listed in report
 * order. Both layouts open with a counts line and list added and removed sheets, and both end with
 * name changes and external link lines. Text from the workbooks goes through terminal_safe, and an
 * absent value prints as "-".
 */
#include "cli/diff_summary.h"

#include <fmt/format.h>

#include <unordered_map>
#include <vector>

#include "cli/cell_location.h"
#include "cli/terminal_safe.h"

namespace cellvet {
namespace {

std::string or_dash(const std::optional<std::string>& text) {
    return text ? terminal_safe(*text) : std::string("-");
}

std::string formula_or_dash(const std::optional<std::string>& formula) {
    return formula ? fmt::format("={}", terminal_safe(*formula)) : std::string("-");
}

// "row 10 inserted", "rows 10–12 deleted (30 cell(s) with them)", "column C
// moved to E".
std::string structure_edit_text(const StructureEdit& edit) {
    // A kind such as "rows_inserted" gives rows = true and what = "inserted", the text after the
    // first underscore.
    const bool rows = edit.kind.starts_with("rows_");
    const std::string what = edit.kind.substr(edit.kind.find('_') + 1);
    auto span = [&](const std::string& range) {
        const size_t colon = range.find(':');
        const std::string first = range.substr(0, colon);
        const std::string last = colon == std::string::npos ? first : range.substr(colon + 1);
        // "10:12" becomes "10–12", while "C:C" and a range without a colon print as a single line.
        return first == last ? first : fmt::format("{}\u2013{}", first, last);
    };
    std::string noun = rows ? "row" : "column";
    // Any count other than 1, including 0, takes the plural noun.
    if (edit.count != 1) noun += "s";
    std::string text = noun + " " + terminal_safe(span(edit.range)) + " " + what;
    if (edit.to) text += fmt::format(" to {}", terminal_safe(span(*edit.to)));
    // What went with deleted lines is not listed cell by cell.
    if (what == "deleted" && edit.cells > 0) text += fmt::format(" ({} cell(s) with them)", edit.cells);
    return text;
}

std::string causes_text(const AlignedChange& change) {
    const std::vector<std::string>& causes = change.causes;
    if (causes.empty()) return "";
    std::string text = " because of ";
    for (size_t i = 0; i < causes.size(); ++i) {
        // " and " goes before the last cause only when every cause is listed; otherwise commas are
        // used and " and N more" follows. Causes [A1, B2] with cause_count 2 give " because of A1
        // and B2"; with cause_count 5 they give " because of A1, B2 and 3 more".
        if (i > 0) text += i + 1 == causes.size() && change.cause_count == causes.size() ? " and " : ", ";
        text += terminal_safe(causes[i]);
    }
    if (change.cause_count > causes.size()) text += fmt::format(" and {} more", change.cause_count - causes.size());
    return text;
}

// What one sheet's block shows, by position in the report's lists.
struct SheetBlock {
    // Indexes into report.structure_edits and report.cell_changes, in report order.
    std::vector<size_t> edits;
    std::vector<size_t> changes;
};

// One block per sheet: structure edits, then input and formula changes, then
// one line counting the knock-on values.
void append_sheet_block(std::string& out, const std::string& sheet, const SheetBlock& block,
                        const DiffReport& report) {
    const std::string name = terminal_safe(sheet);
    for (size_t i : block.edits)
        out += fmt::format("  {}: {}\n", name, structure_edit_text(report.structure_edits[i]));
    uint64_t knock_on = 0;
    const CellChange* example = nullptr;
    for (size_t i : block.changes) {
        const CellChange& change = report.cell_changes[i];
        // Knock-on changes get no line of their own. A grouped change adds its member count, and
        // the first one seen is kept as the example.
        if (change.is_knock_on()) {
            knock_on += change.group ? change.group->count : 1;
            if (!example) example = &change;
            continue;
        }
        // When alignment recorded where the cell was in the old workbook, that place is shown as
        // "(was X)".
        const std::optional<std::string> old_cell = change.aligned ? change.aligned->old_cell : std::nullopt;
        const std::string was = old_cell ? fmt::format(" (was {})", terminal_safe(*old_cell)) : "";
        out += fmt::format("  {}!{}{} [{}]: {} -> {}\n", name, cell_or_group(change.cell, change.group), was,
                           change.aligned ? change.aligned->change_class : change.kind, or_dash(change.old_value),
                           or_dash(change.new_value));
        // A formula change whose text stayed the same is one whose references
        // should have moved with inserted or deleted lines and did not (a
        // writer without the application's reference update did the edit).
        const bool rewritten = change.aligned && change.aligned->change_class == "formula";
        // The formula line appears when the texts differ, or when a "formula"-class change has
        // identical text. For example, "SUM(A1:A3)" on both sides gets the note that its
        // references did not move.
        if ((change.old_formula || change.new_formula) && (change.old_formula != change.new_formula || rewritten))
            out += fmt::format("      formula: {} -> {}{}\n", formula_or_dash(change.old_formula),
                               formula_or_dash(change.new_formula),
                               change.old_formula == change.new_formula
                                   ? " (same text: its references did not move with the lines)"
                                   : "");
    }
    // The summary line is printed only when at least one knock-on change was seen. Its count is
    // the sum over single cells and group sizes.
    if (example)
        out += fmt::format("  {}: {} value(s) changed as a consequence (e.g. {}!{}{})\n", name, knock_on, name,
                           terminal_safe(example->cell), causes_text(*example->aligned));
}

std::string aligned_diff_summary(const DiffReport& report) {
    const DiffSummary& s = report.summary;
    std::string out = fmt::format(
        "{} vs {}: {} change(s) \u2014 {} structure edit(s), {} input change(s), {} formula change(s), "
        "{} knock-on value(s), {} cell(s) moved, {} sheet(s) added, {} removed, {} name change(s)\n",
        terminal_safe(report.file_a), terminal_safe(report.file_b), s.total_changes, s.structure_edits,
        s.input_changes, s.formula_changes, s.knock_on_changes, s.cells_moved, s.sheets_added, s.sheets_removed,
        s.names_changed);
    for (const std::string& name : report.sheets_added) out += fmt::format("  sheet added: {}\n", terminal_safe(name));
    for (const std::string& name : report.sheets_removed)
        out += fmt::format("  sheet removed: {}\n", terminal_safe(name));
    // Sheets in the order they first appear; both lists follow the old
    // workbook's sheet order.
    std::vector<std::string> sheets;
    // The map is only for lookup; its order is unspecified, so the sheets vector records
    // first-appearance order for printing.
    std::unordered_map<std::string, SheetBlock> blocks;
    auto block_of = [&](const std::string& sheet) -> SheetBlock& {
        auto [it, added] = blocks.try_emplace(sheet);
        if (added) sheets.push_back(sheet);
        return it->second;
    };
    // Edits are indexed before changes, so a sheet first named by a structure edit is placed by
    // that edit.
    for (size_t i = 0; i < report.structure_edits.size(); ++i) block_of(report.structure_edits[i].sheet).edits.push_back(i);
    for (size_t i = 0; i < report.cell_changes.size(); ++i) block_of(report.cell_changes[i].sheet).changes.push_back(i);
    // Every sheet in the list was added through block_of, so blocks[sheet] finds an existing
    // entry.
    for (const std::string& sheet : sheets) append_sheet_block(out, sheet, blocks[sheet], report);
    for (const NameChange& change : report.name_changes)
        out += fmt::format("  name '{}' [{}]: {} -> {}\n", terminal_safe(change.name), change.kind,
                           or_dash(change.old_value), or_dash(change.new_value));
    for (const std::string& line : report.external_link_changes) out += fmt::format("  {}\n", terminal_safe(line));
    return out;
}

}  // namespace

std::string diff_summary(const DiffReport& report) {
    // Reports with alignment data use the grouped per-sheet layout; all others use the flat list
    // below.
    if (report.aligned) return aligned_diff_summary(report);
    const DiffSummary& s = report.summary;
    std::string out = fmt::format(
        "{} vs {}: {} change(s) \u2014 {} sheet(s) added, {} removed, {} cell(s) added, {} removed, "
        "{} value change(s), {} formula change(s), {} name change(s)\n",
        terminal_safe(report.file_a), terminal_safe(report.file_b), s.total_changes, s.sheets_added,
        s.sheets_removed, s.cells_added, s.cells_removed, s.cells_value_changed, s.cells_formula_changed,
        s.names_changed);
    for (const std::string& name : report.sheets_added) out += fmt::format("  sheet added: {}\n", terminal_safe(name));
    for (const std::string& name : report.sheets_removed)
        out += fmt::format("  sheet removed: {}\n", terminal_safe(name));
    for (const CellChange& change : report.cell_changes) {
        out += fmt::format("  {}!{} [{}]: {} -> {}\n", terminal_safe(change.sheet),
                           cell_or_group(change.cell, change.group), change.kind,
                           or_dash(change.old_value), or_dash(change.new_value));
        // This layout prints a formula line only when both sides have formulas and their texts
        // differ, so a formula added or removed shows only in the value line.
        if (change.old_formula && change.new_formula && *change.old_formula != *change.new_formula)
            out += fmt::format("      formula: ={} -> ={}\n", terminal_safe(*change.old_formula),
                               terminal_safe(*change.new_formula));
    }
    for (const NameChange& change : report.name_changes)
        out += fmt::format("  name '{}' [{}]: {} -> {}\n", terminal_safe(change.name), change.kind,
                           or_dash(change.old_value), or_dash(change.new_value));
    for (const std::string& line : report.external_link_changes) out += fmt::format("  {}\n", terminal_safe(line));
    return out;
}

}  // namespace cellvet
