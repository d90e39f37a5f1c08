/*
 * Builds the closing notice of a budget-truncated summary from a Truncation's omitted counts, per
 * category and per report list.
 */
#include "cli/truncation_notice.h"

#include <fmt/format.h>

#include "cli/terminal_safe.h"

namespace cellvet {

std::string truncation_notice(const Truncation& truncation, const char* items) {
    std::string by_category;
    for (const auto& [category, count] : truncation.omitted_by_category) {
        if (!by_category.empty()) by_category += ", ";
        by_category += fmt::format("{}: {}", terminal_safe(category), count);
    }
    std::string lists;
    for (const auto& [name, count] : truncation.omitted_from_lists)
        lists += fmt::format("{} {} ", count, name);
    // substr drops the trailing space the loop leaves; for example, one entry ("groups", 2) gives
    // "; also cut from the report's lists: 2 groups".
    if (!lists.empty()) lists = "; also cut from the report's lists: " + lists.substr(0, lists.size() - 1);
    return fmt::format(
        "  ... {} more {} left out to fit the token budget ({}){}; to see them raise --budget-tokens, or narrow "
        "with --min-severity, --category or --group\n",
        truncation.omitted, items, by_category, lists);
}

}  // namespace cellvet
