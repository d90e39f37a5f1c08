// What a caller asks of a report beyond the full dump: grouping, filters, a
// token budget and paging. Shared by the command line and the MCP tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/report.h"

namespace cellvet {

struct ShapeOptions {
    bool group = false;
    std::optional<Severity> min_severity;  // keep this severity and the more severe ones
    std::vector<std::string> categories;   // keep only these; empty keeps all
    std::optional<uint64_t> budget_tokens;
    uint64_t offset = 0;  // items skipped after filtering, grouping and ordering
    bool paging = false;  // the truncation notice names the offset to ask for next

    // Without any of these the report is written exactly as before.
    bool active() const { return group || min_severity || !categories.empty() || budget_tokens || offset > 0; }
};

// Whether the filters keep an item of this severity and category.
bool selects(const ShapeOptions& options, Severity severity, std::string_view category);

// "error", "warning" or "info"; nullopt for anything else.
std::optional<Severity> parse_severity(std::string_view text);

// "a,b,,c" -> {"a", "b", "c"}: empty names are dropped.
std::vector<std::string> split_categories(std::string_view text);

}  // namespace cellvet
