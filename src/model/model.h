// The in-memory picture of one loaded workbook. Built once by load_workbook,
// read-only afterwards, owned by the job that loaded it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/cell_text.h"
#include "model/text_store.h"
#include "util/file_identity.h"
#include "util/huge_pages.h"
#include "util/row_index.h"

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

// A cached (or computed) cell value. Tags are in the declared order. Kept in
// 16 bytes, because a sheet holds up to a million of them: the number and the
// text share their place, so `text` may be read only for Text and Error.
struct CellValue {
    enum class Kind : uint8_t { Empty, Number, Text, Bool, Error };

    union {
        double number;
        CellText text;  // the text of Text, the code of Error
    };
    Kind kind = Kind::Empty;
    bool boolean = false;

    CellValue() : number(0.0) {}
    CellValue(const CellValue& other) : kind(other.kind), boolean(other.boolean) {
        if (other.holds_text()) new (&text) CellText(other.text);
        else number = other.number;
    }
    CellValue(CellValue&& other) noexcept : kind(other.kind), boolean(other.boolean) {
        if (other.holds_text()) new (&text) CellText(std::move(other.text));
        else number = other.number;
    }
    CellValue& operator=(const CellValue& other) {
        if (this != &other) {
            CellValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CellValue& operator=(CellValue&& other) noexcept {
        if (this == &other) return *this;
        if (holds_text()) text.~CellText();
        kind = other.kind;
        boolean = other.boolean;
        if (other.holds_text()) new (&text) CellText(std::move(other.text));
        else number = other.number;
        return *this;
    }
    ~CellValue() {
        if (holds_text()) text.~CellText();
    }

    static CellValue empty() { return {}; }
    static CellValue make_number(double x) {
        CellValue v;
        v.kind = Kind::Number;
        v.number = x;
        return v;
    }
    // A text owning a copy of `s`.
    static CellValue make_text(std::string_view s) { return make_text(CellText(s)); }
    // A text as the model stores it (usually a view of a TextStore record).
    static CellValue make_text(CellText s) { return with_text(Kind::Text, std::move(s)); }
    static CellValue make_bool(bool b) {
        CellValue v;
        v.kind = Kind::Bool;
        v.boolean = b;
        return v;
    }
    static CellValue make_error(std::string_view code) { return make_error(CellText(code)); }
    static CellValue make_error(CellText code) { return with_text(Kind::Error, std::move(code)); }

    bool is_empty() const { return kind == Kind::Empty; }
    bool is_number() const { return kind == Kind::Number; }
    bool is_text() const { return kind == Kind::Text; }
    bool is_bool() const { return kind == Kind::Bool; }
    bool is_error() const { return kind == Kind::Error; }
    bool holds_text() const { return kind == Kind::Text || kind == Kind::Error; }

    // Structural equality (numbers compared bit-for-bit as doubles with ==).
    friend bool operator==(const CellValue& a, const CellValue& b);

private:
    static CellValue with_text(Kind kind, CellText s) {
        CellValue v;
        new (&v.text) CellText(std::move(s));
        v.kind = kind;
        return v;
    }
};

enum class FormulaKind : uint8_t {
    Normal = 0,
    SharedMaster = 1,
    SharedChild = 2,
    Array = 3,
    DataTable = 4,
};

// 24 bytes: the formula kind sits in the value's tail padding.
struct Cell {
    Cell() = default;
    // `formula` without the leading '='; a loose string is copied.
    Cell(CellValue v, std::optional<std::string_view> formula_text = std::nullopt,
         FormulaKind kind = FormulaKind::Normal)
        : value(std::move(v)), formula_kind(kind) {
        if (formula_text) formula = CellText(*formula_text);
    }
    Cell(CellValue v, CellText formula_text, FormulaKind kind = FormulaKind::Normal)
        : value(std::move(v)), formula_kind(kind), formula(std::move(formula_text)) {}

    [[no_unique_address]] CellValue value;
    FormulaKind formula_kind = FormulaKind::Normal;
    CellText formula;  // without the leading '='; present iff the cell has a formula
};

// The cells of one sheet, ordered by (row, column). A sorted vector rather than
// a node-based tree: sheets hold up to a million cells, and consumers mostly
// iterate in order or look up by binary search.
class CellMap {
public:
    using Entry = std::pair<CellAddr, Cell>;
    using Entries = std::vector<Entry, HugePageAllocator<Entry>>;
    using const_iterator = Entries::const_iterator;

    // Stores `cell` at `addr`, replacing an earlier cell at the same address.
    // Returns true when the address was new. Cells arriving in ascending order
    // cost O(1); out-of-order arrivals switch to a hash index so that hostile
    // orderings stay O(n log n) overall. Call finish() before reading.
    bool insert_or_assign(CellAddr addr, Cell cell);
    // Sorts the entries if anything arrived out of order, drops the hash
    // index and indexes the rows for find().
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
    Entries entries_;
    std::unordered_map<uint64_t, size_t> index_;  // only used after an out-of-order insert
    bool sorted_ = true;
    // Where each row starts; built by finish(), dropped by the next insert.
    RowIndex rows_;
    bool rows_built_ = false;
};
static_assert(sizeof(CellMap::Entry) <= 32, "a stored cell should stay within 32 bytes");


struct Sheet {
    std::string name;
    bool hidden = false;
    CellMap cells;
    std::vector<CellRange> merges;
    std::optional<CellRange> dimension;
    std::vector<uint32_t> hidden_rows;  // rows marked hidden, ascending
    uint64_t data_validations = 0;
    bool part_missing = false;  // listed by the workbook, but its part was not found
    // Where the sheet's cell texts live: its own texts (formulas, inline and
    // formula-result strings, error codes) and the workbook's shared strings.
    // Shared, so that a Sheet copied or moved anywhere keeps its views valid.
    std::shared_ptr<TextStore> texts = std::make_shared<TextStore>();
    std::shared_ptr<const TextStore> shared_texts;
};

struct DefinedName {
    std::string name;
    std::string refers_to;
    std::optional<std::string> scope;  // sheet name; absent = workbook scope
    bool hidden = false;               // kept out of the application's name lists
};

// Parts beside the sheets that can run code or reach outside the file.
struct PackageContents {
    bool vba_project = false;              // macros (xl/vbaProject.bin)
    std::vector<std::string> connections;  // names of external data connections
    uint32_t query_tables = 0;             // tables filled from a connection
    uint32_t ole_objects = 0;              // embedded or linked objects (xl/embeddings/)
    uint32_t activex_controls = 0;         // controls (xl/activeX/)
};

struct ExternalLink {
    std::string target;
    std::vector<std::string> sheet_names;
    std::vector<DefinedName> defined_names;
    // external sheet index -> cached cells
    std::map<uint32_t, std::map<CellAddr, CellValue>> cached;
    // Where its cached texts live, as for a Sheet.
    std::shared_ptr<TextStore> texts = std::make_shared<TextStore>();
    std::shared_ptr<const TextStore> shared_texts;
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
    // Dates count days from 1904-01-01 (workbookPr date1904), not from 1900.
    bool date1904 = false;
    PackageContents package;
    // The program that saved the file (docProps/app.xml), "" when unknown:
    // CHAR and CODE of the application for the Mac use the Mac's code page.
    std::string application;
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
