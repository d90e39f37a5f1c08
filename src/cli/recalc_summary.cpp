/*
 * Builds the human recalc summary: one header line with the status counts and the verified share,
 * then up to three lines for each cell that is not ok. Every text from the workbook passes through
 * terminal_safe.
 */
#include "cli/recalc_summary.h"

#include <fmt/format.h>

#include "cli/cell_location.h"
#include "cli/terminal_safe.h"

namespace cellvet {

std::string recalc_summary(const RecalcReport& report) {
    std::string out = fmt::format(
        "{}: {} formula(s) \xE2\x80\x94 {} ok, {} mismatch, {} error, {} unsupported, {} circular, {} no cached value; "
        "{} verified ({:.1f} %)\n",
        terminal_safe(report.file), report.checked, report.ok, report.mismatch, report.error, report.unsupported,
        report.circular, report.no_cached_value, report.verified(),
        100 * verified_share(report.verified(), report.checked));
    for (const RecalcEntry& entry : report.entries) {
        // A report built in full can include ok cells, so they are skipped here as well.
        if (entry.status == RecalcStatus::Ok) continue;
        out += fmt::format("  {}!{} [{}]: ={}\n", terminal_safe(entry.sheet), cell_or_group(entry.cell, entry.group),
                           recalc_status_text(entry.status), terminal_safe(entry.formula));
        out += fmt::format("      cached {} -> recalculated {}\n", terminal_safe(entry.cached),
                           entry.recalculated ? terminal_safe(*entry.recalculated) : "-");
        if (entry.detail) out += fmt::format("      {}\n", terminal_safe(*entry.detail));
    }
    return out;
}

}  // namespace cellvet
