// The one way a report's item list is shaped and cut: shared by the three
// report views, which differ only in how an item is seen and written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "report/budget_cut.h"
#include "report/cell_runs.h"
#include "util/cell_group.h"

namespace cellvet {

// Shapes `(report.*list)` with `items` (one RunItem per list entry), then
// renders the page that fits: `render(page_report, truncation)` sees a copy of
// the report whose list holds just the page. A grouped entry gets the first
// cell of its areas as `cell` and the areas as `group`; one whose members'
// messages end in different counts shows their span there.
template <class Report, class Entry, class Render>
std::string render_list_page(Report report, std::vector<Entry> Report::*list, const std::vector<RunItem>& items,
                             const ShapeOptions& options, Render render,
                             const std::type_identity_t<std::function<std::vector<FrameList>(Report&)>>& frame_lists =
                                 {}) {
    std::vector<Entry> all = std::move(report.*list);
    (report.*list).clear();
    const std::vector<ShapedItem> shaped = shape_items(items, options);
    std::vector<Entry> entries;
    std::vector<std::string> categories;
    entries.reserve(shaped.size());
    categories.reserve(shaped.size());
    for (const ShapedItem& item : shaped) {
        categories.emplace_back(items[item.index].category);
        entries.push_back(all[item.index]);
        if (item.count > 1) {
            entries.back().cell = a1_text(item.first);
            entries.back().group = CellGroup{range_text(item), item.count};
        }
        if constexpr (requires { entries.back().message; })
            if (item.counts)
                entries.back().message = with_count_span(all[item.counts->greatest_index].message, *item.counts);
    }
    all.clear();
    all.shrink_to_fit();
    return render_page(
        entries.size(), options, [&](size_t i) -> std::string_view { return categories[i]; },
        [&](size_t begin, size_t end, const Truncation* truncation) {
            (report.*list).assign(entries.begin() + begin, entries.begin() + end);
            return render(report, truncation);
        },
        frame_lists ? frame_lists(report) : std::vector<FrameList>{});
}

// The frame list `member` of `report`, cut by keeping a prefix of a copy.
template <class Report, class T>
FrameList frame_list(std::string name, Report& report, std::vector<T> Report::*member) {
    auto original = std::make_shared<const std::vector<T>>(report.*member);
    return {std::move(name), original->size(), [&report, member, original](size_t keep) {
                (report.*member).assign(original->begin(), original->begin() + keep);
            }};
}

}  // namespace cellvet
