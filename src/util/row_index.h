// Where each row starts in an array of records sorted by row: one slot per
// row when the rows used are dense enough, else the distinct rows for a
// binary search. Looking up a record is then a jump to its row and a short
// search along it, instead of a search over the whole array or a hash probe
// that misses the cache on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cellvet {

class RowIndex {
public:
    // Indexes records 0..count-1, whose rows row_of(i) never decrease.
    template <class RowOf>
    void build(uint32_t count, RowOf row_of) {
        starts_.clear();
        rows_.clear();
        count_ = count;
        if (count == 0) return;
        first_ = row_of(0);
        uint64_t span = uint64_t(row_of(count - 1)) - first_ + 1;
        dense_ = span <= uint64_t(count) * 2 + 64;
        if (dense_) {
            // starts_[r - first_] is the first record at or after row r.
            starts_.reserve(size_t(span) + 1);
            for (uint32_t i = 0; i < count; ++i) {
                uint64_t row = row_of(i) - first_;
                while (starts_.size() <= row) starts_.push_back(i);
            }
            starts_.push_back(count);
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t row = row_of(i);
                if (rows_.empty() || rows_.back() != row) {
                    rows_.push_back(row);
                    starts_.push_back(i);
                }
            }
            starts_.push_back(count);
        }
    }

    // The first record whose row is at least `row`.
    uint32_t first_at_or_after(uint32_t row) const;
    // The records of `row`: [first, last).
    struct Span {
        uint32_t first = 0, last = 0;
    };
    Span row(uint32_t row) const;

private:
    uint32_t count_ = 0;
    uint32_t first_ = 0;
    bool dense_ = true;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> rows_;  // sparse form: the distinct rows, ascending
};

}  // namespace cellvet
