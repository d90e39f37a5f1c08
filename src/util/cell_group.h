// A run of cells that one grouped report item stands for. Reports carry it
// only when grouping was asked for, so ungrouped output never shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"

namespace cellvet {

struct CellGroup {
    std::string range;  // A1 range text without sheet, e.g. "C2:C500"
    uint64_t count = 0;  // cells in the run
};

// Writes "range" and "count" into `object` when `group` is set.
inline void put_cell_group(OrderedJson& object, const std::optional<CellGroup>& group) {
    if (!group) return;
    object["range"] = group->range;
    object["count"] = group->count;
}

}  // namespace cellvet
