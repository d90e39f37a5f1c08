/*
 * Applies the caller's severity and category filters, and parses the option texts that set them.
 */
#include "report/shape_options.h"

#include <algorithm>

namespace cellvet {

bool selects(const ShapeOptions& options, Severity severity, std::string_view category) {
    // The severity test comes first, so an item in a category named in `categories` is still
    // dropped when its severity fails the minimum.
    if (options.min_severity && severity > *options.min_severity) return false;
    auto named = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), category) != names.end();
    };
    // A non-empty `categories` list overrides the exclusions, so a category named in both lists is
    // kept.
    if (options.categories.empty()) return !named(options.excluded_categories);
    return named(options.categories);
}

std::optional<Severity> parse_severity(std::string_view text) {
    if (text == "error") return Severity::Error;
    if (text == "warning") return Severity::Warning;
    if (text == "info") return Severity::Info;
    return std::nullopt;
}

std::vector<std::string> split_categories(std::string_view text) {
    std::vector<std::string> names;
    // Empty pieces from doubled, leading or trailing commas are skipped, and empty text gives an
    // empty list.
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace cellvet
