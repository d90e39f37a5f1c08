/*
 * Keeps one computed value per stored cell in flat arrays indexed by slot, a slot being the cell's
 * place in the workbook's sheets laid end to end. The constructor fixes each sheet's first slot,
 * and slot turns a cell's address into its index. put packs a value into a kind byte and a 64-bit
 * payload, and get unpacks it; get reads only slots that contains reports as kept. Texts go into a
 * vector of shared strings and the payload holds their index. Short texts are found again by
 * content, so equal results share one entry.
 */
#include "recalc/eval_memo.h"

#include <bit>

namespace cellvet {
namespace {

// Texts up to this long are shared between the slots that hold them.
constexpr size_t kSharedTextBytes = 64;
// An Unsupported value keeps its cause in the top byte of its text index.
constexpr unsigned kCauseShift = 56;
// Text indexes must fit in the low 56 bits. For Text and Error the top byte stays 0, which get
// reads back as the Unsupported cause, the default of any value.
constexpr uint64_t kIndexBits = (uint64_t(1) << kCauseShift) - 1;

}  // namespace

EvalMemo::EvalMemo(const Workbook& workbook) : workbook_(workbook) {
    sheet_first_.reserve(workbook.sheets.size());
    // A running total of cell counts: sheets of 3 and 5 cells start at slots 0 and 3.
    size_t first = 0;
    for (const Sheet& sheet : workbook.sheets) {
        sheet_first_.push_back(first);
        first += sheet.cells.size();
    }
}

size_t EvalMemo::slot(size_t sheet, const Cell& cell) const {
    // The cells of a sheet lie in one array of (address, cell) entries.
    const CellMap& cells = workbook_.sheets[sheet].cells;
    const auto* first = reinterpret_cast<const char*>(&cells.begin()->second);
    const auto offset = size_t(reinterpret_cast<const char*>(&cell) - first);
    // The byte distance from the first entry's cell to this cell, divided by the entry size, is
    // the entry's index. The third entry sits 2 * sizeof(Entry) bytes on and gets index 2.
    return sheet_first_[sheet] + offset / sizeof(CellMap::Entry);
}

EvalValue EvalMemo::get(size_t slot) const {
    EvalValue value;
    // Kinds are stored one up, so this holds only for a slot whose byte is not kEmpty.
    value.kind = EvalValue::Kind(kinds_[slot] - 1);
    const uint64_t payload = payloads_[slot];
    switch (value.kind) {
        case EvalValue::Kind::Number: value.number = std::bit_cast<double>(payload); break;
        case EvalValue::Kind::Bool: value.boolean = payload != 0; break;
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Error:
        case EvalValue::Kind::Unsupported:
            value.text = texts_[payload & kIndexBits];
            value.cause = EvalValue::Cause(payload >> kCauseShift);
            break;
        case EvalValue::Kind::Blank:
        case EvalValue::Kind::Circular: break;
    }
    return value;
}

void EvalMemo::put(size_t slot, const EvalValue& value) {
    if (slots_ == 0) {
        slots_ = sheet_first_.empty() ? 0 : sheet_first_.back() + workbook_.sheets.back().cells.size();
        // make_unique zeroes the kind bytes. The payloads are left unset, because a payload is
        // read only after put has written it together with its kind.
        kinds_ = std::make_unique<uint8_t[]>(slots_);  // all kEmpty
        payloads_ = std::make_unique_for_overwrite<uint64_t[]>(slots_);
    }
    uint64_t payload = 0;
    switch (value.kind) {
        case EvalValue::Kind::Number: payload = std::bit_cast<uint64_t>(value.number); break;
        case EvalValue::Kind::Bool: payload = value.boolean ? 1 : 0; break;
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Error:
        case EvalValue::Kind::Unsupported: {
            const std::string_view text = value.text;
            if (text.size() <= kSharedTextBytes)
                if (auto it = short_texts_.find(text); it != short_texts_.end()) {
                    payload = it->second;
                    break;
                }
            payload = texts_.size();
            texts_.push_back(value.text);
            // The view is of the shared string itself, which never moves.
            if (text.size() <= kSharedTextBytes) short_texts_.emplace(texts_.back().str(), uint32_t(payload));
            break;
        }
        case EvalValue::Kind::Blank:
        case EvalValue::Kind::Circular: break;
    }
    if (value.kind == EvalValue::Kind::Unsupported) payload |= uint64_t(value.cause) << kCauseShift;
    // Counted only on a slot's first value, so replacing a value leaves size unchanged.
    if (kinds_[slot] == kEmpty) ++kept_;
    kinds_[slot] = uint8_t(uint8_t(value.kind) + 1);
    payloads_[slot] = payload;
}

}  // namespace cellvet
