// The cells of findings that say the same thing, split into the areas one
// report item can name: full rectangles, and rectangles of one size repeated
// down the same columns or across the same rows (one block of a repeated
// layout each) named together, or any rectangles named together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/model.h"

namespace cellvet {

// At most this many areas to one item, so that no single item outgrows a
// token budget; a longer repetition continues in the next item.
inline constexpr size_t kMaxAreasPerItem = 64;

// One item's cells: its areas (in row-major order of their first cells) and
// which of the input cells they hold.
struct AreaGroup {
    std::vector<CellRange> areas;
    std::vector<size_t> members;  // indices into the input cells
};

// Which rectangles one group may name together.
enum class AreaJoinKind : uint8_t {
    // Rectangles of one height and width stacked in the same columns or, for
    // the rest, side by side in the same rows: each the same place in one
    // block of a repeated layout.
    RepeatedBlocks,
    // Any, in row-major order: for cells that say the very same thing
    // wherever they are.
    AnyPlace,
};

// Groups of two or more of `cells` (all different): maximal full rectangles,
// found by merging column runs of equal row span across adjacent columns,
// then joined as `join` says, at most `max_areas` to a group. Cells in no
// group are left out. O(n log n), the same for any input order of the same
// cells, groups in the order of their first cells.
std::vector<AreaGroup> group_areas(std::span<const CellAddr> cells, AreaJoinKind join,
                                   size_t max_areas = kMaxAreasPerItem);

// "C2:C500" for an area, "B3" for an area of one cell.
std::string area_text(const CellRange& area);

}  // namespace cellvet
