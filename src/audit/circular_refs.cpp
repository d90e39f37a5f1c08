// Formulas that depend on themselves, found by a depth-first search with an
// explicit stack, so chains of any length cannot exhaust the call stack.
#include <algorithm>
#include <set>

#include "audit/audit_run.h"
#include "audit/pending_cells.h"
#include "audit/reference_walk.h"

namespace cellvet::audit {
namespace {

constexpr size_t kMaxCycles = 20;

struct PathEntry {
    uint32_t node;
    std::vector<uint32_t> edges;  // formula-table positions, ascending
    size_t next = 0;
};

class CycleSearch {
public:
    explicit CycleSearch(AuditRun& run) : run_(run), state_(run.table.entries().size(), kAbsent), pending_(run.index) {
        // Formula cells whose formula did not parse have no node: never pending.
        const auto& sheets = run.workbook.sheets;
        for (uint32_t sheet = 0; sheet < sheets.size(); ++sheet)
            for (const auto& [col, row] : run.index.formula_cells(sheet))
                if (!run.table.position(sheet_cell_key(sheet, row, col))) pending_.finish(sheet, row, col);
    }

    // Returns the recorded cycles as formula-table positions in path order.
    std::vector<std::vector<uint32_t>> run() {
        // Table positions are in ascending key order, so roots go by (sheet, row, column).
        for (uint32_t root = 0; root < state_.size() && cycles_.size() < kMaxCycles; ++root) {
            if (state_[root] == kAbsent) search(root);
            if (run_.budget.exhausted()) {
                run_.unfinished.push_back("circular references");
                break;
            }
        }
        return std::move(cycles_);
    }

private:
    static constexpr int64_t kAbsent = -1;
    static constexpr int64_t kDone = -2;  // other values: position on the path

    std::vector<uint32_t> edges_of(uint32_t node) {
        const FormulaEntry& entry = run_.table.entries()[node];
        std::vector<uint32_t> edges;
        // Precedents whose formula did not parse have no edges and can never
        // close a cycle, so they are left out.
        const RefItem* refs = run_.table.refs().data();
        for (uint64_t key : precedent_set(run_.index, refs + entry.refs_begin, refs + entry.refs_end, entry.sheet,
                                          entry.addr, &run_.budget, &pending_))
            if (auto pos = run_.table.position(key)) edges.push_back(*pos);
        return edges;
    }

    void push(uint32_t node) {
        state_[node] = int64_t(path_.size());
        path_.push_back(PathEntry{node, edges_of(node), 0});
    }

    void search(uint32_t root) {
        push(root);
        while (!path_.empty()) {
            if (!run_.budget.spend(1)) return;
            PathEntry& top = path_.back();
            if (top.next == top.edges.size()) {
                state_[top.node] = kDone;
                const FormulaEntry& done = run_.table.entries()[top.node];
                pending_.finish(done.sheet, done.addr.row, done.addr.col);
                path_.pop_back();
                continue;
            }
            uint32_t target = top.edges[top.next++];
            int64_t state = state_[target];
            if (state == kAbsent) {
                push(target);
            } else if (state >= 0) {
                record(size_t(state));
                // Nothing found after the last recorded cycle can change the report.
                if (cycles_.size() == kMaxCycles) return;
            }
        }
    }

    void record(size_t from) {
        std::vector<uint32_t> members;
        for (size_t i = from; i < path_.size(); ++i) members.push_back(path_[i].node);
        std::vector<uint32_t> member_set = members;
        std::sort(member_set.begin(), member_set.end());
        if (!seen_.insert(std::move(member_set)).second) return;
        cycles_.push_back(std::move(members));
    }

    AuditRun& run_;
    std::vector<int64_t> state_;
    PendingCells pending_;
    std::vector<PathEntry> path_;
    std::set<std::vector<uint32_t>> seen_;
    std::vector<std::vector<uint32_t>> cycles_;
};

}  // namespace

void find_circular_references(AuditRun& run) {
    const auto& entries = run.table.entries();
    for (const auto& cycle : CycleSearch(run).run()) {
        std::string text;
        for (uint32_t node : cycle) {
            const FormulaEntry& member = entries[node];
            if (!text.empty()) text += " -> ";
            text += run.sheet_name(member.sheet) + "!" + a1_text(member.addr);
            run.cycle_members.insert(member.key());
        }
        run.add_at(Severity::Error, "circular_ref", entries[cycle.front()], "circular reference: " + text);
    }
}

}  // namespace cellvet::audit
