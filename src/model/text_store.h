// Append-only storage for the texts of one sheet (or one shared string
// table): records of a 4-byte length and the bytes, packed into chunks that
// are never reallocated, so a CellText viewing a record stays valid for as
// long as the store lives, wherever the store's owner is moved.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "model/cell_text.h"

namespace cellvet {

class TextStore {
public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // Copies `text` into the store and gives a view of it.
    CellText add(std::string_view text);
    // Bytes held in chunks (for measuring).
    size_t allocated_bytes() const { return allocated_; }

private:
    char* reserve_record(size_t bytes);

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t chunk_size_ = 0;
    size_t allocated_ = 0;
};

}  // namespace cellvet
