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

// How a page's size is counted against a token budget.
enum class TokenMeasure : uint8_t {
    Characters,  // characters / 4: the command line's documented count
    // Bytes / 4 of the text as it travels escaped in a JSON reply line, so
    // non-ASCII text and quotes never push a reply past its budget.
    ReplyBytes,
    // The same plus the text's bytes once more, for a reply that carries the
    // report a second time as structured content.
    ReplyBytesTwice,
};

struct ShapeOptions {
    bool group = false;
    std::optional<Severity> min_severity;  // keep this severity and the more severe ones
    std::vector<std::string> categories;   // keep only these; empty keeps all
    std::vector<std::string> excluded_categories;  // drop these unless `categories` names them
    std::optional<uint64_t> budget_tokens;
    uint64_t offset = 0;  // items skipped after filtering, grouping and ordering
    bool paging = false;  // the truncation notice names the offset to ask for next
    TokenMeasure measure = TokenMeasure::Characters;

    // Without any of these the report is written exactly as before.
    bool active() const {
        return group || min_severity || !categories.empty() || !excluded_categories.empty() || budget_tokens ||
               offset > 0;
    }
};

// Whether the filters keep an item of this severity and category.
bool selects(const ShapeOptions& options, Severity severity, std::string_view category);

// "error", "warning" or "info"; nullopt for anything else.
std::optional<Severity> parse_severity(std::string_view text);

// "a,b,,c" -> {"a", "b", "c"}: empty names are dropped.
std::vector<std::string> split_categories(std::string_view text);

}  // namespace cellvet
