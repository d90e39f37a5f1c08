#include "model/text_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cellvet {
namespace {

// Small sheets get small chunks; big ones grow to this, which keeps the
// waste at the end of each chunk small against the chunk.
constexpr size_t kFirstChunk = 1024;
constexpr size_t kLargestChunk = 1 << 20;
constexpr size_t kRecordAlign = 4;

}  // namespace

char* TextStore::reserve_record(size_t bytes) {
    size_t padded = (bytes + kRecordAlign - 1) & ~(kRecordAlign - 1);
    if (padded > left_) {
        chunk_size_ = chunk_size_ == 0 ? kFirstChunk : std::min(chunk_size_ * 2, kLargestChunk);
        size_t size = std::max(chunk_size_, padded);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        allocated_ += size;
        // A record bigger than a chunk gets a chunk of its own size.
        next_ = chunks_.back().get();
        left_ = size;
    }
    char* record = next_;
    next_ += padded;
    left_ -= padded;
    return record;
}

CellText TextStore::add(std::string_view text) {
    auto size = uint32_t(text.size());
    char* record = reserve_record(sizeof size + text.size());
    std::memcpy(record, &size, sizeof size);
    if (!text.empty()) std::memcpy(record + sizeof size, text.data(), text.size());
    return CellText::view_of(record);
}

}  // namespace cellvet
