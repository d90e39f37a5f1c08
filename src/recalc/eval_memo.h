// The values a run of the evaluator has computed, kept by cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/model.h"
#include "recalc/eval_value.h"

namespace cellvet {

// One slot per stored cell of the workbook, numbered by the cell's place in
// its sheet's CellMap, so that finding a value costs no look-up: a kind byte
// and eight bytes of payload each (a number, a boolean, or the index of a
// text). The slots are made on the first value kept, as a run that keeps
// none should cost nothing. Short texts are kept once per distinct text.
class EvalMemo {
public:
    explicit EvalMemo(const Workbook& workbook);

    // The slot of `cell`, which the workbook stores on `sheet` (found through
    // its CellMap, or read from it by iterator).
    size_t slot(size_t sheet, const Cell& cell) const;

    bool contains(size_t slot) const { return slot < slots_ && kinds_[slot] != kEmpty; }
    // The value kept in a slot that contains one.
    EvalValue get(size_t slot) const;
    // Keeps `value` in the slot, replacing what it held.
    void put(size_t slot, const EvalValue& value);
    // How many slots hold a value.
    size_t size() const { return kept_; }
    // How many slots the workbook's cells need.
    size_t slot_count() const {
        return sheet_first_.empty() ? 0 : sheet_first_.back() + workbook_.sheets.back().cells.size();
    }

private:
    static constexpr uint8_t kEmpty = 0;  // otherwise the value's kind + 1

    const Workbook& workbook_;
    std::vector<size_t> sheet_first_;  // slot of each sheet's first cell
    size_t slots_ = 0;                 // made so far: none, or one per cell
    std::unique_ptr<uint8_t[]> kinds_;
    std::unique_ptr<uint64_t[]> payloads_;
    std::vector<SharedText> texts_;
    // Short texts already in texts_, by content: a column of IF(...,"big",
    // "small") keeps two texts, not one per cell.
    std::unordered_map<std::string_view, uint32_t> short_texts_;
    size_t kept_ = 0;
};

}  // namespace cellvet
