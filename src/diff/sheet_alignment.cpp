#include "diff/sheet_alignment.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "diff/sequence_alignment.h"
#include "formula/parser.h"
#include "formula/pattern_key.h"

namespace cellvet {
namespace {

constexpr uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t text_hash(std::string_view text, uint64_t salt) {
    return mix(std::hash<std::string_view>{}(text) ^ mix(salt));
}

// Neither 0 (no content) nor equal to a key of another kind of content.
uint64_t nonzero(uint64_t key) { return key == 0 ? 1 : key; }

uint64_t value_key(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Empty: return 0;
        case CellValue::Kind::Number: {
            const double x = value.number == 0 ? 0.0 : value.number;  // -0 is 0
            uint64_t bits = 0;
            static_assert(sizeof bits == sizeof x);
            std::memcpy(&bits, &x, sizeof bits);
            return nonzero(mix(bits ^ 0x1111));
        }
        case CellValue::Kind::Text: return nonzero(text_hash(value.text, 2));
        case CellValue::Kind::Bool: return nonzero(mix(value.boolean ? 3 : 4));
        case CellValue::Kind::Error: return nonzero(text_hash(value.text, 5));
    }
    return 0;
}

// The pattern key with the reference offsets and numbers taken out: what a
// formula still is when its references moved.
std::string without_offsets(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (char c : pattern)
        if (!((c >= '0' && c <= '9') || c == '[' || c == ']' || c == '-')) out += c;
    return out;
}

CellKey formula_key(std::string_view formula, CellAddr at) {
    Result<ParsedFormula> tree = parse_formula(formula);
    if (!tree) {
        const uint64_t key = nonzero(text_hash(formula, 6));
        return {key, key};
    }
    const std::string pattern = pattern_key(*tree, at.row, at.col);
    return {nonzero(text_hash(pattern, 7)), nonzero(text_hash(without_offsets(pattern), 7))};
}

uint32_t max_line(const Sheet& sheet, bool rows) {
    uint32_t out = 0;
    if (rows) return sheet.cells.empty() ? 0 : (sheet.cells.end() - 1)->first.row;
    for (const auto& [addr, cell] : sheet.cells) out = std::max(out, addr.col);
    return out;
}

// The B-side view of a line map: new lines that have an old partner keep
// their own number, inserted ones are left out.
std::vector<uint32_t> partnered_lines(const LineMap& map) {
    std::vector<uint32_t> out(map.b_to_a().size(), kUnmatched);
    for (uint32_t j = 0; j < out.size(); ++j)
        if (map.b_to_a()[j] != kUnmatched) out[j] = j;
    return out;
}

// One signature per line of `sheet` along an axis (rows when `by_row`): the
// sum of each cell's key mixed with its position on the other axis, numbered
// through `across` (0-based position -> common number, or kUnmatched to leave
// the cell out; nullptr keeps positions as they are). A sum does not depend
// on the order the cells come in.
std::vector<uint64_t> line_signatures(const Sheet& sheet, const std::vector<CellKey>& keys, bool by_row, bool loose,
                                      const std::vector<uint32_t>* across, size_t length) {
    std::vector<uint64_t> out(length, 0);
    size_t index = 0;
    for (const auto& [addr, cell] : sheet.cells) {
        const CellKey& key = keys[index++];
        const uint64_t content = loose ? key.loose : key.exact;
        if (content == 0) continue;
        const uint32_t line = (by_row ? addr.row : addr.col) - 1;
        uint32_t position = (by_row ? addr.col : addr.row) - 1;
        if (across) {
            if (position >= across->size() || (*across)[position] == kUnmatched) continue;
            position = (*across)[position];
        }
        out[line] += mix(content ^ mix(uint64_t(position) + 0x51));
    }
    return out;
}

// The cells of each line of one side with their position across, numbered
// as the signatures number them, each line's cells ordered by position.
class LineCells {
public:
    LineCells(const Sheet& sheet, const std::vector<CellKey>& keys, bool by_row, const std::vector<uint32_t>* across,
              size_t length)
        : start_(length + 1, 0) {
        size_t index = 0;
        for (const auto& [addr, cell] : sheet.cells) {
            const uint32_t line = (by_row ? addr.row : addr.col) - 1;
            if (keys[index++].exact != 0 && line < length) ++start_[line + 1];
        }
        for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        cells_.resize(start_.back());
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        index = 0;
        for (const auto& [addr, cell] : sheet.cells) {
            const uint64_t key = keys[index++].exact;
            const uint32_t line = (by_row ? addr.row : addr.col) - 1;
            if (key == 0 || line >= length) continue;
            uint32_t position = (by_row ? addr.col : addr.row) - 1;
            if (across) position = position < across->size() ? (*across)[position] : kUnmatched;
            cells_[fill[line]++] = {position, key};
        }
        for (size_t line = 0; line < length; ++line)
            std::sort(cells_.begin() + start_[line], cells_.begin() + start_[line + 1]);
    }

    // Cells at the same position with the same content.
    uint64_t shared(uint32_t line, const LineCells& other, uint32_t other_line) const {
        uint64_t same = 0;
        auto b_begin = other.cells_.begin() + other.start_[other_line];
        auto b_end = other.cells_.begin() + other.start_[other_line + 1];
        for (size_t i = start_[line]; i < start_[line + 1]; ++i) {
            auto it = std::lower_bound(b_begin, b_end, std::pair(cells_[i].first, uint64_t(0)));
            if (it != b_end && it->first == cells_[i].first && it->second == cells_[i].second &&
                cells_[i].first != kUnmatched)
                ++same;
        }
        return same;
    }

private:
    std::vector<uint32_t> start_;
    std::vector<std::pair<uint32_t, uint64_t>> cells_;  // (position across, exact key)
};

LineMap align_axis(const Sheet& a, const std::vector<CellKey>& keys_a, const Sheet& b,
                   const std::vector<CellKey>& keys_b, bool by_row, const std::vector<uint32_t>* across_a,
                   const std::vector<uint32_t>* across_b, size_t length) {
    const auto exact_a = line_signatures(a, keys_a, by_row, false, across_a, length);
    const auto exact_b = line_signatures(b, keys_b, by_row, false, across_b, length);
    // Only the lines up to each side's last content are matched here: an
    // empty line past one side's end is room, and set against an empty line
    // inside the other's content it would cut that content apart.
    auto content = [](std::span<const uint64_t> lines) {
        size_t end = lines.size();
        while (end > 0 && lines[end - 1] == 0) --end;
        return lines.first(end);
    };
    std::vector<uint32_t> a_to_b = align_sequences(content(exact_a), content(exact_b));
    a_to_b.resize(length, kUnmatched);
    // Only uneven stretches weigh lines against each other; most sheets have none.
    std::optional<LineCells> cells_a, cells_b;
    pair_open_stretches(a_to_b, line_signatures(a, keys_a, by_row, true, across_a, length),
                        line_signatures(b, keys_b, by_row, true, across_b, length), [&](uint32_t i, uint32_t j) {
                            if (!cells_a) {
                                cells_a.emplace(a, keys_a, by_row, across_a, length);
                                cells_b.emplace(b, keys_b, by_row, across_b, length);
                            }
                            return cells_a->shared(i, *cells_b, j);
                        });
    std::vector<bool> moved;
    pair_moved_lines(a_to_b, exact_a, exact_b, moved);
    return LineMap(std::move(a_to_b), std::move(moved), length, max_line(a, by_row), max_line(b, by_row));
}

std::string line_text(uint32_t line, bool rows) {
    return rows ? std::to_string(line) : column_letters(line);
}

std::string span_text(uint32_t first, uint32_t last, bool rows) {
    return line_text(first, rows) + ":" + line_text(last, rows);
}

// Cells holding something, per line of an axis (index line - 1).
std::vector<uint64_t> cells_per_line(const Sheet& sheet, bool rows, size_t length) {
    std::vector<uint64_t> out(length, 0);
    for (const auto& [addr, cell] : sheet.cells) {
        const uint32_t line = rows ? addr.row : addr.col;
        if ((cell.formula || !cell.value.is_empty()) && line <= length) ++out[line - 1];
    }
    return out;
}

void add_edits(const std::string& sheet, const LineMap& map, bool rows, const Sheet& a, const Sheet& b,
               std::vector<StructureEdit>& out) {
    if (map.is_identity()) return;
    const std::string axis = rows ? "rows" : "columns";
    const uint32_t max_a = max_line(a, rows);
    const uint32_t max_b = max_line(b, rows);
    const std::vector<uint64_t> cells_a = cells_per_line(a, rows, map.a_to_b().size());
    const std::vector<uint64_t> cells_b = cells_per_line(b, rows, map.b_to_a().size());
    auto cells_in = [](const std::vector<uint64_t>& cells, uint32_t begin, uint32_t end) {
        uint64_t sum = 0;
        for (uint32_t i = begin; i < end; ++i) sum += cells[i];
        return sum;
    };
    // Runs of unmatched lines on one side; a run past that side's last
    // stored line is only the other side's extra room.
    auto runs = [&](const std::vector<uint32_t>& to_other, uint32_t max_own, const std::vector<uint64_t>& cells,
                    const char* what) {
        for (uint32_t i = 0; i < to_other.size();) {
            if (to_other[i] != kUnmatched) {
                ++i;
                continue;
            }
            uint32_t end = i;
            while (end < to_other.size() && to_other[end] == kUnmatched) ++end;
            if (i + 1 <= max_own)
                out.push_back({sheet, axis + "_" + what, span_text(i + 1, end, rows), end - i, cells_in(cells, i, end),
                               std::nullopt});
            i = end;
        }
    };
    runs(map.a_to_b(), max_a, cells_a, "deleted");
    // Moved lines of the new sheet are partnered, so only true insertions remain.
    runs(map.b_to_a(), max_b, cells_b, "inserted");
    const auto& a_to_b = map.a_to_b();
    for (uint32_t i = 0; i < a_to_b.size();) {
        if (!map.moved()[i]) {
            ++i;
            continue;
        }
        uint32_t end = i + 1;
        while (end < a_to_b.size() && map.moved()[end] && a_to_b[end] == a_to_b[end - 1] + 1) ++end;
        out.push_back({sheet, axis + "_moved", span_text(i + 1, end, rows), end - i, cells_in(cells_a, i, end),
                       span_text(a_to_b[i] + 1, a_to_b[end - 1] + 1, rows)});
        i = end;
    }
}

}  // namespace

std::vector<CellKey> cell_keys(const Sheet& sheet) {
    std::vector<CellKey> keys;
    keys.reserve(sheet.cells.size());
    for (const auto& [addr, cell] : sheet.cells) {
        if (cell.formula) {
            keys.push_back(formula_key(*cell.formula, addr));
        } else {
            const uint64_t key = value_key(cell.value);
            keys.push_back({key, key});
        }
    }
    return keys;
}

LineMap::LineMap(std::vector<uint32_t> a_to_b, std::vector<bool> moved, size_t b_size, uint32_t content_a,
                 uint32_t content_b)
    : a_to_b_(std::move(a_to_b)),
      b_to_a_(b_size, kUnmatched),
      moved_(std::move(moved)),
      content_a_(content_a),
      content_b_(content_b) {
    moved_.resize(a_to_b_.size(), false);
    for (uint32_t i = 0; i < a_to_b_.size(); ++i) {
        const uint32_t j = a_to_b_[i];
        if (j == kUnmatched) {
            identity_ = false;
            continue;
        }
        b_to_a_[j] = i;
        if (j != i) identity_ = false;
        last_a_ = i + 1;
        last_b_ = j + 1;
    }
    if (a_to_b_.size() != b_size) identity_ = false;
    if (identity_) return;
    next_alive_.assign(a_to_b_.size(), kUnmatched);
    prev_alive_.assign(a_to_b_.size(), kUnmatched);
    uint32_t seen = kUnmatched;
    for (uint32_t i = uint32_t(a_to_b_.size()); i-- > 0;) {
        if (a_to_b_[i] != kUnmatched) seen = i;
        next_alive_[i] = seen;
    }
    seen = kUnmatched;
    for (uint32_t i = 0; i < a_to_b_.size(); ++i) {
        if (a_to_b_[i] != kUnmatched) seen = i;
        prev_alive_[i] = seen;
    }
}

void LineMap::drop_identity_tables() {
    if (!identity_) return;
    // Assigning {} would keep the capacity.
    std::vector<uint32_t>().swap(a_to_b_);
    std::vector<uint32_t>().swap(b_to_a_);
    std::vector<bool>().swap(moved_);
}

void LineMap::compact() {
    if (identity_) {
        drop_identity_tables();
        return;
    }
    if (compact_) return;
    runs_.clear();
    for (uint32_t i = 0; i < a_to_b_.size(); ++i) {
        const uint32_t j = a_to_b_[i];
        if (j == kUnmatched) continue;
        if (!runs_.empty() && runs_.back().a + runs_.back().length == i && runs_.back().b + runs_.back().length == j)
            ++runs_.back().length;
        else
            runs_.push_back({i, j, 1});
    }
    runs_by_b_.resize(runs_.size());
    for (uint32_t k = 0; k < runs_.size(); ++k) runs_by_b_[k] = k;
    std::sort(runs_by_b_.begin(), runs_by_b_.end(), [&](uint32_t x, uint32_t y) { return runs_[x].b < runs_[y].b; });
    runs_.shrink_to_fit();
    std::vector<uint32_t>().swap(a_to_b_);
    std::vector<uint32_t>().swap(b_to_a_);
    std::vector<bool>().swap(moved_);
    std::vector<uint32_t>().swap(next_alive_);
    std::vector<uint32_t>().swap(prev_alive_);
    compact_ = true;
}

size_t LineMap::run_at_or_after(uint32_t i) const {
    // The first run starting after i, then one back if that one holds i.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i, [](uint32_t x, const Run& r) { return x < r.a; });
    if (it != runs_.begin() && std::prev(it)->a + std::prev(it)->length > i) --it;
    return size_t(it - runs_.begin());
}

std::optional<uint32_t> LineMap::partner_in_runs(uint32_t i) const {
    const size_t k = run_at_or_after(i);
    if (k == runs_.size() || runs_[k].a > i) return std::nullopt;
    return runs_[k].b + (i - runs_[k].a);
}

std::optional<uint32_t> LineMap::back_in_runs(uint32_t j) const {
    auto it = std::upper_bound(runs_by_b_.begin(), runs_by_b_.end(), j,
                               [&](uint32_t x, uint32_t k) { return x < runs_[k].b; });
    if (it == runs_by_b_.begin()) return std::nullopt;
    const Run& r = runs_[*std::prev(it)];
    if (j >= r.b + r.length) return std::nullopt;
    return r.a + (j - r.b);
}

uint32_t LineMap::next_alive(uint32_t i) const {
    if (!compact_) return i < next_alive_.size() ? next_alive_[i] : kUnmatched;
    const size_t k = run_at_or_after(i);
    if (k == runs_.size()) return kUnmatched;
    return std::max(i, runs_[k].a);
}

uint32_t LineMap::prev_alive(uint32_t i) const {
    if (!compact_) return i < prev_alive_.size() ? prev_alive_[i] : kUnmatched;
    // The last run starting at or before i.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i, [](uint32_t x, const Run& r) { return x < r.a; });
    if (it == runs_.begin()) return kUnmatched;
    const Run& r = *std::prev(it);
    return std::min(i, r.a + r.length - 1);
}

std::optional<uint32_t> LineMap::map(uint32_t line) const {
    if (identity_ || line == 0) return line;
    if (is_room_a(line)) {
        const int64_t shifted = int64_t(line) - last_a_ + last_b_;
        if (shifted < 1 || shifted > kMaxRow) return std::nullopt;
        return uint32_t(shifted);
    }
    if (compact_) {
        std::optional<uint32_t> j = partner_in_runs(line - 1);
        return j ? std::optional<uint32_t>(*j + 1) : std::nullopt;
    }
    const uint32_t j = a_to_b_[line - 1];
    if (j == kUnmatched) return std::nullopt;
    return j + 1;
}

std::optional<uint32_t> LineMap::map_first(uint32_t first, uint32_t last) const {
    if (identity_ || first == 0 || is_room_a(first)) return map(first);
    const uint32_t alive = next_alive(first - 1);
    if (alive != kUnmatched && alive + 1 <= last) return map(alive + 1);
    // Nothing survived inside the sheet's lines; the range may go on into room.
    const uint32_t room = std::max(last_a_, content_a_) + 1;
    if (last >= room) return map(room);
    return std::nullopt;
}

std::optional<uint32_t> LineMap::map_last(uint32_t first, uint32_t last) const {
    if (identity_ || last == 0 || is_room_a(last)) return map(last);
    const uint32_t alive = prev_alive(last - 1);
    if (alive == kUnmatched || alive + 1 < first) return std::nullopt;
    return map(alive + 1);
}

std::optional<uint32_t> LineMap::map_back(uint32_t line) const {
    if (identity_ || line == 0) return line;
    if (is_room_b(line)) {
        const int64_t shifted = int64_t(line) - last_b_ + last_a_;
        if (shifted < 1) return std::nullopt;
        return uint32_t(shifted);
    }
    if (compact_) {
        std::optional<uint32_t> i = back_in_runs(line - 1);
        return i ? std::optional<uint32_t>(*i + 1) : std::nullopt;
    }
    const uint32_t i = b_to_a_[line - 1];
    if (i == kUnmatched) return std::nullopt;
    return i + 1;
}

SheetAlignment align_sheet(const Sheet& a, const std::vector<CellKey>& keys_a, const Sheet& b,
                           const std::vector<CellKey>& keys_b) {
    // The same content at the same addresses: nothing moved, and most sheets
    // of two versions are such. Their lines are not weighed one by one (a
    // cell in the grid's last row would make that a million lines).
    if (a.cells.size() == b.cells.size() && keys_a.size() == keys_b.size()) {
        bool same = true;
        size_t index = 0;
        for (auto ia = a.cells.begin(), ib = b.cells.begin(); same && ia != a.cells.end(); ++ia, ++ib, ++index)
            same = ia->first == ib->first && keys_a[index].exact == keys_b[index].exact;
        if (same) return SheetAlignment{};
    }
    const size_t row_count = std::max(max_line(a, true), max_line(b, true));
    const size_t col_count = std::max(max_line(a, false), max_line(b, false));
    SheetAlignment out;
    // Rows first as if no column moved, then columns through the rows found;
    // when columns did move, the rows are matched again through them.
    out.rows = align_axis(a, keys_a, b, keys_b, true, nullptr, nullptr, row_count);
    const std::vector<uint32_t> rows_b = partnered_lines(out.rows);
    out.cols = align_axis(a, keys_a, b, keys_b, false, &out.rows.a_to_b(), &rows_b, col_count);
    if (!out.cols.is_identity()) {
        const std::vector<uint32_t> cols_b = partnered_lines(out.cols);
        out.rows = align_axis(a, keys_a, b, keys_b, true, &out.cols.a_to_b(), &cols_b, row_count);
    }
    out.rows.drop_identity_tables();
    out.cols.drop_identity_tables();
    return out;
}

std::vector<StructureEdit> structure_edits(const std::string& sheet, const SheetAlignment& alignment,
                                           const Sheet& a, const Sheet& b) {
    std::vector<StructureEdit> out;
    add_edits(sheet, alignment.rows, true, a, b, out);
    add_edits(sheet, alignment.cols, false, a, b, out);
    return out;
}

}  // namespace cellvet
