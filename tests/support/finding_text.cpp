/*
 * Formats a finding as one line, "severity category sheet!cell: message | detail", and collects
 * those lines, or the cells alone, from a report in report order, filtered by category.
 */
#include "support/finding_text.h"

namespace cellvet {

std::string finding_text(const Finding& f) {
    // A finding with no sheet shows "-", and a cell without a sheet would read "-!B1".
    std::string where = f.sheet ? *f.sheet : "-";
    if (f.cell) where += "!" + *f.cell;
    std::string text = std::string(severity_text(f.severity)) + " " + f.category + " " + where + ": " + f.message;
    if (f.detail) text += " | " + *f.detail;
    return text;
}

std::vector<std::string> finding_texts(const AuditReport& report, const std::string& category) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings)
        if (category.empty() || f.category == category) out.push_back(finding_text(f));
    return out;
}

std::vector<std::string> finding_cells(const AuditReport& report, const std::string& category) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings)
        if (f.category == category) out.push_back(f.cell.value_or("-"));
    return out;
}

}  // namespace cellvet
