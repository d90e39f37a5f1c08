// Stable identities of findings, so a finding can be recognised in a later
// run (baselines, code-scanning dashboards) even when others come and go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"

namespace cellvet {

// 64-bit FNV-1a: fixed by its definition, so it is the same on every machine
// and in every release.
uint64_t stable_hash(std::string_view text);

// 16 hex digits identifying a finding by its category, sheet, cell and the
// relative pattern of the cell's formula in `workbook` (none for a value cell
// or a finding without a cell): a rewritten formula is a new finding.
std::string finding_fingerprint(std::string_view category, const std::optional<std::string>& sheet,
                                const std::optional<std::string>& cell, const Workbook& workbook);

}  // namespace cellvet
