/*
 * Turns report items into the shaped list. shape_items keeps the items the options select, and
 * with grouping, group_runs buckets the items that have a sheet and a cell by severity, category,
 * sheet and either words or key. Each item follows whichever rule would give it the larger group,
 * merge_buckets makes one ShapedItem per area group, and the untaken items stay single. The text
 * helpers below build the relative messages, trailing counts and formula patterns used as keys and
 * words.
 */
#include "report/cell_runs.h"

#include <algorithm>
#include <span>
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

// Items (positions into the kept list) that may group, bucket after bucket:
// bucket b holds positions[starts[b], starts[b + 1]), each with its cell.
struct Buckets {
    std::vector<size_t> positions;
    std::vector<CellAddr> cells;
    std::vector<size_t> starts;

    // starts holds a leading 0 and then each bucket's end, so it has one entry more than the
    // bucket count; bucket_items always pushes that 0, so this never underflows.
    size_t size() const { return starts.size() - 1; }
    std::span<const size_t> positions_of(size_t b) const {
        return std::span(positions).subspan(starts[b], starts[b + 1] - starts[b]);
    }
    std::span<const CellAddr> cells_of(size_t b) const {
        return std::span(cells).subspan(starts[b], starts[b + 1] - starts[b]);
    }
};

// Buckets the kept items at `positions` by severity, category, sheet and the
// text `key_of` gives, keeping their order within a bucket. A second item
// with the same key in the same cell goes to a bucket of its own (its
// occurrence 1, 2…), so that no bucket holds a cell twice.
template <class KeyOf>
Buckets bucket_items(const std::vector<RunItem>& items, const std::vector<size_t>& kept,
                     const std::vector<size_t>& positions, KeyOf key_of) {
    // Bucket numbers follow each key's first appearance: try_emplace leaves an existing key its
    // number and gives a new key the next one.
    std::unordered_map<std::string, size_t> index;
    index.reserve(positions.size());
    std::unordered_map<uint64_t, uint32_t> occurrences;  // per bucket, reset for each
    std::vector<size_t> bucket_of(positions.size());
    std::string key;
    for (size_t i = 0; i < positions.size(); ++i) {
        const RunItem& item = items[kept[positions[i]]];
        key.clear();
        // Every position passed must have both a sheet and a cell, since both are dereferenced;
        // \x1f keeps the four fields apart.
        key += char('0' + int(item.severity));
        key += '\x1f';
        key += item.category;
        key += '\x1f';
        key += *item.sheet;
        key += '\x1f';
        key += key_of(item);
        bucket_of[i] = index.try_emplace(key, index.size()).first->second;
    }
    // Lay the buckets out one after another (a counting sort, stable).
    const size_t first_pass = index.size();
    // Counting sort: for buckets {0, 1, 0}, counts goes {0, 2, 1}, then {0, 2, 3} after the prefix
    // sum, and placing gives order {0, 2, 1} and leaves counts {2, 3, 3}, each entry now the end
    // of its bucket.
    std::vector<size_t> counts(first_pass + 1, 0);
    for (size_t b : bucket_of) ++counts[b + 1];
    for (size_t b = 0; b < first_pass; ++b) counts[b + 1] += counts[b];
    std::vector<size_t> order(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) order[counts[bucket_of[i]]++] = i;
    // A cell met again in its bucket moves to a later one.
    Buckets out;
    out.starts.push_back(0);
    std::vector<std::vector<size_t>> pending{{}};
    for (size_t begin = 0, b = 0; b < first_pass; ++b) {
        const size_t end = counts[b];
        occurrences.clear();
        pending.assign(1, {});
        for (size_t k = begin; k < end; ++k) {
            const size_t i = order[k];
            // The nth time a cell appears in this bucket, it goes to pending[n]: cells A1, B1, A1
            // give {A1, B1} and {A1}.
            const uint32_t occurrence =
                end - begin == 1 ? 0 : occurrences[items[kept[positions[i]]].cell->key()]++;
            if (occurrence >= pending.size()) pending.resize(occurrence + 1);
            pending[occurrence].push_back(i);
        }
        // Each occurrence level becomes its own output bucket, in level order, so one keyed bucket
        // may yield several, each with distinct cells.
        for (const std::vector<size_t>& bucket : pending) {
            for (size_t i : bucket) {
                out.positions.push_back(positions[i]);
                out.cells.push_back(*items[kept[positions[i]]].cell);
            }
            out.starts.push_back(out.positions.size());
        }
        begin = end;
    }
    return out;
}

// The span of the members' trailing counts, when they differ.
std::optional<ShapedItem::CountSpan> count_span(const std::vector<RunItem>& items, const std::vector<size_t>& kept,
                                                std::span<const size_t> positions, const AreaGroup& found) {
    // Any member without a trailing count drops the span. A tie keeps the earlier member as
    // greatest_index, so counts 3, 7, 7 give 3–7 at the first 7, and equal counts give nullopt.
    std::optional<ShapedItem::CountSpan> span;
    for (size_t member : found.members) {
        const size_t index = kept[positions[member]];
        const std::optional<uint64_t> count = items[index].trailing_count;
        if (!count) return std::nullopt;
        if (!span) span = ShapedItem::CountSpan{*count, *count, index};
        span->least = std::min(span->least, *count);
        if (*count > span->greatest) span->greatest = *count, span->greatest_index = index;
    }
    if (span && span->least == span->greatest) return std::nullopt;
    return span;
}

// Calls `each(b, group)` for each group the cells of each bucket form.
template <class Each>
void for_each_group(const Buckets& buckets, AreaJoinKind join, Each each) {
    for (size_t b = 0; b < buckets.size(); ++b) {
        if (buckets.starts[b + 1] - buckets.starts[b] < 2) continue;
        for (const AreaGroup& found : group_areas(buckets.cells_of(b), join)) each(b, found);
    }
}

// Groups each bucket's cells into areas; each group becomes one item in
// `out` and its members are marked in `taken`.
void merge_buckets(const std::vector<RunItem>& items, const Buckets& buckets, AreaJoinKind join,
                   const std::vector<size_t>& kept, std::vector<ShapedItem>& out, std::vector<bool>& taken) {
    for_each_group(buckets, join, [&](size_t b, const AreaGroup& found) {
        const std::span<const size_t> positions = buckets.positions_of(b);
        const std::span<const CellAddr> cells = buckets.cells_of(b);
        ShapedItem group;
        // The areas are in row-major order, so first is the top-left cell of the first area;
        // exactly one member sits there and supplies index.
        group.first = CellAddr{found.areas[0].first_row, found.areas[0].first_col};
        group.position = kept[positions[found.members[0]]];
        for (size_t member : found.members) {
            const size_t pos = positions[member];
            group.position = std::min(group.position, kept[pos]);
            if (cells[member] == group.first) group.index = kept[pos];
            taken[pos] = true;
        }
        group.count = found.members.size();
        group.areas = found.areas;
        group.counts = count_span(items, kept, positions, found);
        out.push_back(std::move(group));
    });
}

// The size of the group each kept position would join (1: none).
std::vector<uint64_t> group_sizes(const Buckets& buckets, AreaJoinKind join, size_t kept) {
    std::vector<uint64_t> sizes(kept, 1);
    for_each_group(buckets, join, [&](size_t b, const AreaGroup& found) {
        // member indexes the bucket's cells; positions_of maps it back to a kept position, which
        // takes the group's member count.
        for (size_t member : found.members) sizes[buckets.positions_of(b)[member]] = found.members.size();
    });
    return sizes;
}

std::vector<ShapedItem> group_runs(const std::vector<RunItem>& items, const std::vector<size_t>& kept) {
    // with_cell holds the kept positions whose items have both a sheet and a cell, the only ones
    // bucket_items accepts; with_words is its subset with non-empty words.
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
    std::vector<size_t> word_items, key_items;
    {
        const std::vector<uint64_t> by_words =
            group_sizes(bucket_items(items, kept, with_words, words_of), AreaJoinKind::AnyPlace, kept.size());
        const std::vector<uint64_t> by_key =
            group_sizes(bucket_items(items, kept, with_cell, key_of), AreaJoinKind::RepeatedBlocks, kept.size());
        for (size_t pos : with_cell) {
            // For example, an item in a words group of 4 and a key group of 4 goes by words, one
            // with 3 and 5 goes by key, and words of group size 1 always lose.
            const bool words_win =
                !items[kept[pos]].words.empty() && by_words[pos] >= 2 && by_words[pos] >= by_key[pos];
            (words_win ? word_items : key_items).push_back(pos);
        }
    }

    std::vector<ShapedItem> out;
    std::vector<bool> taken(kept.size(), false);
    // Each position is in exactly one of word_items and key_items, so the two merges never claim
    // the same item.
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
        // A word starts only after a character that is not a letter, digit, '$', '_' or '.', so
        // the B2 in "x_B2" or "t.B2" is copied unchanged.
        bool starts_word = i == 0 || !(is_ref_char(text[i - 1]) || text[i - 1] == '_' || text[i - 1] == '.');
        if (!starts_word || !is_ref_char(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && is_ref_char(text[end])) ++end;
        std::string_view word = text.substr(i, end - i);
        // The whole run of letters, digits and '$' is one word; a word that does not parse as a
        // reference is copied as it is.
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
    // Stable, so items of one severity keep report order; the sort is by ascending Severity value.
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
        // Seen from row 5, column 3, a relative reference to row 3, column 2 becomes R[-2]C[-1];
        // the int64_t casts keep negative offsets from wrapping.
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
    // "x (3 steps away)" gives "x (#)" and 3, and "x (12)" gives nullopt because no space follows.
    // A 19th digit also fails here; the final ')' keeps message[end] in range.
    if (end == open + 1 || message[end] != ' ') return std::nullopt;
    std::string words(message.substr(0, open));
    words += "(#)";
    return std::pair(std::move(words), count);
}

std::string with_count_span(std::string_view message, const ShapedItem::CountSpan& counts) {
    // The digits after the last '(' are replaced: "x (27 steps away)" with 1 and 27 gives "x (1–27
    // steps away)".
    const size_t open = message.rfind('(');
    if (open == std::string_view::npos) return std::string(message);
    size_t end = open + 1;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    return fmt::format("{}{}\u2013{}{}", message.substr(0, open + 1), counts.least, counts.greatest,
                       message.substr(end));
}

std::string text_without_cells(std::string_view text) {
    return rewrite_cell_names(text, [](const A1Ref&) { return std::string(); });
}

std::string formula_pattern(std::string_view formula, CellAddr at) {
    Result<ParsedFormula> tree = parse_formula(formula);
    if (!tree) {
        // Unparsed text keys as '!' followed by its relative form, so copies of one unparsable
        // formula at different cells share a key.
        std::string key = "!";
        key += relative_text(formula, at);
        return key;
    }
    return pattern_key(*tree, at.row, at.col);
}

}  // namespace cellvet
