/*
 * Renders an AuditReport as plain text. It writes a header of totals, an optional line comparing
 * against an earlier run, one line per sheet, the findings in report order up to a cap, and a
 * closing recalculation line. File names, sheet names, messages, details and edits pass through
 * terminal_safe before they are formatted in.
 */
#include "cli/audit_summary.h"

#include <fmt/format.h>

#include "cli/terminal_safe.h"
#include "cli/cell_location.h"

namespace cellvet {
namespace {

const char* severity_label(Severity severity) {
    switch (severity) {
        case Severity::Error: return "ERROR";
        // Labels are padded to five characters, so the columns after them line up.
        case Severity::Warning: return "WARN ";
        case Severity::Info: return "INFO ";
    }
    // Reached only for a value outside the three enumerators.
    return "INFO ";
}

std::string location(const Finding& f) {
    // A finding with no sheet shows "-" even when it names a cell.
    if (!f.sheet) return "-";
    std::string where = terminal_safe(*f.sheet);
    if (f.cell) {
        where += '!';
        where += cell_or_group(*f.cell, f.group);
    }
    // An empty sheet name with no cell would leave nothing to print, so "-" stands in.
    return where.empty() ? "-" : where;
}

}  // namespace

std::string audit_summary(const AuditReport& report, std::optional<uint64_t> max_findings) {
    const AuditSummary& s = report.summary;
    std::string out = fmt::format(
        "{}: {} sheet(s), {} cells, {} formulas \u2014 {} error(s), {} warning(s), {} info(s)\n",
        terminal_safe(report.file), report.sheets.size(), s.cells, s.formulas, s.errors, s.warnings, s.infos);
    if (report.since)
        out += fmt::format("  since {}: {} introduced, {} changed, {} kept, {} fixed, {} unverifiable\n",
                           terminal_safe(report.since->file), report.since->introduced, report.since->changed,
                           report.since->kept, report.since->fixed, report.since->unverifiable);
    for (const SheetInfo& sheet : report.sheets)
        out += fmt::format("  sheet '{}': {} cells, {} formulas, {} cached error(s)\n", terminal_safe(sheet.name),
                           sheet.cells, sheet.formulas, sheet.cached_errors);

    uint64_t total = report.findings.size();
    // A cap of 0 shows no findings and counts all of them in the "more" line. A cap of 5 with 12
    // findings shows 5 and reports 7 more.
    uint64_t shown = max_findings ? std::min(*max_findings, total) : total;
    for (uint64_t i = 0; i < shown; ++i) {
        const Finding& f = report.findings[i];
        out += fmt::format("  [{}] [{}] {}: {}\n", severity_label(f.severity), f.category, location(f),
                           terminal_safe(f.message));
        if (f.detail) out += fmt::format("         {}\n", terminal_safe(*f.detail));
        if (f.edit) out += fmt::format("         edit: {}\n", terminal_safe(*f.edit));
    }
    if (shown < total) out += fmt::format("  ... and {} more finding(s)\n", total - shown);

    out += fmt::format("  recalc: {} checked, {} mismatch, {} unsupported, {} circular; {} verified ({:.1f} %)\n",
                       s.recalc_checked, s.recalc_mismatch, s.recalc_unsupported, s.recalc_circular,
                       s.recalc_verified,
                       s.formulas ? 100.0 * double(s.recalc_verified) / double(s.formulas) : 0.0);
    return out;
}

}  // namespace cellvet
