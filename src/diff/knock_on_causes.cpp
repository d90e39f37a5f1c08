/*
 * Finds, for each knock-on change of an aligned diff, the changed input and formula cells its new
 * value depends on. CauseTracer indexes the change sites by sheet, column and row. It reads each
 * knock-on cell's formula in the new workbook, expands its references and defined names into
 * areas, and looks up the changes inside them. Knock-on precedents are followed depth-first, with
 * results memoised in causes_ and state_. One step counter bounds the work for the whole diff.
 * sites must hold one entry per report change, at the same index.
 */
#include "diff/knock_on_causes.h"

#include <algorithm>

#include "bind/workbook_binding.h"
#include "formula/expr_walk.h"
#include "formula/parser.h"

namespace cellvet {
namespace {

// Steps (cells looked at, references followed) for all knock-on values of one diff.
constexpr uint64_t kTraceSteps = 50'000'000;
// Defined names referring to names are followed this deep.
constexpr int kMaxNameDepth = 8;
// Marks a sheet name the new workbook does not have; references to it are dropped.
constexpr uint32_t kNone = UINT32_MAX;

struct Area {
    uint32_t sheet;
    CellRange range;
};

// A changed cell of the new workbook, sorted by sheet, column, row.
struct Site {
    uint32_t sheet;
    uint32_t col;
    uint32_t row;
    uint32_t change;
    // Ordering by sheet, then column, then row puts each column's changes in one run, which
    // changed_in scans with lower_bound.
    auto operator<=>(const Site&) const = default;
};

class CauseTracer {
public:
    // causes_ and state_ get one slot per site, indexed like report.cell_changes.
    CauseTracer(const Workbook& b, const std::vector<ChangeSite>& sites, DiffReport& report)
        : b_(b), binding_(b), report_(report), causes_(sites.size()), state_(sites.size(), 0) {
        for (uint32_t i = 0; i < sites.size(); ++i)
            sorted_.push_back({sites[i].sheet_b, sites[i].cell.col, sites[i].cell.row, i});
        std::sort(sorted_.begin(), sorted_.end());
        sites_ = &sites;
    }

    void run() {
        std::vector<CellChange>& changes = report_.cell_changes;
        for (uint32_t i = 0; i < changes.size(); ++i) {
            if (!is_knock_on(i)) continue;
            trace(i);
            AlignedChange& change = *changes[i].aligned;
            // cause_count is the size of the merged set, capped at kMaxCauseCount by merge, so 32
            // means at least 32.
            change.cause_count = causes_[i].size();
            const ChangeSite& own = (*sites_)[i];
            // Up to kNamedCauses causes are named, lowest change index first. A cause on another
            // sheet is prefixed with its sheet name, as Data!B3.
            for (size_t k = 0; k < causes_[i].size() && k < kNamedCauses; ++k) {
                const ChangeSite& cause = (*sites_)[causes_[i][k]];
                std::string text = a1_text(cause.cell);
                if (cause.sheet_b != own.sheet_b) text = b_.sheets[cause.sheet_b].name + "!" + text;
                change.causes.push_back(std::move(text));
            }
        }
    }

private:
    bool is_knock_on(uint32_t i) const { return report_.cell_changes[i].is_knock_on(); }

    // Depth-first through knock-on precedents with an explicit stack; a
    // value's causes are the union of its precedents' (cycles add nothing).
    void trace(uint32_t start) {
        struct Frame {
            uint32_t change;
            std::vector<uint32_t> precedents;
            size_t next = 0;
        };
        // A change already traced as the precedent of an earlier knock-on keeps its result.
        if (state_[start] != 0) return;
        std::vector<Frame> stack;
        stack.push_back({start, precedents_of(start)});
        state_[start] = 1;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // Once the step budget is spent, every open frame finishes with what it has gathered
            // and still passes that to its parent.
            if (frame.next == frame.precedents.size() || steps_ > kTraceSteps) {
                state_[frame.change] = 2;
                const uint32_t done = frame.change;
                stack.pop_back();
                if (!stack.empty()) merge(causes_[stack.back().change], causes_[done]);
                continue;
            }
            const uint32_t p = frame.precedents[frame.next++];
            // An input or formula change is itself a root cause; its own precedents are not
            // followed.
            if (!is_knock_on(p)) {
                merge(causes_[frame.change], {p});
                continue;
            }
            // A finished knock-on contributes its causes. One still on the stack is part of a
            // cycle and is skipped, as is a finished one after merging.
            if (state_[p] == 2) merge(causes_[frame.change], causes_[p]);
            if (state_[p] != 0) continue;
            state_[p] = 1;
            std::vector<uint32_t> next = precedents_of(p);
            stack.push_back({p, std::move(next)});
        }
    }

    static void merge(std::vector<uint32_t>& into, const std::vector<uint32_t>& from) {
        // Both lists are sorted ascending, as set_union requires, and a list already at the cap is
        // left alone. For example, 30 causes joined with 5 new ones give 35, cut to the 32 lowest
        // indexes.
        if (from.empty() || into.size() >= kMaxCauseCount) return;
        std::vector<uint32_t> out;
        std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(out));
        if (out.size() > kMaxCauseCount) out.resize(kMaxCauseCount);
        into = std::move(out);
    }

    // The changed cells the formula of change `i` reads, in change order.
    std::vector<uint32_t> precedents_of(uint32_t i) {
        const ChangeSite& site = (*sites_)[i];
        // The formula is read from the new workbook at the change's new address; a constant has no
        // precedents.
        const Cell* cell = b_.sheets[site.sheet_b].cells.find(site.cell);
        std::vector<uint32_t> out;
        if (!cell || !cell->formula) return out;
        std::vector<Area> areas;
        collect_areas(*cell->formula, site.sheet_b, areas);
        for (const Area& area : areas) changed_in(area, i, out);
        // Overlapping areas can yield a change twice, hence the sort and unique.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    uint32_t sheet_named(const std::optional<std::string_view>& name, uint32_t own) const {
        // An unqualified reference means the formula's own sheet.
        if (!name) return own;
        return binding_.find_sheet(*name).value_or(kNone);
    }

    void collect_areas(std::string_view formula, uint32_t own, std::vector<Area>& out) {
        Result<ParsedFormula> tree = parse_formula(formula);
        // A formula that does not parse contributes no areas.
        if (tree) collect_areas(tree->tree(), own, 0, out);
    }

    void collect_areas(const Expr& tree, uint32_t own, int depth, std::vector<Area>& out) {
        std::vector<Expr> stack{tree};
        while (!stack.empty()) {
            // Names that fan out to other names could otherwise ask for
            // exponential work.
            if (++steps_ > kTraceSteps) return;
            const Expr e = stack.back();
            stack.pop_back();
            if (const auto c = e.get<Expr::CellRef>()) {
                const uint32_t sheet = sheet_named(c->sheet, own);
                if (sheet != kNone) out.push_back({sheet, {c->row, c->col, c->row, c->col}});
            } else if (const auto r = e.get<Expr::Range>()) {
                const uint32_t sheet = sheet_named(r->sheet, own);
                if (sheet == kNone) continue;
                CellRange range{r->row1, r->col1, r->row2, r->col2};
                // A whole-column range such as C:D spans rows 1 to kMaxRow, and a whole-row range
                // spans columns 1 to kMaxCol.
                if (r->span == Expr::Span::Columns) range.first_row = 1, range.last_row = kMaxRow;
                if (r->span == Expr::Span::Rows) range.first_col = 1, range.last_col = kMaxCol;
                out.push_back({sheet, range});
            } else if (const auto n = e.get<Expr::Name>()) {
                // Names are expanded at most kMaxNameDepth levels deep, resolved in the context of
                // the formula's own sheet.
                if (depth >= kMaxNameDepth) continue;
                if (const auto name = binding_.find_name(n->name, own, n->sheet))
                    if (const auto name_tree = binding_.name_tree(*name)) collect_areas(*name_tree, own, depth + 1, out);
            }
            // Children are pushed for every node, so references nested inside function arguments
            // are found too.
            for_each_child(e, [&](const Expr& child) { stack.push_back(child); });
        }
    }

    // Appends the changes sitting inside `area`, except `self`.
    void changed_in(const Area& area, uint32_t self, std::vector<uint32_t>& out) {
        const CellRange& r = area.range;
        // The scan starts at the first site at or after the area's top-left corner in column-major
        // order.
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Site{area.sheet, r.first_col, r.first_row, 0});
        while (it != sorted_.end() && it->sheet == area.sheet && it->col <= r.last_col && steps_ <= kTraceSteps) {
            ++steps_;
            // For B2:C3 with sites B1, B5, C1 and C2, the scan starts at B5. That site lies below
            // the area, so the scan jumps to the first site at or after C2, skipping C1, takes C2,
            // and stops past column C.
            if (it->row > r.last_row) {
                it = std::lower_bound(it, sorted_.end(), Site{area.sheet, it->col + 1, r.first_row, 0});
                continue;
            }
            // Stepping past one column's last row can land above the area in the next column; this
            // jumps to first_row in that column.
            if (it->row < r.first_row) {
                it = std::lower_bound(it, sorted_.end(), Site{area.sheet, it->col, r.first_row, 0});
                continue;
            }
            // A formula that reads its own cell is not its own precedent.
            if (it->change != self) out.push_back(it->change);
            ++it;
        }
    }

    const Workbook& b_;
    // Built from the new workbook; it resolves sheet names, defined names and their parsed trees.
    const WorkbookBinding binding_;
    DiffReport& report_;
    const std::vector<ChangeSite>* sites_ = nullptr;
    std::vector<Site> sorted_;
    std::vector<std::vector<uint32_t>> causes_;
    std::vector<uint8_t> state_;  // 0 not seen, 1 on the stack, 2 done
    // Counts expressions visited and sites scanned across every trace of this diff. Beyond
    // kTraceSteps, collection and scanning stop, and traces finish with partial causes.
    uint64_t steps_ = 0;
};

}  // namespace

void trace_knock_on_causes(const Workbook& b, const std::vector<ChangeSite>& sites, DiffReport& report) {
    // run reads report.cell_changes and writes only the aligned records of knock-on changes.
    CauseTracer(b, sites, report).run();
}

}  // namespace cellvet
