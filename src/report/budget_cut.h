// Cutting a shaped list to a page that fits a token budget.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/shape_options.h"
#include "util/json_writer.h"

namespace cellvet {

// What a cut left out after the items shown.
struct Truncation {
    uint64_t shown = 0;
    uint64_t omitted = 0;
    std::map<std::string, uint64_t> omitted_by_category;
    std::optional<uint64_t> next_offset;  // only when paging
    // Entries cut from the end of the report's other lists (defined names,
    // sheets…) when they alone would not fit; by list name.
    std::map<std::string, uint64_t> omitted_from_lists;
};

// A list of the report around the items (its frame) that a budget may cut
// from its end: its JSON name, its length, and how to keep only the first n.
struct FrameList {
    std::string name;
    size_t size = 0;
    std::function<void(size_t keep)> keep;
};

// {"shown":…, "omitted":…, "omitted_by_category":{…}[, "next_offset":…]
// [, "omitted_from_lists":{…}]}
void write_truncation(JsonWriter& out, const Truncation& truncation);

// Writes a report object, adding `tail` as its last members.
using ReportJsonWriter = std::function<void(JsonWriter& out, const JsonMembers& tail)>;

// A report's JSON text in `style` (Pretty ends with a line feed), with the
// "truncated" member added last when something was left out.
std::string json_page(const ReportJsonWriter& write, const Truncation* truncation, JsonStyle style);

// The size of a text as the budget sees it: tokens = ceil(units / 4), units
// counted as `measure` says.
uint64_t token_count(std::string_view text, TokenMeasure measure = TokenMeasure::Characters);

// Renders the items [begin, end) of a shaped list, with the notice when
// something after `end` was left out.
using PageRenderer = std::function<std::string(size_t begin, size_t end, const Truncation* truncation)>;

// The text of the page that starts at options.offset and holds as many items
// as fit options.budget_tokens (all of them without a budget). Items are cut
// from the end, so the most severe come first. When not even one item fits,
// the page holds that one item anyway, over the budget, so that paging always
// moves on. When the frame alone (the report without items, with
// the notice) does not fit, the `frame` lists are cut from their ends, in the
// order given, to half the budget, so the most severe items still get room; a
// budget smaller than the fixed rest of the frame is exceeded by that rest.
std::string render_page(size_t total, const ShapeOptions& options,
                        const std::function<std::string_view(size_t)>& category_of, const PageRenderer& render,
                        std::vector<FrameList> frame = {});

}  // namespace cellvet
