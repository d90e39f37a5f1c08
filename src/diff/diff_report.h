// What changed between two workbooks: the record that both front ends render.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/cell_group.h"

namespace cellvet {

// What an aligned diff adds to a cell change.
struct AlignedChange {
    std::string change_class;             // "input", "formula" or "knock_on"
    std::optional<std::string> old_cell;  // the old address, when it differs
    // knock_on: the first few changed input and formula cells the value
    // depends on (A1 text, sheet-qualified on other sheets), and how many
    // there are (counted up to kMaxCauseCount).
    std::vector<std::string> causes;
    uint64_t cause_count = 0;
};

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
    // Set only by an aligned diff, which then gives `cell` as the new
    // address. One pointer, so that plain diffs of many cells stay small;
    // copies of a change share it, and only the diff writes it.
    std::shared_ptr<AlignedChange> aligned = nullptr;

    bool is_knock_on() const { return aligned && aligned->change_class == "knock_on"; }
};

// Rows or columns inserted, deleted or moved in one sheet, found by an
// aligned diff. `range` is "10:12" or "C:D": old numbers for deleted and
// moved lines, new numbers for inserted ones; `to` is where moved lines went.
// `cells` counts the cells holding something in those lines; the cells of
// deleted lines are not listed as changes one by one.
struct StructureEdit {
    std::string sheet;  // A's spelling
    std::string kind;   // rows_ or columns_ followed by inserted, deleted or moved
    std::string range;
    uint64_t count = 0;
    uint64_t cells = 0;
    std::optional<std::string> to;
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
    // Aligned diffs only: structure edits, cells that only moved with them,
    // and the changes of each class.
    uint64_t structure_edits = 0;
    uint64_t cells_moved = 0;
    uint64_t input_changes = 0;
    uint64_t formula_changes = 0;
    uint64_t knock_on_changes = 0;
};

struct DiffReport {
    std::string file_a;
    std::string file_b;
    std::vector<std::string> sheets_added;
    std::vector<std::string> sheets_removed;
    // Aligned diffs report structure edits first and classify every change.
    bool aligned = false;
    std::vector<StructureEdit> structure_edits;
    std::vector<CellChange> cell_changes;
    std::vector<NameChange> name_changes;
    std::vector<std::string> external_link_changes;
    DiffSummary summary;
};

// The most causes a knock-on value counts.
inline constexpr uint64_t kMaxCauseCount = 32;
// The most causes a knock-on value names.
inline constexpr size_t kNamedCauses = 3;

}  // namespace cellvet
