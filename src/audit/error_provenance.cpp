// Cached errors that a formula only passes on from a cell it reads. The cell
// where the error starts keeps its error finding; each cell downstream says
// where its error comes from and how many cells away, as an info, so one
// root cause is one error to fix, not a thousand.
#include <fmt/format.h>

#include "audit/audit_run.h"
#include "audit/reference_walk.h"

namespace cellvet::audit {
namespace {

constexpr uint32_t kUnknown = UINT32_MAX;

class ErrorOrigins {
public:
    explicit ErrorOrigins(AuditRun& run)
        : run_(run), origin_(run.table.entries().size(), kUnknown), steps_(run.table.entries().size(), 0) {}

    // The cell its cached error comes from and how many references away;
    // itself and 0 when it reads no cell holding the same error.
    std::pair<uint32_t, uint32_t> origin(uint32_t start) {
        // Walks to the first cell already known, then settles the path back.
        path_.clear();
        uint32_t at = start;
        while (origin_[at] == kUnknown) {
            origin_[at] = kOnPath;
            path_.push_back(at);
            std::optional<uint32_t> next = source(at);
            if (!next) {
                origin_[at] = at;
                steps_[at] = 0;
                path_.pop_back();
                break;
            }
            at = *next;
        }
        for (size_t i = path_.size(); i-- > 0;) {
            const uint32_t next = i + 1 < path_.size() ? path_[i + 1] : at;
            origin_[path_[i]] = origin_[next];
            steps_[path_[i]] = steps_[next] + 1;
        }
        return {origin_[start], steps_[start]};
    }

private:
    static constexpr uint32_t kOnPath = UINT32_MAX - 1;

    // The first precedent (in cell order) whose cached value is the same
    // error; never a cell on the path, so errors read in a ring end there.
    std::optional<uint32_t> source(uint32_t position) {
        const auto& entries = run_.table.entries();
        const FormulaEntry& e = entries[position];
        const std::string_view error = e.cell->value.text.view();
        const RefItem* refs = run_.table.refs().data();
        for (uint64_t key : precedent_set(run_.index, refs + e.refs_begin, refs + e.refs_end, e.sheet, e.addr,
                                          &run_.budget)) {
            auto p = run_.table.position(key);
            if (!p || *p == position) continue;
            const CellValue& value = entries[*p].cell->value;
            if (value.is_error() && value.text.view() == error && origin_[*p] != kOnPath) return *p;
        }
        return std::nullopt;
    }

    AuditRun& run_;
    std::vector<uint32_t> origin_;
    std::vector<uint32_t> steps_;
    std::vector<uint32_t> path_;
};

}  // namespace

void trace_inherited_errors(AuditRun& run) {
    ErrorOrigins origins(run);
    const auto& entries = run.table.entries();
    for (Finding& f : run.findings) {
        if (f.category != "cached_error" || !f.sheet || !f.cell) continue;
        if (run.budget.exhausted()) {
            run.unfinished.push_back("error provenance");
            return;
        }
        const auto sheet = run.binding.find_sheet(*f.sheet);
        const auto addr = parse_cell_ref(*f.cell);
        if (!sheet || !addr) continue;
        const auto position = run.table.position(sheet_cell_key(*sheet, addr->row, addr->col));
        if (!position) continue;
        const auto [origin, steps] = origins.origin(*position);
        if (origin == *position) continue;
        const FormulaEntry& from = entries[origin];
        f.severity = Severity::Info;
        f.message = fmt::format("inherits {} from {}!{} ({} {} away)", entries[*position].cell->value.text.view(),
                                run.sheet_name(from.sheet), a1_text(from.addr), steps, steps == 1 ? "step" : "steps");
    }
}

}  // namespace cellvet::audit
