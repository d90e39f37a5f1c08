#include "report/cell_runs.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "formula/parser.h"
#include "formula/pattern_key.h"
#include "report/cell_areas.h"

namespace cellvet {
namespace {

bool is_selected(const RunItem& item, const ShapeOptions& options) {
    return selects(options, item.severity, item.category);
}

// Items (positions into the kept list) that may group: equal bucket key,
// each with its cell.
struct Bucket {
    std::vector<size_t> positions;
    std::vector<CellAddr> cells;
};

// Buckets the kept items at `positions` by severity, category, sheet and the
// text `key_of` gives, in order of first appearance. A second item with the
// same key in the same cell goes to a bucket of its own (occurrence 1, 2…).
template <class KeyOf>
std::vector<Bucket> bucket_items(const std::vector<RunItem>& items, const std::vector<size_t>& kept,
                                 const std::vector<size_t>& positions, KeyOf key_of) {
    std::unordered_map<std::string, size_t> index;
    std::unordered_map<std::string, uint32_t> occurrences;
    std::vector<Bucket> buckets;
    for (size_t pos : positions) {
        const RunItem& item = items[kept[pos]];
        std::string key =
            fmt::format("{}\x1f{}\x1f{}\x1f{}", int(item.severity), item.category, *item.sheet, key_of(item));
        uint32_t occurrence = occurrences[fmt::format("{}\x1f{}", key, item.cell->key())]++;
        key += fmt::format("\x1f{}", occurrence);
        auto [it, inserted] = index.try_emplace(std::move(key), buckets.size());
        if (inserted) buckets.emplace_back();
        buckets[it->second].positions.push_back(pos);
        buckets[it->second].cells.push_back(*item.cell);
    }
    return buckets;
}

// Groups each bucket's cells into areas; each group becomes one item in
// `out` and its members are marked in `taken`.
// The span of the members' trailing counts, when they differ.
std::optional<ShapedItem::CountSpan> count_span(const std::vector<RunItem>& items, const std::vector<size_t>& kept,
                                                const Bucket& bucket, const AreaGroup& found) {
    std::optional<ShapedItem::CountSpan> span;
    for (size_t member : found.members) {
        const size_t index = kept[bucket.positions[member]];
        const std::optional<uint64_t> count = items[index].trailing_count;
        if (!count) return std::nullopt;
        if (!span) span = ShapedItem::CountSpan{*count, *count, index};
        span->least = std::min(span->least, *count);
        if (*count > span->greatest) span->greatest = *count, span->greatest_index = index;
    }
    if (span && span->least == span->greatest) return std::nullopt;
    return span;
}

void merge_buckets(const std::vector<RunItem>& items, const std::vector<Bucket>& buckets, AreaJoinKind join,
                   const std::vector<size_t>& kept, std::vector<ShapedItem>& out, std::vector<bool>& taken) {
    for (const Bucket& bucket : buckets) {
        for (const AreaGroup& found : group_areas(bucket.cells, join)) {
            ShapedItem group;
            group.first = CellAddr{found.areas[0].first_row, found.areas[0].first_col};
            group.position = kept[bucket.positions[found.members[0]]];
            for (size_t member : found.members) {
                const size_t pos = bucket.positions[member];
                group.position = std::min(group.position, kept[pos]);
                if (bucket.cells[member] == group.first) group.index = kept[pos];
                taken[pos] = true;
            }
            group.count = found.members.size();
            group.areas = found.areas;
            group.counts = count_span(items, kept, bucket, found);
            out.push_back(std::move(group));
        }
    }
}

// The size of the group each of `positions` would join, by position.
std::vector<uint64_t> group_sizes(const std::vector<Bucket>& buckets, AreaJoinKind join, size_t positions) {
    std::vector<uint64_t> sizes(positions, 1);
    for (const Bucket& bucket : buckets)
        for (const AreaGroup& found : group_areas(bucket.cells, join))
            for (size_t member : found.members) sizes[bucket.positions[member]] = found.members.size();
    return sizes;
}

std::vector<ShapedItem> group_runs(const std::vector<RunItem>& items, const std::vector<size_t>& kept) {
    std::vector<size_t> with_cell;
    for (size_t pos = 0; pos < kept.size(); ++pos)
        if (items[kept[pos]].sheet && items[kept[pos]].cell) with_cell.push_back(pos);
    std::vector<size_t> with_words;
    for (size_t pos : with_cell)
        if (!items[kept[pos]].words.empty()) with_words.push_back(pos);
    auto words_of = [](const RunItem& item) -> const std::string& { return item.words; };
    auto key_of = [](const RunItem& item) -> const std::string& { return item.key; };

    // An item goes where its group is larger: the same words (exact, so
    // preferred on a tie), or the same key (copies of one formula, whose
    // messages name cells relative to each). Groups only shrink by it.
    const std::vector<uint64_t> by_words =
        group_sizes(bucket_items(items, kept, with_words, words_of), AreaJoinKind::AnyPlace, kept.size());
    const std::vector<uint64_t> by_key =
        group_sizes(bucket_items(items, kept, with_cell, key_of), AreaJoinKind::RepeatedBlocks, kept.size());
    std::vector<size_t> word_items, key_items;
    for (size_t pos : with_cell) {
        const bool words_win = !items[kept[pos]].words.empty() && by_words[pos] >= 2 && by_words[pos] >= by_key[pos];
        (words_win ? word_items : key_items).push_back(pos);
    }

    std::vector<ShapedItem> out;
    std::vector<bool> taken(kept.size(), false);
    merge_buckets(items, bucket_items(items, kept, word_items, words_of), AreaJoinKind::AnyPlace, kept, out, taken);
    merge_buckets(items, bucket_items(items, kept, key_items, key_of), AreaJoinKind::RepeatedBlocks, kept, out, taken);
    for (size_t pos = 0; pos < kept.size(); ++pos) {
        if (taken[pos]) continue;
        ShapedItem single;
        single.index = single.position = kept[pos];
        if (items[kept[pos]].cell) single.first = *items[kept[pos]].cell;
        out.push_back(single);
    }
    std::sort(out.begin(), out.end(), [](const ShapedItem& a, const ShapedItem& b) { return a.position < b.position; });
    return out;
}

bool is_ref_char(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '$';
}

// The text with each word that reads as an A1 cell reference replaced by
// `rewrite(reference)`.
template <class Rewrite>
std::string rewrite_cell_names(std::string_view text, Rewrite rewrite) {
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
        if (std::optional<A1Ref> ref = parse_a1_ref(word))
            out += rewrite(*ref);
        else
            out += word;
        i = end;
    }
    return out;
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
    std::string text;
    for (const CellRange& area : item.areas) {
        if (!text.empty()) text += ',';
        text += area_text(area);
    }
    return text;
}

std::string relative_text(std::string_view text, CellAddr at) {
    if (at.row < 1) return std::string(text);
    return rewrite_cell_names(text, [at](const A1Ref& ref) {
        std::string out = ref.row_abs ? fmt::format("R{}", ref.row) : fmt::format("R[{}]", int64_t(ref.row) - at.row);
        out += ref.col_abs ? fmt::format("C{}", ref.col) : fmt::format("C[{}]", int64_t(ref.col) - at.col);
        return out;
    });
}

std::optional<std::pair<std::string, uint64_t>> split_trailing_count(std::string_view message) {
    if (!message.ends_with(')')) return std::nullopt;
    const size_t open = message.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    size_t end = open + 1;
    uint64_t count = 0;
    // Up to 18 digits: no overflow.
    while (end < message.size() && end - open <= 18 && message[end] >= '0' && message[end] <= '9')
        count = count * 10 + uint64_t(message[end++] - '0');
    if (end == open + 1 || message[end] != ' ') return std::nullopt;
    std::string words(message.substr(0, open));
    words += "(#)";
    return std::pair(std::move(words), count);
}

std::string with_count_span(std::string_view message, const ShapedItem::CountSpan& counts) {
    const size_t open = message.rfind('(');
    size_t end = open + 1;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    return fmt::format("{}{}\u2013{}{}", message.substr(0, open + 1), counts.least, counts.greatest, message.substr(end));
}

std::string text_without_cells(std::string_view text) {
    return rewrite_cell_names(text, [](const A1Ref&) { return std::string(); });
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
