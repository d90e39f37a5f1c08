/*
 * Upper-cases every defined name once into a sorted table, then finds each query by binary search
 * on its upper-cased text.
 */
#include "recalc/name_lookup.h"

#include <algorithm>

#include "util/text.h"

namespace cellvet {

NameLookup::NameLookup(const std::vector<DefinedName>& names) {
    sorted_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) sorted_.emplace_back(ascii_upper(names[i].name), i);
    // Ties sort by index, so lower_bound finds the first equal name.
    std::sort(sorted_.begin(), sorted_.end());
}

std::optional<size_t> NameLookup::find(std::string_view name) const {
    std::string key = ascii_upper(name);
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (it == sorted_.end() || it->first != key) return std::nullopt;
    return it->second;
}

}  // namespace cellvet
