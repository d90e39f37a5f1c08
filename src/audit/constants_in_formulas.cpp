// A number typed into a filled block of formulas, where the formula copied on
// both sides would compute the value: usually a result pasted over its
// formula, which then silently stops following its inputs.
//
// Two copies of the same formula on each side are required: a single
// formula, a constant, a formula again is as often a layout that alternates
// inputs and results as it is an accident. A running formula (one that reads
// the cell before it along the block) restarting at a typed number is a new
// series by design, not a pasted result.
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "audit/deep_checks.h"
#include "util/float_text.h"

namespace cellvet::audit {
namespace {

constexpr int64_t kCopiesEachSide = 2;

struct Side {
    int64_t drow = 0, dcol = 0;
    const char* words;
    std::string_view previous;  // the pattern key of the cell before, along the side
};
constexpr std::array<Side, 2> kSides = {
    {{1, 0, "above and below", "R[-1]C[0]"}, {0, 1, "left and right", "R[0]C[-1]"}}};

// Position of a formula on the far side whose pattern both sides share, or nullopt.
std::optional<uint32_t> filled_across(const AuditRun& run, uint32_t sheet, CellAddr at, const Side& side) {
    std::optional<uint32_t> pattern, nearest;
    for (int64_t sign : {-1, 1}) {
        for (int64_t k = 1; k <= kCopiesEachSide; ++k) {
            auto p = formula_at(run, sheet, at.row + sign * k * side.drow, at.col + sign * k * side.dcol);
            if (!p) return std::nullopt;
            const uint32_t key = run.table.entries()[*p].pattern;
            if (pattern && *pattern != key) return std::nullopt;
            pattern = key;
            if (k == 1) nearest = *p;
        }
    }
    return nearest;
}

}  // namespace

void check_constants_in_formulas(AuditRun& run) {
    const auto& sheets = run.workbook.sheets;
    for (uint32_t s = 0; s < sheets.size(); ++s) {
        for (const auto& [addr, cell] : sheets[s].cells) {
            if (cell.formula || cell.value.kind != CellValue::Kind::Number) continue;
            for (const Side& side : kSides) {
                auto copy = filled_across(run, s, addr, side);
                if (!copy) continue;
                const FormulaEntry& e = run.table.entries()[*copy];
                if (run.table.pattern_text(e.pattern).find(side.previous) != std::string::npos) continue;
                Finding f = run.at(Severity::Warning, "hardcoded_in_formulas", e,
                                   fmt::format("the number {} is typed into a block of copied formulas; the "
                                               "formula {}, copied here, would be {}",
                                               number_text(cell.value.number), side.words,
                                               formula_copied_to(run, *copy, addr)),
                                   fmt::format("pattern {} {}", run.table.pattern_text(e.pattern), side.words));
                f.cell = a1_text(addr);
                run.findings.push_back(std::move(f));
                break;
            }
        }
    }
}

}  // namespace cellvet::audit
