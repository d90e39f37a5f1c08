/*
 * Fills in each finding's context from the workbook: the formula of the cell it names, that cell's
 * labels and, for a finding about another cell, that cell's shortened value and labels. Sheets are
 * hashed by name and labels indexed once, before the findings are walked. A finding without a
 * sheet, without a cell, or with a cell that does not parse keeps its context untouched.
 */
#include "report/finding_context.h"

#include <unordered_map>

#include <fmt/format.h>

#include "report/cell_labels.h"

namespace cellvet {
namespace {

// A value is shown to recognise the cell, not to read a long text through.
constexpr size_t kMaxValueChars = 200;

}  // namespace

void add_finding_context(std::vector<Finding>& findings, const Workbook& workbook) {
    std::unordered_map<std::string_view, const Sheet*> sheets;
    // try_emplace keeps the first sheet of a repeated name, so findings naming that name resolve
    // to it.
    for (const Sheet& sheet : workbook.sheets) sheets.try_emplace(sheet.name, &sheet);
    const LabelIndex labels(workbook);
    // Gives null for an unknown sheet, so a finding whose sheet was not found simply gets no
    // formula or value.
    auto cell_at = [&](const std::string& sheet, CellAddr addr) -> const Cell* {
        auto found = sheets.find(sheet);
        return found == sheets.end() ? nullptr : found->second->cells.find(addr);
    };
    for (Finding& finding : findings) {
        if (!finding.sheet || !finding.cell) continue;
        std::optional<CellAddr> addr = parse_cell_ref(*finding.cell);
        if (!addr) continue;
        FindingContext context;
        if (const Cell* cell = cell_at(*finding.sheet, *addr); cell && cell->formula)
            context.formula = fmt::format("={}", cell->formula.view());
        context.labels = labels.labels(*finding.sheet, *addr);
        if (finding.referenced) {
            const auto& [sheet, a1] = *finding.referenced;
            // The referenced cell is set only when its address parses; its value stays empty when
            // the cell is absent or holds nothing.
            if (std::optional<CellAddr> other = parse_cell_ref(a1)) {
                ReferencedCell referenced{.sheet = sheet, .cell = a1, .value = std::nullopt, .labels = {}};
                const Cell* cell = cell_at(sheet, *other);
                if (cell && !cell->value.is_empty()) referenced.value = shortened_text(display_text(cell->value), kMaxValueChars);
                referenced.labels = labels.labels(sheet, *other);
                context.referenced = std::move(referenced);
            }
        }
        // Replaces any earlier context whole, so a second call leaves the same result.
        finding.context = std::move(context);
    }
}

}  // namespace cellvet
