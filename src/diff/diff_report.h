// What changed between two workbooks: the record that both front ends render.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/cell_group.h"

namespace cellvet {

// One cell whose value or formula differs. `old`/`new_value` are display texts
// of the cached values; formulas are the model's texts without a leading '='.
struct CellChange {
    std::string sheet;  // A's spelling of the sheet name
    std::string cell;   // A1 text
    std::string kind;   // "added", "removed", "value", "formula" or "value+formula"
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::optional<std::string> old_formula;
    std::optional<std::string> new_formula;
    // Set only by report grouping: the run of cells this change stands for.
    std::optional<CellGroup> group = std::nullopt;
};

struct NameChange {
    std::string name;
    std::string kind;  // "added", "removed" or "changed"
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
};

struct DiffSummary {
    uint64_t sheets_added = 0;
    uint64_t sheets_removed = 0;
    uint64_t cells_added = 0;
    uint64_t cells_removed = 0;
    uint64_t cells_value_changed = 0;
    uint64_t cells_formula_changed = 0;
    uint64_t names_changed = 0;
    uint64_t total_changes = 0;
};

struct DiffReport {
    std::string file_a;
    std::string file_b;
    std::vector<std::string> sheets_added;
    std::vector<std::string> sheets_removed;
    std::vector<CellChange> cell_changes;
    std::vector<NameChange> name_changes;
    std::vector<std::string> external_link_changes;
    DiffSummary summary;
};

}  // namespace cellvet
