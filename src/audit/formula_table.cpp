// Parsing every formula once and digesting it for the later passes. The
// stored cells are cut into chunks in sheet and cell order; each chunk is
// parsed and checked on its own, on whichever thread is free, and the chunks
// are merged into the run strictly in order, so the table, the findings and
// the counters come out exactly as one pass over all cells would leave them.
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audit/audit_run.h"
#include "audit/deep_checks.h"
#include "audit/formula_checks.h"
#include "audit/reference_walk.h"
#include "formula/parser.h"
#include "formula/pattern_key.h"
#include "util/parallel.h"
#include "util/saturating.h"

namespace cellvet::audit {
namespace {

// The digest of one chunk. Its entries' trees, references and pattern ids
// are local to the chunk until it is merged.
struct FormulaChunk {
    ExprArena trees;
    std::vector<FormulaEntry> entries;
    std::vector<RefItem> refs;
    // Pattern keys in order of first appearance; a deque, so that the views
    // the index holds stay valid as it grows.
    std::deque<std::string> patterns;
    std::unordered_map<std::string_view, uint32_t> pattern_ids;
    std::vector<FormulaShape> shapes;  // with the deep pack only
    std::vector<Finding> unparsable;
    FormulaCheckResults checks;

    uint32_t intern_pattern(std::string key) {
        if (auto it = pattern_ids.find(key); it != pattern_ids.end()) return it->second;
        const uint32_t id = uint32_t(patterns.size());
        patterns.push_back(std::move(key));
        pattern_ids.emplace(patterns.back(), id);
        return id;
    }
};

// Stored cells [begin, end) of the workbook, counted across its sheets in
// order, with `sheet_starts` the count before each sheet.
void build_chunk(const AuditRun& run, const std::vector<size_t>& sheet_starts, size_t begin, size_t end,
                 FormulaChunk& chunk) {
    const auto& sheets = run.workbook.sheets;
    FormulaChecks checks(run, chunk.checks);
    FormulaShaper shaper(run.index);
    const auto first = std::upper_bound(sheet_starts.begin(), sheet_starts.end(), begin) - 1;
    for (uint32_t s = uint32_t(first - sheet_starts.begin()); s < sheets.size() && sheet_starts[s] < end; ++s) {
        const CellMap& cells = sheets[s].cells;
        const size_t from = begin > sheet_starts[s] ? begin - sheet_starts[s] : 0;
        const size_t to = std::min(cells.size(), end - sheet_starts[s]);
        for (auto at = cells.begin() + ptrdiff_t(from); at != cells.begin() + ptrdiff_t(to); ++at) {
            const auto& [addr, cell] = *at;
            if (!cell.formula) continue;
            Result<ExprId> root = parse_formula(chunk.trees, *cell.formula);
            if (!root) {
                Finding f;
                f.category = "unparsable_formula";
                f.message = "formula could not be parsed: " + root.error();
                f.sheet = sheets[s].name;
                f.cell = a1_text(addr);
                f.detail = "formula: =" + cell.formula.str();
                f.severity = Severity::Error;
                chunk.unparsable.push_back(std::move(f));
                continue;
            }
            FormulaEntry entry{s, addr, &cell, *root};
            const Expr tree(chunk.trees, *root);
            checks.check(entry, tree);
            entry.refs_begin = uint32_t(chunk.refs.size());
            collect_ref_items(run.index, tree, s, chunk.refs, addr, cell.formula_kind != FormulaKind::Array);
            entry.refs_end = uint32_t(chunk.refs.size());
            entry.pattern = chunk.intern_pattern(pattern_key(tree, addr.row, addr.col));
            entry.total_row = is_total_of_line(tree, RunAxis::Column, addr.col);
            entry.total_col = is_total_of_line(tree, RunAxis::Row, addr.row);
            entry.reads_cells = reads_any_cell(tree);
            if (run.deep) chunk.shapes.push_back(shaper.shape(tree, s, addr));
            chunk.entries.push_back(entry);
        }
    }
}

// Appends a chunk to the run as if its formulas had been digested right
// there, rebasing its local ids; patterns new to the run get the next ids in
// their order of first appearance, as they would have.
void merge_chunk(AuditRun& run, FormulaChunk& chunk) {
    for (Finding& f : chunk.unparsable) run.findings.push_back(std::move(f));
    const ExprId first_node = append_trees(run.table.trees(), std::move(chunk.trees));
    std::vector<RefItem>& refs = run.table.refs();
    const uint32_t first_ref = uint32_t(refs.size());
    refs.insert(refs.end(), chunk.refs.begin(), chunk.refs.end());
    std::vector<uint32_t> pattern_ids;
    pattern_ids.reserve(chunk.patterns.size());
    for (std::string& key : chunk.patterns) pattern_ids.push_back(run.table.intern_pattern(std::move(key)));
    for (FormulaEntry entry : chunk.entries) {
        entry.tree += first_node;
        entry.refs_begin += first_ref;
        entry.refs_end += first_ref;
        entry.pattern = pattern_ids[entry.pattern];
        run.table.add(entry);
    }
    run.shapes.insert(run.shapes.end(), chunk.shapes.begin(), chunk.shapes.end());
    FormulaCheckResults& checked = chunk.checks;
    for (Finding& f : checked.findings) run.formula_findings.push_back(std::move(f));
    run.used_names.merge(checked.used_names);
    run.counts.volatile_formulas += checked.volatile_formulas;
    run.counts.external_references = saturating_add(run.counts.external_references, checked.external_references);
}

}  // namespace

void build_formula_table(AuditRun& run, const AuditParallelism& parallelism) {
    const auto& sheets = run.workbook.sheets;
    std::vector<size_t> sheet_starts;
    sheet_starts.reserve(sheets.size());
    size_t cells = 0;
    // A tree has about as many nodes as its formula has tokens, so the text
    // bounds what the table's arena must hold. Reserving it up front spares
    // copying the arena each time it doubles; what goes unused is never
    // touched, so it costs address space, not memory.
    size_t formula_bytes = 0;
    for (const Sheet& sheet : sheets) {
        sheet_starts.push_back(cells);
        cells += sheet.cells.size();
        for (const auto& [addr, cell] : sheet.cells)
            if (cell.formula) formula_bytes += cell.formula.view().size();
    }
    constexpr size_t kMaxReservedNodes = size_t(1) << 26;
    run.table.reserve(run.counts.formulas, std::min(formula_bytes + run.counts.formulas, kMaxReservedNodes));
    const size_t chunk_cells = std::max<size_t>(parallelism.chunk_cells, 1);
    const size_t chunks = (cells + chunk_cells - 1) / chunk_cells;
    // Chunks waiting for their turn to merge are freed as soon as merged;
    // the window keeps their number small whatever the workbook's size.
    std::vector<std::unique_ptr<FormulaChunk>> pending(chunks);
    for_each_index_in_order(
        chunks, parallelism.threads, 2 * size_t(std::max(parallelism.threads, 1u)),
        [&](size_t i) {
            auto chunk = std::make_unique<FormulaChunk>();
            build_chunk(run, sheet_starts, i * chunk_cells, std::min(cells, (i + 1) * chunk_cells), *chunk);
            pending[i] = std::move(chunk);
        },
        [&](size_t i) {
            merge_chunk(run, *pending[i]);
            pending[i].reset();
        });
}

}  // namespace cellvet::audit
