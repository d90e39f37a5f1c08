// Which rows and columns of a sheet in the old workbook became which in the
// new one: lines are matched by signatures of their cells (values, and
// formulas in their position-independent pattern form), so a row inserted
// above a table still lets every row of the table find its old self.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diff/diff_report.h"
#include "model/model.h"

namespace cellvet {

// What a stored cell holds, hashed for matching: `exact` tells values and
// formula patterns apart, `loose` ignores where a formula's references point
// (so a formula whose reference was moved by an insertion still pairs).
// Both are 0 for a cell without content (no value, no formula).
struct CellKey {
    uint64_t exact = 0;
    uint64_t loose = 0;
};

// One key per stored cell of `sheet`, in the sheet's cell order.
std::vector<CellKey> cell_keys(const Sheet& sheet);

// How the lines (rows or columns) of one axis of the old sheet meet those of
// the new one. Line numbers are 1-based, as in A1 references.
class LineMap {
public:
    LineMap() = default;
    // `a_to_b[i]`: the 0-based partner of old line i + 1, or kUnmatched;
    // `moved[i]`: the partner was found out of order. `content_a` and
    // `content_b` are the last lines holding cells on each side; lines past
    // them are room, not content, and shift with the lines before them.
    LineMap(std::vector<uint32_t> a_to_b, std::vector<bool> moved, size_t b_size, uint32_t content_a,
            uint32_t content_b);

    // The new number of old line `line`; nullopt when it was deleted. Lines
    // past the last partnered line keep their distance from it.
    std::optional<uint32_t> map(uint32_t line) const;
    // Range corners: the new number of the first (last) line of [first,
    // last] that survived; nullopt when none did.
    std::optional<uint32_t> map_first(uint32_t first, uint32_t last) const;
    std::optional<uint32_t> map_last(uint32_t first, uint32_t last) const;
    // The old number of new line `line`; nullopt when it was inserted.
    std::optional<uint32_t> map_back(uint32_t line) const;
    // True when every line kept its number.
    bool is_identity() const { return identity_; }
    // Frees the per-line tables of a map that changes nothing: map() and the
    // others answer without them, and a diff holds every sheet's map at once
    // (a sheet with a cell in its last row would hold 8 MB for nothing).
    // The table accessors are empty afterwards.
    void drop_identity_tables();
    // Keeps only the runs of lines that moved together (a handful where the
    // tables hold a million lines) and answers map() and the others by
    // binary search over them. The table accessors are empty afterwards.
    void compact();

    const std::vector<uint32_t>& a_to_b() const { return a_to_b_; }
    const std::vector<uint32_t>& b_to_a() const { return b_to_a_; }
    const std::vector<bool>& moved() const { return moved_; }

private:
    // Lines a .. a + length - 1 (0-based) became b .. b + length - 1.
    struct Run {
        uint32_t a = 0, b = 0, length = 0;
    };
    // The run holding old line `i` (0-based), else the first after it; and the
    // same for new line `j` over the runs ordered by b.
    size_t run_at_or_after(uint32_t i) const;
    std::optional<uint32_t> partner_in_runs(uint32_t i) const;
    std::optional<uint32_t> back_in_runs(uint32_t j) const;
    uint32_t next_alive(uint32_t i) const;
    uint32_t prev_alive(uint32_t i) const;

    std::vector<uint32_t> a_to_b_, b_to_a_;
    std::vector<bool> moved_;
    // For each old line, the nearest surviving line at or after (before) it.
    std::vector<uint32_t> next_alive_, prev_alive_;
    bool compact_ = false;
    std::vector<Run> runs_;             // by a
    std::vector<uint32_t> runs_by_b_;   // indexes into runs_, by b
    uint32_t last_a_ = 0, last_b_ = 0;  // the last partnered pair, 1-based; 0 without one
    uint32_t content_a_ = 0, content_b_ = 0;
    bool is_room_a(uint32_t line) const { return line > last_a_ && line > content_a_; }
    bool is_room_b(uint32_t line) const { return line > last_b_ && line > content_b_; }
    bool identity_ = true;
};

struct SheetAlignment {
    LineMap rows;
    LineMap cols;
    bool is_identity() const { return rows.is_identity() && cols.is_identity(); }
};

// Aligns the rows and columns of `a` (old) and `b` (new), given their cell keys.
SheetAlignment align_sheet(const Sheet& a, const std::vector<CellKey>& keys_a, const Sheet& b,
                           const std::vector<CellKey>& keys_b);

// The inserted, deleted and moved runs of rows, then of columns, named under
// `sheet`. A run of empty lines at the end of a sheet is no edit.
std::vector<StructureEdit> structure_edits(const std::string& sheet, const SheetAlignment& alignment,
                                           const Sheet& a, const Sheet& b);

}  // namespace cellvet
