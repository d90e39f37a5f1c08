// What a formula reads: the formula cells it depends on (through ranges,
// 3-D references and defined names) and its references into other books.
// Defined names are followed at most kMaxNameDepth levels deep.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "audit/audit_run.h"

namespace cellvet::audit {

class PendingCells;

inline constexpr int kMaxNameDepth = 8;

// Appends the references of `expr`, written on sheet `own_sheet`, as items
// (names are not followed here). References that can never reach a formula
// cell (missing sheets, undefined names, single cells without formula text)
// leave no item.
// `own_cell` is the formula's cell, which [@Col] references read the row of.
// With `one_value` (an ordinary formula, not an array formula) a range read
// where one value is wanted gives only the cell in the formula's row or column.
void collect_ref_items(const WorkbookIndex& index, const Expr& expr, uint32_t own_sheet, std::vector<RefItem>& out,
                       CellAddr own_cell = {}, bool one_value = false);

// The precedent set of a formula on sheet `own_sheet` with the reference
// items [begin, end): the keys of the formula cells it reads, through names
// too, ascending and without repeats. Each key collected costs `budget` one
// unit; once it is spent the set is left incomplete. With `pending`, ranges
// give only the formula cells still pending there.
std::vector<uint64_t> precedent_set(const WorkbookIndex& index, const RefItem* begin, const RefItem* end,
                                    uint32_t own_sheet, CellAddr own_cell = {}, WorkBudget* budget = nullptr,
                                    PendingCells* pending = nullptr);

// Counts external-book reference occurrences, including every occurrence
// met again through defined names. Counts per name and depth are kept, so
// names that fan out to other names cost linear time, not exponential.
class ExternalRefCounter {
public:
    explicit ExternalRefCounter(const WorkbookIndex& index);
    // `own_sheet`: the sheet of the formula, which the names it uses are looked up from.
    uint64_t count(const Expr& expr, uint32_t own_sheet, int depth = 0);

private:
    uint64_t name_count(uint32_t name, uint32_t own_sheet, int depth);

    const WorkbookIndex& index_;
    // By name and depth, for the sheet memo_sheet_.
    std::unordered_map<uint64_t, uint64_t> memo_;
    uint32_t memo_sheet_ = UINT32_MAX;
};

}  // namespace cellvet::audit
