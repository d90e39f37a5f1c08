/*
 * Holds the model's out-of-line code: corner normalization and implicit intersection for ranges,
 * value equality, the CellMap cell store, and conversion between column numbers, A1 text and
 * display text. A loader fills a CellMap through insert_or_assign, which appends in O(1) while
 * addresses rise and switches to a hash index at the first one that does not. finish() then sorts,
 * drops that index and builds the row index that lower_bound and find rely on, so reads belong
 * after finish().
 */
#include "model/model.h"

#include <algorithm>
#include <utility>

#include "util/float_text.h"
#include "util/huge_pages.h"
#include "util/text.h"

namespace cellvet {

CellRange CellRange::normalized(CellAddr a, CellAddr b) {
    return CellRange{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                     std::max(a.col, b.col)};
}

// Each axis is resolved on its own: a one-row or one-column side always gives its single index,
// and otherwise own's coordinate must fall inside. For B2:B10 read from D5 that gives B5; from D12
// it gives none; for B2:D2 read from C7 it gives C2.
std::optional<CellAddr> CellRange::meeting(CellAddr own) const {
    auto meet = [](uint32_t first, uint32_t last, uint32_t at) -> std::optional<uint32_t> {
        if (first == last) return first;
        if (at >= first && at <= last) return at;
        return std::nullopt;
    };
    auto row = meet(first_row, last_row, own.row);
    auto col = meet(first_col, last_col, own.col);
    if (!row || !col) return std::nullopt;
    return CellAddr{*row, *col};
}

// Numbers use double ==, so a NaN never equals itself and 0.0 equals -0.0. Texts and errors
// compare by bytes, so an owned text equals a store view of the same bytes.
bool operator==(const CellValue& a, const CellValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case CellValue::Kind::Empty: return true;
        case CellValue::Kind::Number: return a.number == b.number;
        case CellValue::Kind::Bool: return a.boolean == b.boolean;
        case CellValue::Kind::Text:
        case CellValue::Kind::Error: return a.text.view() == b.text.view();
    }
    return false;
}

bool CellMap::insert_or_assign(CellAddr addr, Cell cell) {
    // An insert may move or add entries, so the row spans built by finish() no longer hold.
    rows_built_ = false;
    if (index_.empty()) {
        // Fast path while no index exists: a strictly larger address is appended, and one equal to
        // the last entry replaces it. Inserting A1, B1, A2 stays here; a later A1 (below A2)
        // builds the index.
        if (entries_.empty() || entries_.back().first < addr) {
            entries_.emplace_back(addr, std::move(cell));
            return true;
        }
        if (entries_.back().first == addr) {
            entries_.back().second = std::move(cell);
            return false;
        }
        // First out-of-order arrival: index everything stored so far.
        index_.reserve(entries_.size() * 2);
        for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first.key(), i);
    }
    // The new entry will land at entries_.size(), so that position is recorded before the
    // emplace_back; an existing key replaces its cell in place and leaves the order unchanged.
    auto [it, inserted] = index_.try_emplace(addr.key(), entries_.size());
    if (!inserted) {
        entries_[it->second].second = std::move(cell);
        return false;
    }
    // Only the last entry is compared, which is enough to learn whether finish() must sort.
    if (!entries_.empty() && addr < entries_.back().first) sorted_ = false;
    entries_.emplace_back(addr, std::move(cell));
    return true;
}

void CellMap::finish() {
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.first < b.first; });
        sorted_ = true;
    }
    // Sorting moves entries away from the positions the index holds, so the index is dropped; with
    // it empty, later inserts go back to the fast path against the now sorted tail.
    index_ = {};
    rows_.build(uint32_t(entries_.size()), [this](uint32_t i) { return entries_[i].first.row; });
    rows_built_ = true;
}

// With the row index built, the binary search runs only over the entries of addr's row; when that
// row has none, the first entry of a later row is the answer. Without it, the search covers the
// whole vector, which needs it sorted.
CellMap::const_iterator CellMap::lower_bound(CellAddr addr) const {
    auto first = entries_.begin();
    auto last = entries_.end();
    if (rows_built_) {
        RowIndex::Span row = rows_.row(addr.row);
        if (row.first == row.last) return first + rows_.first_at_or_after(addr.row);
        last = first + row.last;
        first += row.first;
    }
    return std::lower_bound(first, last, addr, [](const Entry& e, CellAddr a) { return e.first < a; });
}

const Cell* CellMap::find(CellAddr addr) const {
    auto it = lower_bound(addr);
    if (it == entries_.end() || it->first != addr) return nullptr;
    return &it->second;
}

void CellMap::reserve(size_t n) {
    entries_.reserve(n);
}

Cell* CellMap::find(CellAddr addr) {
    return const_cast<Cell*>(std::as_const(*this).find(addr));
}

// Bijective base 26: subtracting 1 before each digit makes 26 give "Z" rather than a zero digit.
// For 28: 27 % 26 = 1 gives 'B' and 27 / 26 = 1; then 0 gives 'A' and the column becomes 0, so the
// reversed text is "AB".
std::string column_letters(uint32_t col) {
    std::string out;
    while (col > 0) {
        out += char('A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::string a1_text(CellAddr addr) {
    return column_letters(addr.col) + std::to_string(addr.row);
}

std::optional<CellAddr> parse_cell_ref(std::string_view text) {
    text = trim_ws(text);
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    size_t digit = text.find_first_of("0123456789");
    if (digit == std::string_view::npos || digit == 0) return std::nullopt;
    std::string_view letters = text.substr(0, digit);
    // Drops the '$' that sits before the row digits in "$B$7".
    if (letters.back() == '$') letters.remove_suffix(1);
    // More than three letters cannot stay within column XFD.
    if (letters.empty() || letters.size() > 3) return std::nullopt;
    uint32_t col = 0;
    for (char c : letters) {
        // Clearing bit 0x20 upper-cases ASCII letters; anything else lands outside A..Z and is
        // rejected.
        char up = char(c & ~0x20);
        if (up < 'A' || up > 'Z') return std::nullopt;
        col = col * 26 + uint32_t(up - 'A' + 1);
    }
    if (col > kMaxCol) return std::nullopt;
    uint64_t row = 0;
    for (char c : text.substr(digit)) {
        if (c < '0' || c > '9') return std::nullopt;
        row = row * 10 + uint64_t(c - '0');
        // Stops the row from overflowing on long digit runs before the range check; "A0" fails at
        // the next check.
        if (row > 0xFFFFFFFFull) return std::nullopt;
    }
    if (row < 1 || row > kMaxRow) return std::nullopt;
    return CellAddr{uint32_t(row), col};
}

std::string display_text(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Empty: return "";
        case CellValue::Kind::Number: return number_text(value.number);
        case CellValue::Kind::Text:
            // size() counts bytes, so the 1000 limit is in bytes; longer texts keep
            // first_chars(text, 1000) and gain an ellipsis and a note.
            if (value.text.size() <= 1000) return value.text.str();
            return std::string(first_chars(value.text, 1000)) + "\xE2\x80\xA6 (truncated)";
        case CellValue::Kind::Bool: return value.boolean ? "TRUE" : "FALSE";
        case CellValue::Kind::Error: return value.text.str();
    }
    return "";
}

}  // namespace cellvet
