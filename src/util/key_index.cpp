#include "util/key_index.h"

#include <algorithm>
#include <bit>

namespace cellvet {

size_t KeyIndex::capacity_for(size_t n) { return std::bit_ceil(std::max<size_t>(16, n * 2)); }

size_t KeyIndex::slot_of(uint64_t key) const {
    // Keys are often packed coordinates; mixing spreads neighbouring cells apart.
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return size_t(h ^ (h >> 29)) & (slots_.size() - 1);
}

}  // namespace cellvet
