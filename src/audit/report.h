// The records of one audit: findings, per-sheet statistics, names, links and
// counts. A report owns all of its text and outlives the workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/cell_group.h"

namespace cellvet {

enum class Severity : uint8_t { Error, Warning, Info };

// "error", "warning" or "info".
const char* severity_text(Severity severity);

// Every category a finding may carry, sorted: a check with a new category
// adds it here, so that filters and tool schemas know it.
std::span<const std::string_view> audit_categories();

// The text labels a reader sees beside a cell: the nearest text to its left
// in its row and above it in its column.
struct CellLabels {
    std::optional<std::string> row_label;
    std::optional<std::string> column_label;
};

// Another cell a finding is about (the blank cell a formula reads, say), and
// what an agent needs to recognise it.
struct ReferencedCell {
    std::string sheet;
    std::string cell;                  // A1 text
    std::optional<std::string> value;  // display text; absent for a blank cell
    CellLabels labels;
};

// Where a finding sits, for an agent that cannot see the sheet; filled only
// when asked for (`--context`, and over MCP).
struct FindingContext {
    std::optional<std::string> formula;  // the cell's formula, "=" first
    CellLabels labels;
    std::optional<ReferencedCell> referenced;
};

struct Finding {
    std::string category;
    std::string message;
    std::optional<std::string> sheet;
    std::optional<std::string> cell;  // A1 text; only together with sheet
    std::optional<std::string> detail;
    Severity severity = Severity::Info;
    // Set only by report grouping: the run of cells this finding stands for,
    // starting at `cell`.
    std::optional<CellGroup> group = std::nullopt;
    // The other cell the finding is about, when there is one: sheet and A1.
    std::optional<std::pair<std::string, std::string>> referenced = std::nullopt;
    std::optional<FindingContext> context = std::nullopt;
    // Set only by an audit against an older version: the edit the finding
    // follows from ("formula rewritten", "rows 5:7 inserted"), when one is found.
    std::optional<std::string> edit = std::nullopt;
};

struct SheetInfo {
    std::string name;
    bool hidden = false;
    uint32_t max_row = 0;
    uint32_t max_col = 0;
    uint64_t cells = 0;
    uint64_t formulas = 0;
    uint64_t values = 0;
    uint64_t cached_errors = 0;
    uint64_t merges = 0;
    uint64_t data_validations = 0;
};

struct NameInfo {
    std::string name;
    std::optional<std::string> scope;
    std::string refers_to;
    bool used = false;
};

struct LinkInfo {
    std::string target;
    std::vector<std::string> sheets;
    uint64_t cached_cells = 0;
};

struct AuditSummary {
    uint64_t errors = 0;
    uint64_t warnings = 0;
    uint64_t infos = 0;
    uint64_t cells = 0;
    uint64_t formulas = 0;
    uint64_t cached_errors = 0;
    uint64_t volatile_formulas = 0;
    uint64_t external_references = 0;
    uint64_t recalc_checked = 0;
    uint64_t recalc_mismatch = 0;
    uint64_t recalc_unsupported = 0;
    uint64_t recalc_circular = 0;
    // Of recalc_checked, the cells with a cached value to compare with.
    uint64_t recalc_verified = 0;
};

// Counts one finding of `severity` in the summary's errors, warnings or infos.
void count_severity(AuditSummary& summary, Severity severity);

// How the findings of this version stand against an older one's: only here
// (introduced), in the same place in both but saying something new about a
// cell the edit touched (changed), the same (kept), only there (fixed), and
// there about a cached value this version no longer holds (unverifiable).
struct SinceSummary {
    std::string file;  // the older version's display name
    uint64_t introduced = 0;
    uint64_t changed = 0;
    uint64_t kept = 0;
    uint64_t fixed = 0;
    uint64_t unverifiable = 0;
};

struct AuditReport {
    std::string file;
    std::vector<SheetInfo> sheets;
    std::vector<NameInfo> defined_names;
    std::vector<LinkInfo> external_links;
    std::vector<Finding> findings;
    AuditSummary summary;
    bool full_calc_on_load = false;
    bool calc_mode_manual = false;
    std::vector<std::string> parse_warnings;
    // Set only by an audit against an older version, whose findings are then
    // the ones this version introduced.
    std::optional<SinceSummary> since = std::nullopt;
};

}  // namespace cellvet
