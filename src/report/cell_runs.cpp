#include "report/cell_runs.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "formula/parser.h"
#include "formula/pattern_key.h"

namespace cellvet {
namespace {

bool is_selected(const RunItem& item, const ShapeOptions& options) {
    return selects(options, item.severity, item.category);
}

// Members of one bucket (positions into the kept list) with their cells.
struct Member {
    size_t pos;
    CellAddr cell;
};

// Merges the bucket's members into runs, first down columns, then what is
// left along rows; each run of two or more becomes one item in `out` and its
// members are marked in `taken`.
void merge_runs(std::vector<Member>& members, std::vector<ShapedItem>& out, std::vector<bool>& taken,
                const std::vector<size_t>& kept) {
    auto emit_runs = [&](std::vector<Member>& list, bool down) {
        size_t start = 0;
        for (size_t i = 1; i <= list.size(); ++i) {
            bool continues = false;
            if (i < list.size()) {
                const CellAddr& a = list[i - 1].cell;
                const CellAddr& b = list[i].cell;
                continues = down ? (a.col == b.col && b.row == a.row + 1) : (a.row == b.row && b.col == a.col + 1);
            }
            if (continues) continue;
            if (i - start >= 2) {
                ShapedItem group;
                group.index = group.position = kept[list[start].pos];
                for (size_t j = start; j < i; ++j) {
                    group.position = std::min(group.position, kept[list[j].pos]);
                    taken[list[j].pos] = true;
                }
                group.count = i - start;
                group.first = list[start].cell;
                group.last = list[i - 1].cell;
                out.push_back(group);
            }
            start = i;
        }
    };
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return std::pair(a.cell.col, a.cell.row) < std::pair(b.cell.col, b.cell.row);
    });
    emit_runs(members, true);
    std::erase_if(members, [&](const Member& m) { return taken[m.pos]; });
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.cell < b.cell; });
    emit_runs(members, false);
}

std::vector<ShapedItem> group_runs(const std::vector<RunItem>& items, const std::vector<size_t>& kept) {
    // Bucket key: everything members must share. A second finding with the
    // same key in the same cell goes to a bucket of its own (occurrence 1, 2…).
    std::unordered_map<std::string, std::vector<Member>> buckets;
    std::unordered_map<std::string, uint32_t> occurrences;
    std::vector<std::string> bucket_order;
    for (size_t pos = 0; pos < kept.size(); ++pos) {
        const RunItem& item = items[kept[pos]];
        if (!item.sheet || !item.cell) continue;
        std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}", int(item.severity), item.category, *item.sheet, item.key);
        uint32_t occurrence = occurrences[fmt::format("{}\x1f{}", key, item.cell->key())]++;
        key += fmt::format("\x1f{}", occurrence);
        auto [it, inserted] = buckets.try_emplace(std::move(key));
        if (inserted) bucket_order.push_back(it->first);
        it->second.push_back({pos, *item.cell});
    }
    std::vector<ShapedItem> out;
    std::vector<bool> taken(kept.size(), false);
    for (const std::string& key : bucket_order) merge_runs(buckets[key], out, taken, kept);
    for (size_t pos = 0; pos < kept.size(); ++pos) {
        if (taken[pos]) continue;
        ShapedItem single;
        single.index = single.position = kept[pos];
        if (items[kept[pos]].cell) single.first = single.last = *items[kept[pos]].cell;
        out.push_back(single);
    }
    std::sort(out.begin(), out.end(), [](const ShapedItem& a, const ShapedItem& b) { return a.position < b.position; });
    return out;
}

bool is_ref_char(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '$';
}

}  // namespace

std::vector<ShapedItem> shape_items(const std::vector<RunItem>& items, const ShapeOptions& options) {
    std::vector<size_t> kept;
    for (size_t i = 0; i < items.size(); ++i)
        if (is_selected(items[i], options)) kept.push_back(i);
    std::vector<ShapedItem> out;
    if (options.group) {
        out = group_runs(items, kept);
    } else {
        out.reserve(kept.size());
        for (size_t index : kept) {
            ShapedItem single;
            single.index = single.position = index;
            out.push_back(single);
        }
    }
    if (options.active())
        std::stable_sort(out.begin(), out.end(), [&](const ShapedItem& a, const ShapedItem& b) {
            return items[a.index].severity < items[b.index].severity;
        });
    return out;
}

std::string range_text(const ShapedItem& item) {
    return a1_text(item.first) + ":" + a1_text(item.last);
}

std::string relative_text(std::string_view text, CellAddr at) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool starts_word = i == 0 || !(is_ref_char(text[i - 1]) || text[i - 1] == '_' || text[i - 1] == '.');
        if (!starts_word || !is_ref_char(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && is_ref_char(text[end])) ++end;
        std::string_view word = text.substr(i, end - i);
        std::optional<A1Ref> ref = parse_a1_ref(word);
        if (ref && at.row >= 1) {
            out += ref->row_abs ? fmt::format("R{}", ref->row) : fmt::format("R[{}]", int64_t(ref->row) - at.row);
            out += ref->col_abs ? fmt::format("C{}", ref->col) : fmt::format("C[{}]", int64_t(ref->col) - at.col);
        } else {
            out += word;
        }
        i = end;
    }
    return out;
}

std::string formula_pattern(std::string_view formula, CellAddr at) {
    Result<ParsedFormula> tree = parse_formula(formula);
    if (!tree) {
        std::string key = "!";
        key += relative_text(formula, at);
        return key;
    }
    return pattern_key(*tree, at.row, at.col);
}

}  // namespace cellvet
