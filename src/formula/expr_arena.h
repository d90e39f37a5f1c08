// The storage of parsed formulas: fixed-size nodes in one vector, children by
// index, texts interned once per arena. One arena can hold the trees of every
// formula of a workbook, so a tree costs a few small nodes, not one heap
// allocation per node.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/huge_pages.h"

namespace cellvet {

using ExprId = uint32_t;

enum class ExprKind : uint8_t {
    Number,
    Text,
    Bool,
    Error,
    CellRef,
    Range,
    SheetRange,
    ExternalCell,
    ExternalRange,
    Name,
    Call,
    Binary,
    Unary,
    Percent,
    Unsupported,
    ExternalName,
    Local,
    Missing,
    StructRef,
};

// One node. What a, b and c hold depends on the kind (see expr.cpp); payloads
// wider than three words live in the arena's word store, a pointing at them.
struct ExprNode {
    ExprKind kind = ExprKind::Missing;
    uint8_t flags = 0;
    uint8_t tag = 0;  // the operator of a Binary, the span of a Range, the items of a StructRef
    uint8_t unused = 0;
    uint32_t a = 0, b = 0, c = 0;
};
static_assert(sizeof(ExprNode) == 16);

// Text id of an absent optional text (a reference without a sheet).
inline constexpr uint32_t kNoText = UINT32_MAX;

class ExprArena {
public:
    ExprArena() = default;
    ExprArena(ExprArena&&) noexcept = default;
    ExprArena& operator=(ExprArena&&) noexcept = default;
    ExprArena(const ExprArena&) = delete;
    ExprArena& operator=(const ExprArena&) = delete;

    const ExprNode& node(ExprId id) const { return nodes_[id]; }
    ExprNode& node(ExprId id) { return nodes_[id]; }
    size_t node_count() const { return nodes_.size(); }
    ExprId add(const ExprNode& node) {
        if (nodes_.capacity() == 0) nodes_.reserve(16);  // most formulas fit
        nodes_.push_back(node);
        return ExprId(nodes_.size() - 1);
    }
    // Room for `nodes` nodes, so that a big arena is not copied as it grows.
    void reserve(size_t nodes) { nodes_.reserve(nodes); }
    // Drops the newest node; only for a node nothing refers to yet.
    void drop_last() { nodes_.pop_back(); }

    size_t word_count() const { return words_.size(); }
    const uint32_t* words(uint32_t offset) const { return words_.data() + offset; }
    uint32_t* words(uint32_t offset) { return words_.data() + offset; }
    uint32_t add_words(std::span<const uint32_t> words);

    size_t text_count() const { return texts_.size(); }
    std::string_view text(uint32_t id) const { return texts_[id]; }
    std::optional<std::string_view> optional_text(uint32_t id) const {
        if (id == kNoText) return std::nullopt;
        return texts_[id];
    }
    uint32_t intern(std::string_view text);
    uint32_t intern_optional(const std::optional<std::string_view>& text) { return text ? intern(*text) : kNoText; }

    // Where the contents of another arena went when they were appended: its
    // node n is now node first_node + n, its word w word first_word + w, its
    // text t text text_ids[t]. The ids inside the copied nodes and words are
    // left as they were, for the caller that knows their layout to rebase
    // (append_trees in expr.h).
    struct Appended {
        ExprId first_node = 0;
        uint32_t first_word = 0;
        std::vector<uint32_t> text_ids;
    };
    // Copies every node and word of `other` behind this arena's and interns
    // its texts in their order, so that texts keep the ids they would have
    // had if `other`'s trees had been parsed here.
    Appended append(const ExprArena& other);

    // A point to return to when a parse fails half-way; texts interned since
    // stay, as they may be shared with earlier trees.
    struct Mark {
        size_t nodes = 0, words = 0;
    };
    Mark mark() const { return {nodes_.size(), words_.size()}; }
    void rollback(Mark m) {
        nodes_.resize(m.nodes);
        words_.resize(m.words);
    }

private:
    std::string_view store(std::string_view text);

    std::vector<ExprNode, HugePageAllocator<ExprNode>> nodes_;
    std::vector<uint32_t> words_;
    std::vector<std::string_view> texts_;
    // Text bytes in chunks that never move, so views of them stay valid as
    // the store grows; nothing is allocated before the first text.
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunk_left_ = 0;
    size_t next_chunk_ = 256;
    char* chunk_at_ = nullptr;
    // Built only once an arena holds more texts than a scan handles well, so
    // a one-off parse of a short formula allocates no hash table.
    std::unordered_map<std::string_view, uint32_t> interned_;
};

}  // namespace cellvet
