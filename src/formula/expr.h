// The expression tree of one parsed formula, as seen through its arena: an
// Expr is a cheap handle of one node, valid while the arena lives. The typed
// payloads are small values decoded on request; their texts are views of the
// arena's interned texts, their children handles again.
#pragma once

#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "formula/expr_arena.h"

namespace cellvet {

// The last three are the reference operators: a range between two
// reference-valued expressions (OFFSET(..):A9), a union inside parentheses
// and an intersection written as white space between two references.
enum class BinaryOp : uint8_t { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge, Range, Union, Intersect };

// The operator's text: "+", "-", "*", "/", "^", "&", "=", "<>", "<", "<=", ">", ">=",
// ":", ",", " ".
const char* binary_op_text(BinaryOp op);

struct ExprNumber;
struct ExprText;
struct ExprBool;
struct ExprError;
struct ExprCellRef;
struct ExprRange;
struct ExprSheetRange;
struct ExprExternalCell;
struct ExprExternalRange;
struct ExprName;
struct ExprExternalName;
struct ExprLocal;
struct ExprMissing;
struct ExprStructRef;
struct ExprCall;
struct ExprBinary;
struct ExprUnary;
struct ExprPercent;
struct ExprUnsupported;

class Expr {
public:
    using Number = ExprNumber;
    using Text = ExprText;
    using Bool = ExprBool;
    using Error = ExprError;
    using CellRef = ExprCellRef;
    using Range = ExprRange;
    using SheetRange = ExprSheetRange;
    using ExternalCell = ExprExternalCell;
    using ExternalRange = ExprExternalRange;
    using Name = ExprName;
    using ExternalName = ExprExternalName;
    using Local = ExprLocal;
    using Missing = ExprMissing;
    using StructRef = ExprStructRef;
    using Call = ExprCall;
    using Binary = ExprBinary;
    using Unary = ExprUnary;
    using Percent = ExprPercent;
    using Unsupported = ExprUnsupported;
    // Whole columns (A:A) and whole rows (1:1) are ranges over every row or
    // every column, marked so that keys and translation keep their shape.
    enum class Span : uint8_t { Cells, Columns, Rows };

    Expr(const ExprArena& arena, ExprId id) : arena_(&arena), id_(id) {}

    ExprKind kind() const { return arena_->node(id_).kind; }
    ExprId id() const { return id_; }
    const ExprArena& arena() const { return *arena_; }

    template <class T>
    bool is() const { return kind() == T::kKind; }
    // The payload when the node is a T.
    template <class T>
    std::optional<T> get() const {
        if (!is<T>()) return std::nullopt;
        return T::decode(*arena_, arena_->node(id_));
    }
    // Calls `f` with the decoded payload, whatever its kind.
    template <class F>
    decltype(auto) visit(F&& f) const;

private:
    const ExprArena* arena_;
    ExprId id_;
};

// The argument list of a Call: handles made on demand from the arena's
// words, found by offset so that the list stays valid while the arena grows.
class ExprList {
public:
    ExprList() = default;
    ExprList(const ExprArena& arena, uint32_t first, uint32_t count) : arena_(&arena), first_(first), count_(count) {}

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Expr operator[](size_t i) const { return Expr(*arena_, arena_->words(first_)[i]); }

    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Expr;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Expr;
        iterator() = default;
        iterator(const ExprArena* arena, uint32_t at) : arena_(arena), at_(at) {}
        Expr operator*() const { return Expr(*arena_, *arena_->words(at_)); }
        Expr operator[](difference_type n) const { return *(*this + n); }
        iterator& operator++() { return ++at_, *this; }
        iterator operator++(int) { return {arena_, at_++}; }
        iterator& operator--() { return --at_, *this; }
        iterator operator--(int) { return {arena_, at_--}; }
        iterator& operator+=(difference_type n) { return at_ = uint32_t(at_ + n), *this; }
        iterator& operator-=(difference_type n) { return at_ = uint32_t(at_ - n), *this; }
        iterator operator+(difference_type n) const { return {arena_, uint32_t(at_ + n)}; }
        iterator operator-(difference_type n) const { return {arena_, uint32_t(at_ - n)}; }
        friend iterator operator+(difference_type n, const iterator& it) { return it + n; }
        difference_type operator-(const iterator& o) const { return difference_type(at_) - difference_type(o.at_); }
        auto operator<=>(const iterator& o) const { return at_ <=> o.at_; }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        const ExprArena* arena_ = nullptr;
        uint32_t at_ = 0;
    };
    iterator begin() const { return {arena_, first_}; }
    iterator end() const { return {arena_, first_ + count_}; }

private:
    const ExprArena* arena_ = nullptr;
    uint32_t first_ = 0;
    uint32_t count_ = 0;
};

struct ExprNumber {
    static constexpr ExprKind kKind = ExprKind::Number;
    double value = 0;
    static ExprNumber decode(const ExprArena&, const ExprNode& n) {
        return {std::bit_cast<double>(uint64_t(n.b) << 32 | n.a)};
    }
};
struct ExprText {
    static constexpr ExprKind kKind = ExprKind::Text;
    std::string_view text;
    static ExprText decode(const ExprArena& arena, const ExprNode& n) { return {arena.text(n.a)}; }
};
struct ExprBool {
    static constexpr ExprKind kKind = ExprKind::Bool;
    bool value = false;
    static ExprBool decode(const ExprArena&, const ExprNode& n) { return {n.a != 0}; }
};
struct ExprError {
    static constexpr ExprKind kKind = ExprKind::Error;
    std::string_view code;
    static ExprError decode(const ExprArena& arena, const ExprNode& n) { return {arena.text(n.a)}; }
};
struct ExprCellRef {
    static constexpr ExprKind kKind = ExprKind::CellRef;
    static constexpr uint8_t kColAbs = 1, kRowAbs = 2;
    uint32_t col = 0;
    uint32_t row = 0;
    bool col_abs = false;
    bool row_abs = false;
    std::optional<std::string_view> sheet;
    static ExprCellRef decode(const ExprArena& arena, const ExprNode& n) {
        return {n.a, n.b, (n.flags & kColAbs) != 0, (n.flags & kRowAbs) != 0, arena.optional_text(n.c)};
    }
};
struct ExprRange {
    static constexpr ExprKind kKind = ExprKind::Range;
    // Which corner coordinates were written with '$', as bits of `abs`.
    static constexpr uint8_t kRow1Abs = 1, kCol1Abs = 2, kRow2Abs = 4, kCol2Abs = 8;
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    std::optional<std::string_view> sheet;
    Expr::Span span = Expr::Span::Cells;
    uint8_t abs = 0;
    static ExprRange decode(const ExprArena& arena, const ExprNode& n) {
        const uint32_t* w = arena.words(n.a);
        return {w[0], w[1], w[2], w[3], arena.optional_text(w[4]), Expr::Span(n.tag), n.flags};
    }
};
struct ExprSheetRange {
    static constexpr ExprKind kKind = ExprKind::SheetRange;
    std::string_view sheet1, sheet2;
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    static ExprSheetRange decode(const ExprArena& arena, const ExprNode& n) {
        const uint32_t* w = arena.words(n.a);
        return {arena.text(w[4]), arena.text(w[5]), w[0], w[1], w[2], w[3]};
    }
};
struct ExprExternalCell {
    static constexpr ExprKind kKind = ExprKind::ExternalCell;
    std::string_view book;
    std::optional<std::string_view> sheet;
    uint32_t col = 0, row = 0;
    static ExprExternalCell decode(const ExprArena& arena, const ExprNode& n) {
        const uint32_t* w = arena.words(n.a);
        return {arena.text(w[0]), arena.optional_text(w[1]), w[2], w[3]};
    }
};
struct ExprExternalRange {
    static constexpr ExprKind kKind = ExprKind::ExternalRange;
    std::string_view book;
    std::optional<std::string_view> sheet;
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    static ExprExternalRange decode(const ExprArena& arena, const ExprNode& n) {
        const uint32_t* w = arena.words(n.a);
        return {arena.text(w[4]), arena.optional_text(w[5]), w[0], w[1], w[2], w[3]};
    }
};
struct ExprName {
    static constexpr ExprKind kKind = ExprKind::Name;
    std::string_view name;  // as written, case kept
    std::optional<std::string_view> sheet;  // Sheet1!Rate; ignored when looking the name up
    static ExprName decode(const ExprArena& arena, const ExprNode& n) {
        return {arena.text(n.a), arena.optional_text(n.b)};
    }
};
// A name in another book: [0]!Name, [1]Sheet1!Name.
struct ExprExternalName {
    static constexpr ExprKind kKind = ExprKind::ExternalName;
    std::string_view book;
    std::optional<std::string_view> sheet;
    std::string_view name;
    static ExprExternalName decode(const ExprArena& arena, const ExprNode& n) {
        return {arena.text(n.a), arena.optional_text(n.b), arena.text(n.c)};
    }
};
// A LET or LAMBDA parameter (_xlpm.x) or a function passed as a value
// (_xleta.SUM): local to its formula, never a defined name.
struct ExprLocal {
    static constexpr ExprKind kKind = ExprKind::Local;
    std::string_view name;
    static ExprLocal decode(const ExprArena& arena, const ExprNode& n) { return {arena.text(n.a)}; }
};
// An argument left empty, as in IF(A1,,1).
struct ExprMissing {
    static constexpr ExprKind kKind = ExprKind::Missing;
    static ExprMissing decode(const ExprArena&, const ExprNode&) { return {}; }
};
// Table1[Col], [@Col], Table1[[#Headers],[A]:[B]]. Columns are unescaped;
// an empty first column means every column of the table.
struct ExprStructRef {
    static constexpr ExprKind kKind = ExprKind::StructRef;
    enum Item : uint8_t { Data = 1, Headers = 2, Totals = 4, ThisRow = 8, All = 16 };
    std::string_view text;  // as written, for keys and messages
    std::optional<std::string_view> table;
    uint8_t items = 0;  // Item bits; none means Data
    std::string_view col1, col2;
    static ExprStructRef decode(const ExprArena& arena, const ExprNode& n) {
        const uint32_t* w = arena.words(n.a);
        return {arena.text(w[0]), arena.optional_text(w[1]), n.tag, arena.text(w[2]), arena.text(w[3])};
    }
};
struct ExprCall {
    static constexpr ExprKind kKind = ExprKind::Call;
    std::string_view name;  // ASCII upper case
    ExprList args;
    static ExprCall decode(const ExprArena& arena, const ExprNode& n) {
        return {arena.text(n.a), ExprList(arena, n.b, n.c)};
    }
};
struct ExprBinary {
    static constexpr ExprKind kKind = ExprKind::Binary;
    BinaryOp op = BinaryOp::Add;
    Expr left, right;
    static ExprBinary decode(const ExprArena& arena, const ExprNode& n) {
        return {BinaryOp(n.tag), Expr(arena, n.a), Expr(arena, n.b)};
    }
};
struct ExprUnary {
    static constexpr ExprKind kKind = ExprKind::Unary;
    bool plus = false;  // true for '+', false for '-'
    Expr operand;
    static ExprUnary decode(const ExprArena& arena, const ExprNode& n) { return {n.flags != 0, Expr(arena, n.a)}; }
};
struct ExprPercent {
    static constexpr ExprKind kKind = ExprKind::Percent;
    Expr operand;
    static ExprPercent decode(const ExprArena& arena, const ExprNode& n) { return {Expr(arena, n.a)}; }
};
struct ExprUnsupported {
    static constexpr ExprKind kKind = ExprKind::Unsupported;
    std::string_view text;
    static ExprUnsupported decode(const ExprArena& arena, const ExprNode& n) { return {arena.text(n.a)}; }
};

template <class F>
decltype(auto) Expr::visit(F&& f) const {
    const ExprNode& n = arena_->node(id_);
    switch (n.kind) {
        case ExprKind::Number: return f(ExprNumber::decode(*arena_, n));
        case ExprKind::Text: return f(ExprText::decode(*arena_, n));
        case ExprKind::Bool: return f(ExprBool::decode(*arena_, n));
        case ExprKind::Error: return f(ExprError::decode(*arena_, n));
        case ExprKind::CellRef: return f(ExprCellRef::decode(*arena_, n));
        case ExprKind::Range: return f(ExprRange::decode(*arena_, n));
        case ExprKind::SheetRange: return f(ExprSheetRange::decode(*arena_, n));
        case ExprKind::ExternalCell: return f(ExprExternalCell::decode(*arena_, n));
        case ExprKind::ExternalRange: return f(ExprExternalRange::decode(*arena_, n));
        case ExprKind::Name: return f(ExprName::decode(*arena_, n));
        case ExprKind::Call: return f(ExprCall::decode(*arena_, n));
        case ExprKind::Binary: return f(ExprBinary::decode(*arena_, n));
        case ExprKind::Unary: return f(ExprUnary::decode(*arena_, n));
        case ExprKind::Percent: return f(ExprPercent::decode(*arena_, n));
        case ExprKind::Unsupported: return f(ExprUnsupported::decode(*arena_, n));
        case ExprKind::ExternalName: return f(ExprExternalName::decode(*arena_, n));
        case ExprKind::Local: return f(ExprLocal::decode(*arena_, n));
        case ExprKind::Missing: return f(ExprMissing{});
        case ExprKind::StructRef: return f(ExprStructRef::decode(*arena_, n));
    }
    return f(ExprMissing{});
}

// Builders: each adds one node to `arena` (texts interned) and returns its id.
ExprId add_node(ExprArena& arena, const ExprNumber& node);
ExprId add_node(ExprArena& arena, const ExprText& node);
ExprId add_node(ExprArena& arena, const ExprBool& node);
ExprId add_node(ExprArena& arena, const ExprError& node);
ExprId add_node(ExprArena& arena, const ExprCellRef& node);
ExprId add_node(ExprArena& arena, const ExprRange& node);
ExprId add_node(ExprArena& arena, const ExprSheetRange& node);
ExprId add_node(ExprArena& arena, const ExprExternalCell& node);
ExprId add_node(ExprArena& arena, const ExprExternalRange& node);
ExprId add_node(ExprArena& arena, const ExprName& node);
ExprId add_node(ExprArena& arena, const ExprExternalName& node);
ExprId add_node(ExprArena& arena, const ExprLocal& node);
ExprId add_node(ExprArena& arena, const ExprMissing& node);
ExprId add_node(ExprArena& arena, const ExprStructRef& node);
ExprId add_node(ExprArena& arena, const ExprUnsupported& node);
ExprId add_call(ExprArena& arena, std::string_view name, std::span<const ExprId> args);
ExprId add_binary(ExprArena& arena, BinaryOp op, ExprId left, ExprId right);
ExprId add_unary(ExprArena& arena, bool plus, ExprId operand);
ExprId add_percent(ExprArena& arena, ExprId operand);

// Moves the trees of `from` to the end of `to` and returns the id that
// `from`'s node 0 has there: a root r of `from` is root r + that id of `to`.
// Node, word and text ids inside the trees are rebased, so `to` ends up as if
// the trees had been parsed into it in the first place. `to` keeps its own
// buffers, and with them any room reserved in it.
ExprId append_trees(ExprArena& to, ExprArena&& from);

}  // namespace cellvet
