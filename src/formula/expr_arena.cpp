#include "formula/expr_arena.h"

namespace cellvet {

uint32_t ExprArena::add_words(std::span<const uint32_t> words) {
    uint32_t offset = uint32_t(words_.size());
    words_.insert(words_.end(), words.begin(), words.end());
    return offset;
}

uint32_t ExprArena::intern(std::string_view text) {
    if (auto it = interned_.find(text); it != interned_.end()) return it->second;
    std::string_view stored = store_.emplace_back(text);
    uint32_t id = uint32_t(texts_.size());
    texts_.push_back(stored);
    interned_.emplace(stored, id);
    return id;
}

}  // namespace cellvet
