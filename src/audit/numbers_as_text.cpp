// A number stored as text in a column of numbers: SUM, AVERAGE and the other
// aggregates skip it silently, and comparisons treat it as text.
#include <cmath>

#include <fmt/format.h>

#include "audit/deep_checks.h"
#include "recalc/coercions.h"
#include "util/text.h"

namespace cellvet::audit {
namespace {

// Text that reads as a plain decimal number. Leading zeros ("007", "02134")
// mark codes that are text on purpose, and inf or nan are words, not numbers.
bool reads_as_number(std::string_view text) {
    const std::string_view t = trim_ws(text);
    auto x = parse_decimal(t);
    if (!x || !std::isfinite(*x)) return false;
    const size_t digits = t.find_first_of("0123456789");
    if (digits == std::string_view::npos) return false;
    return !(t[digits] == '0' && digits + 1 < t.size() && t[digits + 1] >= '0' && t[digits + 1] <= '9');
}

}  // namespace

void check_numbers_as_text(AuditRun& run) {
    const auto& sheets = run.workbook.sheets;
    for (uint32_t s = 0; s < sheets.size(); ++s) {
        for (const auto& [addr, cell] : sheets[s].cells) {
            if (cell.formula || cell.value.kind != CellValue::Kind::Text || !reads_as_number(cell.value.text)) continue;
            if (!holds_number(cell_at(run, s, int64_t(addr.row) - 1, addr.col)) ||
                !holds_number(cell_at(run, s, int64_t(addr.row) + 1, addr.col)))
                continue;
            Finding f;
            f.category = "number_as_text";
            f.message = fmt::format("'{}' is a number stored as text between numbers above and below \u2014 SUM "
                                    "and other aggregates skip it",
                                    cell.value.text.view());
            f.sheet = sheets[s].name;
            f.cell = a1_text(addr);
            f.severity = Severity::Info;
            run.findings.push_back(std::move(f));
        }
    }
}

}  // namespace cellvet::audit
