/*
 * Holds the growing stores of an expression arena: a word store addressed by offset, text bytes in
 * chunks that are never moved while the arena lives, and a text table that gives each distinct
 * text one id. intern scans a short table and switches to a hash index once the table grows.
 * append copies another arena's nodes and words raw and re-interns its texts.
 */
#include "formula/expr_arena.h"

#include <algorithm>

namespace cellvet {

uint32_t ExprArena::add_words(std::span<const uint32_t> words) {
    uint32_t offset = uint32_t(words_.size());
    if (words_.capacity() == 0) words_.reserve(std::max<size_t>(16, words.size()));  // most formulas fit
    words_.insert(words_.end(), words.begin(), words.end());
    return offset;
}

namespace {

// Texts an arena looks through one by one before it builds a hash index.
constexpr size_t kScannedTexts = 16;
constexpr size_t kMaxChunk = 64 * 1024;

}  // namespace

std::string_view ExprArena::store(std::string_view text) {
    if (text.empty()) return {};
    // If the text does not fit, the rest of the current chunk is abandoned and a new chunk of
    // max(next_chunk_, text size) bytes is made; chunk sizes run 256, 512 and so on up to 64 KiB,
    // and a 1000-byte text arriving while next_chunk_ is 256 gets a chunk of exactly 1000 bytes.
    if (text.size() > chunk_left_) {
        const size_t size = std::max(next_chunk_, text.size());
        if (chunks_.capacity() == 0) chunks_.reserve(4);
        chunks_.push_back(std::make_unique<char[]>(size));
        chunk_at_ = chunks_.back().get();
        chunk_left_ = size;
        next_chunk_ = std::min(next_chunk_ * 2, kMaxChunk);
    }
    std::copy(text.begin(), text.end(), chunk_at_);
    std::string_view stored(chunk_at_, text.size());
    chunk_at_ += text.size();
    chunk_left_ -= text.size();
    return stored;
}

uint32_t ExprArena::intern(std::string_view text) {
    // Once there are more than 16 texts, the next lookup builds the index from every stored text.
    if (texts_.size() <= kScannedTexts) {
        for (size_t i = 0; i < texts_.size(); ++i)
            if (texts_[i] == text) return uint32_t(i);
    } else {
        if (interned_.empty())
            for (size_t i = 0; i < texts_.size(); ++i) interned_.emplace(texts_[i], uint32_t(i));
        if (auto it = interned_.find(text); it != interned_.end()) return it->second;
    }
    const uint32_t id = uint32_t(texts_.size());
    if (texts_.capacity() == 0) texts_.reserve(8);
    texts_.push_back(store(text));
    // Once the index is built, it must learn each new text, or later lookups would intern
    // duplicates.
    if (!interned_.empty()) interned_.emplace(texts_.back(), id);
    return id;
}

ExprArena::Appended ExprArena::append(const ExprArena& other) {
    Appended at{ExprId(nodes_.size()), uint32_t(words_.size()), {}};
    at.text_ids.reserve(other.texts_.size());
    // Texts are interned in `other`'s order; a text this arena already holds maps to its existing
    // id.
    for (const std::string_view text : other.texts_) at.text_ids.push_back(intern(text));
    nodes_.insert(nodes_.end(), other.nodes_.begin(), other.nodes_.end());
    words_.insert(words_.end(), other.words_.begin(), other.words_.end());
    return at;
}

}  // namespace cellvet
