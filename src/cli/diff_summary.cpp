#include "cli/diff_summary.h"

#include <fmt/format.h>

#include "cli/cell_location.h"
#include "cli/terminal_safe.h"

namespace cellvet {
namespace {

std::string or_dash(const std::optional<std::string>& text) {
    return text ? terminal_safe(*text) : std::string("-");
}

}  // namespace

std::string diff_summary(const DiffReport& report) {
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
