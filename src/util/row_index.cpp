/*
 * Answers lookups from the table that build fills. The dense form indexes starts_ by the row's
 * offset from first_; the sparse form binary-searches the distinct rows for the slot.
 */
#include "util/row_index.h"

#include <algorithm>

namespace cellvet {

uint32_t RowIndex::first_at_or_after(uint32_t row) const {
    if (count_ == 0 || row <= first_) return 0;
    if (dense_) {
        uint64_t at = uint64_t(row) - first_;
        return at < starts_.size() ? starts_[size_t(at)] : count_;
    }
    // A row past every stored row lands on the final slot, which holds count_.
    size_t at = size_t(std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin());
    return starts_[at];
}

RowIndex::Span RowIndex::row(uint32_t row) const {
    if (count_ == 0 || row < first_) return {};
    if (dense_) {
        uint64_t at = uint64_t(row) - first_;
        if (at + 1 >= starts_.size()) return {};
        return {starts_[size_t(at)], starts_[size_t(at) + 1]};
    }
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
    if (it == rows_.end() || *it != row) return {};
    size_t at = size_t(it - rows_.begin());
    return {starts_[at], starts_[at + 1]};
}

}  // namespace cellvet
