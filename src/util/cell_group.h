// A run of cells that one grouped report item stands for. Reports carry it
// only when grouping was asked for, so ungrouped output never shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cellvet {

class JsonWriter;

struct CellGroup {
    std::string range;  // A1 range text without sheet, e.g. "C2:C500"
    uint64_t count = 0;  // cells in the run
};

// Writes the members "range" and "count" when `group` is set.
void write_cell_group(JsonWriter& out, const std::optional<CellGroup>& group);

}  // namespace cellvet
