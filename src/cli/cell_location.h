// The cell part of a location in the human summaries.
#pragma once

#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/terminal_safe.h"
#include "util/cell_group.h"

namespace cellvet {

// "B7" for one cell; "C2:C500 (499 cells)" for a grouped run.
inline std::string cell_or_group(const std::string& cell, const std::optional<CellGroup>& group) {
    if (!group) return terminal_safe(cell);
    return fmt::format("{} ({} cells)", terminal_safe(group->range), group->count);
}

}  // namespace cellvet
