// The in-memory picture of one loaded workbook. Built once by load_workbook,
// read-only afterwards, owned by the job that loaded it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/file_identity.h"

namespace cellvet {

inline constexpr uint32_t kMaxRow = 1048576;
inline constexpr uint32_t kMaxCol = 16384;

struct CellAddr {
    uint32_t row = 0;
    uint32_t col = 0;

    friend constexpr auto operator<=>(const CellAddr&, const CellAddr&) = default;
    // Packs row and column into one sortable key (row-major order).
    constexpr uint64_t key() const { return (uint64_t(row) << 32) | col; }
};

// (sheet index, row, column) packed into one key whose numeric order is sheet
// order, then row-major order: rows need 21 bits (up to 2^20), columns 15.
constexpr uint64_t sheet_cell_key(uint64_t sheet, uint32_t row, uint32_t col) {
    return (sheet << 40) | (uint64_t(row) << 16) | col;
}

struct SheetCell {
    uint32_t sheet = 0;
    CellAddr addr;
};
constexpr SheetCell unpack_sheet_cell_key(uint64_t key) {
    return {uint32_t(key >> 40), CellAddr{uint32_t((key >> 16) & 0xFFFFFF), uint32_t(key & 0xFFFF)}};
}

struct CellRange {
    uint32_t first_row = 0;
    uint32_t first_col = 0;
    uint32_t last_row = 0;
    uint32_t last_col = 0;

    friend constexpr bool operator==(const CellRange&, const CellRange&) = default;
    // Builds a range from two corners in any order.
    static CellRange normalized(CellAddr a, CellAddr b);
    // The one cell the range gives where a single value is wanted, read from
    // the cell `own` (implicit intersection): the cell in own's row of a
    // column of cells, in own's column of a row of cells, or where both
    // cross; none when own lies beside it.
    std::optional<CellAddr> meeting(CellAddr own) const;
};

// A cached (or computed) cell value. Tags are in the declared order.
struct CellValue {
    enum class Kind : uint8_t { Empty, Number, Text, Bool, Error };

    Kind kind = Kind::Empty;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // the text of Text, the code of Error

    static CellValue empty() { return {}; }
    static CellValue make_number(double x) {
        CellValue v;
        v.kind = Kind::Number;
        v.number = x;
        return v;
    }
    static CellValue make_text(std::string s) {
        CellValue v;
        v.kind = Kind::Text;
        v.text = std::move(s);
        return v;
    }
    static CellValue make_bool(bool b) {
        CellValue v;
        v.kind = Kind::Bool;
        v.boolean = b;
        return v;
    }
    static CellValue make_error(std::string code) {
        CellValue v;
        v.kind = Kind::Error;
        v.text = std::move(code);
        return v;
    }

    bool is_empty() const { return kind == Kind::Empty; }
    bool is_number() const { return kind == Kind::Number; }
    bool is_text() const { return kind == Kind::Text; }
    bool is_bool() const { return kind == Kind::Bool; }
    bool is_error() const { return kind == Kind::Error; }

    // Structural equality (numbers compared bit-for-bit as doubles with ==).
    friend bool operator==(const CellValue& a, const CellValue& b);
};

enum class FormulaKind : uint8_t {
    Normal = 0,
    SharedMaster = 1,
    SharedChild = 2,
    Array = 3,
    DataTable = 4,
};

struct Cell {
    CellValue value;
    std::optional<std::string> formula;  // without the leading '='; present iff the cell has a formula
    FormulaKind formula_kind = FormulaKind::Normal;
};

// The cells of one sheet, ordered by (row, column). A sorted vector rather than
// a node-based tree: sheets hold up to a million cells, and consumers mostly
// iterate in order or look up by binary search.
class CellMap {
public:
    using Entry = std::pair<CellAddr, Cell>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // Stores `cell` at `addr`, replacing an earlier cell at the same address.
    // Returns true when the address was new. Cells arriving in ascending order
    // cost O(1); out-of-order arrivals switch to a hash index so that hostile
    // orderings stay O(n log n) overall. Call finish() before reading.
    bool insert_or_assign(CellAddr addr, Cell cell);
    // Sorts the entries if anything arrived out of order and drops the index.
    void finish();

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const Cell* find(CellAddr addr) const;
    Cell* find(CellAddr addr);  // for the reader, after finish()
    void reserve(size_t n);
    // First entry at or after addr (for walking a rectangle row by row).
    const_iterator lower_bound(CellAddr addr) const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<uint64_t, size_t> index_;  // only used after an out-of-order insert
    bool sorted_ = true;
};


struct Sheet {
    std::string name;
    bool hidden = false;
    CellMap cells;
    std::vector<CellRange> merges;
    std::optional<CellRange> dimension;
    uint64_t data_validations = 0;
    bool part_missing = false;  // listed by the workbook, but its part was not found
};

struct DefinedName {
    std::string name;
    std::string refers_to;
    std::optional<std::string> scope;  // sheet name; absent = workbook scope
};

struct ExternalLink {
    std::string target;
    std::vector<std::string> sheet_names;
    std::vector<DefinedName> defined_names;
    // external sheet index -> cached cells
    std::map<uint32_t, std::map<CellAddr, CellValue>> cached;
};

// A table (list object) of a sheet, from its table part.
struct Table {
    std::string name;
    std::string display_name;  // the name formulas use
    uint32_t sheet = 0;        // index into Workbook::sheets
    CellRange range;           // header and totals rows included
    uint32_t header_rows = 1;
    uint32_t totals_rows = 0;
    std::vector<std::string> columns;  // left to right
};

struct Workbook {
    std::vector<Sheet> sheets;
    std::vector<Table> tables;
    std::vector<DefinedName> defined_names;
    std::vector<ExternalLink> external_links;
    std::vector<std::string> parse_warnings;
    bool full_calc_on_load = false;
    bool calc_mode_manual = false;
    // The file this workbook was read from, so a report is never written over it.
    std::optional<FileIdentity> source_file;
};

// Column letters of a column number ("A" for 1, "XFD" for 16384, "" for 0).
std::string column_letters(uint32_t col);
// A1 text of an address: "B7".
std::string a1_text(CellAddr addr);
// Parses a cell reference such as "A1", "$B$7" or " c3 "; nullopt when it is not one.
std::optional<CellAddr> parse_cell_ref(std::string_view text);
// The one display text of a value used in messages, reports, diffs and dumps.
std::string display_text(const CellValue& value);

}  // namespace cellvet
