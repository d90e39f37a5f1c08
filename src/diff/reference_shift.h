// Formulas compared through an alignment: the spreadsheet application moves
// the references of every formula when rows or columns are inserted, deleted
// or moved, so an old formula is compared with the new one as the
// application would have rewritten it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "diff/sheet_alignment.h"
#include "formula/expr.h"

namespace cellvet {

// The alignment of every paired sheet, found by the old sheet's name
// (ignoring ASCII case, as references do).
class SheetShifts {
public:
    void add(const std::string& old_name, const SheetAlignment* alignment);
    // nullptr for a sheet that was not paired: its references stay as written.
    const SheetAlignment* find(std::string_view old_name) const;
    // True when some paired sheet had rows or columns inserted, deleted or moved.
    bool any_shift() const { return any_shift_; }

private:
    std::unordered_map<std::string, const SheetAlignment*> by_name_;
    bool any_shift_ = false;
};

// True when `now` is `old` with its references moved by the alignments:
// references without a sheet through `own`, the others through their sheet's.
// A single-cell reference into a deleted line must have become #REF!; a range
// shrinks to its surviving lines.
bool same_after_shift(const Expr& old, const Expr& now, const SheetAlignment& own, const SheetShifts& shifts);

}  // namespace cellvet
