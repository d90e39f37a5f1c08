// Finds a defined name by its text, ignoring ASCII letter case, in O(log n):
// a workbook may define hundreds of thousands of names, and every formula
// that uses one looks it up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/model.h"

namespace cellvet {

class NameLookup {
public:
    explicit NameLookup(const std::vector<DefinedName>& names);
    // The index of the first name (in model order) equal to `name` ignoring
    // ASCII letter case.
    std::optional<size_t> find(std::string_view name) const;

private:
    // (upper-cased name, index), sorted; the first of equal names comes first.
    // Sorted rather than hashed, so that no choice of names can make a
    // look-up slow.
    std::vector<std::pair<std::string, size_t>> sorted_;
};

}  // namespace cellvet
