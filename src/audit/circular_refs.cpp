// Formulas that depend on themselves, found by a depth-first search with an
// explicit stack, so chains of any length cannot exhaust the call stack.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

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
    std::vector<std::vector<uint32_t>> cycles = CycleSearch(run).run();
    // Cycles sharing a cell are one knot to untie: one finding lists them
    // together, located at the first cycle's first cell.
    std::vector<size_t> group(cycles.size());
    for (size_t i = 0; i < cycles.size(); ++i) group[i] = i;
    const auto root = [&](size_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    std::unordered_map<uint32_t, size_t> first_cycle;  // member -> a cycle holding it
    for (size_t i = 0; i < cycles.size(); ++i)
        for (uint32_t node : cycles[i])
            if (auto [it, fresh] = first_cycle.try_emplace(node, i); !fresh) group[root(i)] = root(it->second);
    std::vector<bool> reported(cycles.size(), false);  // by root
    for (size_t i = 0; i < cycles.size(); ++i) {
        if (reported[root(i)]) continue;
        reported[root(i)] = true;
        std::vector<size_t> members;
        for (size_t j = i; j < cycles.size(); ++j)
            if (root(j) == root(i)) members.push_back(j);
        std::string text;
        if (members.size() == 1) {
            for (uint32_t node : cycles[i]) {
                if (!text.empty()) text += " -> ";
                text += run.sheet_name(entries[node].sheet) + "!" + a1_text(entries[node].addr);
            }
            text = "circular reference: " + text;
        } else {
            std::set<uint32_t> cells;
            for (size_t j : members) cells.insert(cycles[j].begin(), cycles[j].end());
            for (uint32_t node : cells) {
                if (!text.empty()) text += ", ";
                text += run.sheet_name(entries[node].sheet) + "!" + a1_text(entries[node].addr);
            }
            text = "circular references: " + std::to_string(members.size()) + " cycles through " +
                   std::to_string(cells.size()) + " cells: " + text;
        }
        for (size_t j : members)
            for (uint32_t node : cycles[j]) run.cycle_members.insert(entries[node].key());
        run.add_at(Severity::Error, "circular_ref", entries[cycles[i].front()], std::move(text));
    }
}

}  // namespace cellvet::audit
