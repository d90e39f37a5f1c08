// An index from 64-bit keys to positions in the owner's array, in one flat
// open-addressed table of positions: four bytes a slot, no allocation per
// key. The keys stay in the owner's records; `key_of(position)` reads them.
// For indexes over a million records, where a node-based hash map costs
// several times the data it indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cellvet {

class KeyIndex {
public:
    // Room for `n` keys without growing.
    template <class KeyOf>
    void reserve(size_t n, KeyOf key_of) {
        size_t wanted = capacity_for(n);
        if (wanted > slots_.size()) rebuild(wanted, key_of);
    }

    // Adds `position`, whose key is key_of(position), unless that key is
    // already there; true when it was new.
    template <class KeyOf>
    bool insert(uint32_t position, KeyOf key_of) {
        if (capacity_for(size_ + 1) > slots_.size()) rebuild(capacity_for(size_ + 1), key_of);
        uint64_t key = key_of(position);
        for (size_t i = slot_of(key);; i = next(i)) {
            if (slots_[i] == kEmpty) {
                slots_[i] = position;
                ++size_;
                return true;
            }
            if (key_of(slots_[i]) == key) return false;
        }
    }

    template <class KeyOf>
    std::optional<uint32_t> find(uint64_t key, KeyOf key_of) const {
        if (slots_.empty()) return std::nullopt;
        for (size_t i = slot_of(key);; i = next(i)) {
            if (slots_[i] == kEmpty) return std::nullopt;
            if (key_of(slots_[i]) == key) return slots_[i];
        }
    }

    size_t size() const { return size_; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // At most half full, so probe runs stay short.
    static size_t capacity_for(size_t n);
    size_t slot_of(uint64_t key) const;
    size_t next(size_t slot) const { return (slot + 1) & (slots_.size() - 1); }

    template <class KeyOf>
    void rebuild(size_t capacity, KeyOf key_of) {
        std::vector<uint32_t> old = std::move(slots_);
        slots_.assign(capacity, kEmpty);
        for (uint32_t position : old) {
            if (position == kEmpty) continue;
            size_t i = slot_of(key_of(position));
            while (slots_[i] != kEmpty) i = next(i);
            slots_[i] = position;
        }
    }

    std::vector<uint32_t> slots_;
    size_t size_ = 0;
};

}  // namespace cellvet
