/*
 * Encodes each kind of formula expression into the arena's fixed 16-byte nodes and merges one
 * arena's trees into another. Payloads wider than three words go into the arena's word store, and
 * every text is replaced by its interned id. The add_* builders take the ids of children that
 * already exist, so a tree is built bottom-up and a parent's node comes after its children's.
 * append_trees copies a whole arena behind another, then walks only the new nodes and maps their
 * node, word and text ids into the target's numbering. Its per-kind layout must match the builders
 * here and the decode functions in expr.h.
 */
#include "formula/expr.h"

#include <array>

namespace cellvet {

const char* binary_op_text(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: return "+";
        case BinaryOp::Sub: return "-";
        case BinaryOp::Mul: return "*";
        case BinaryOp::Div: return "/";
        case BinaryOp::Pow: return "^";
        case BinaryOp::Concat: return "&";
        case BinaryOp::Eq: return "=";
        case BinaryOp::Ne: return "<>";
        case BinaryOp::Lt: return "<";
        case BinaryOp::Le: return "<=";
        case BinaryOp::Gt: return ">";
        case BinaryOp::Ge: return ">=";
        case BinaryOp::Range: return ":";
        case BinaryOp::Union: return ",";
        case BinaryOp::Intersect: return " ";
    }
    // Reached only for a value outside the enum, since every BinaryOp case returns above.
    return "?";
}

namespace {

// Slots a kind does not use stay zero; flags and tag are set afterwards by the builders that need
// them.
ExprNode make_node(ExprKind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    ExprNode n;
    n.kind = kind;
    n.a = a, n.b = b, n.c = c;
    return n;
}

}  // namespace

ExprId add_node(ExprArena& arena, const ExprNumber& node) {
    // The low 32 bits go in a and the high 32 bits in b; ExprNumber::decode joins them as b << 32
    // | a, so the value comes back bit for bit.
    uint64_t bits = std::bit_cast<uint64_t>(node.value);
    return arena.add(make_node(ExprKind::Number, uint32_t(bits), uint32_t(bits >> 32)));
}

ExprId add_node(ExprArena& arena, const ExprText& node) {
    return arena.add(make_node(ExprKind::Text, arena.intern(node.text)));
}

ExprId add_node(ExprArena& arena, const ExprBool& node) {
    return arena.add(make_node(ExprKind::Bool, node.value ? 1 : 0));
}

ExprId add_node(ExprArena& arena, const ExprError& node) {
    return arena.add(make_node(ExprKind::Error, arena.intern(node.code)));
}

ExprId add_node(ExprArena& arena, const ExprCellRef& node) {
    // Unlike Range, a CellRef keeps col in a and row in b, with the sheet's text id or kNoText in
    // c.
    ExprNode n = make_node(ExprKind::CellRef, node.col, node.row, arena.intern_optional(node.sheet));
    // Example: $A1 gives flags 1, A$1 gives 2 and $A$1 gives 3.
    n.flags = uint8_t((node.col_abs ? ExprCellRef::kColAbs : 0) | (node.row_abs ? ExprCellRef::kRowAbs : 0));
    return arena.add(n);
}

ExprId add_node(ExprArena& arena, const ExprRange& node) {
    // The word order is row1, col1, row2, col2, sheet; ExprRange::decode reads the same order, and
    // append_trees remaps only word 4.
    const std::array<uint32_t, 5> w{node.row1, node.col1, node.row2, node.col2, arena.intern_optional(node.sheet)};
    ExprNode n = make_node(ExprKind::Range, arena.add_words(w));
    // The span and the abs bits ride in the node's tag and flags, not in the words.
    n.tag = uint8_t(node.span);
    n.flags = node.abs;
    return arena.add(n);
}

ExprId add_node(ExprArena& arena, const ExprSheetRange& node) {
    // Both sheet names are required texts behind the four coordinates, never kNoText.
    const std::array<uint32_t, 6> w{node.row1, node.col1, node.row2, node.col2, arena.intern(node.sheet1),
                                    arena.intern(node.sheet2)};
    return arena.add(make_node(ExprKind::SheetRange, arena.add_words(w)));
}

ExprId add_node(ExprArena& arena, const ExprExternalCell& node) {
    // Here the book and optional sheet come first and col precedes row, unlike ExternalRange's
    // layout.
    const std::array<uint32_t, 4> w{arena.intern(node.book), arena.intern_optional(node.sheet), node.col, node.row};
    return arena.add(make_node(ExprKind::ExternalCell, arena.add_words(w)));
}

ExprId add_node(ExprArena& arena, const ExprExternalRange& node) {
    const std::array<uint32_t, 6> w{node.row1, node.col1, node.row2, node.col2, arena.intern(node.book),
                                    arena.intern_optional(node.sheet)};
    return arena.add(make_node(ExprKind::ExternalRange, arena.add_words(w)));
}

ExprId add_node(ExprArena& arena, const ExprName& node) {
    // a holds the name and b the optional sheet or kNoText; c stays zero.
    return arena.add(make_node(ExprKind::Name, arena.intern(node.name), arena.intern_optional(node.sheet)));
}

ExprId add_node(ExprArena& arena, const ExprExternalName& node) {
    // All three slots hold text ids: book, optional sheet, name.
    return arena.add(
        make_node(ExprKind::ExternalName, arena.intern(node.book), arena.intern_optional(node.sheet), arena.intern(node.name)));
}

ExprId add_node(ExprArena& arena, const ExprLocal& node) {
    return arena.add(make_node(ExprKind::Local, arena.intern(node.name)));
}

ExprId add_node(ExprArena& arena, const ExprMissing&) { return arena.add(make_node(ExprKind::Missing)); }

ExprId add_node(ExprArena& arena, const ExprStructRef& node) {
    // The words are the text, the optional table, col1 and col2; the item bits go in tag.
    const std::array<uint32_t, 4> w{arena.intern(node.text), arena.intern_optional(node.table), arena.intern(node.col1),
                                    arena.intern(node.col2)};
    ExprNode n = make_node(ExprKind::StructRef, arena.add_words(w));
    n.tag = node.items;
    return arena.add(n);
}

ExprId add_node(ExprArena& arena, const ExprUnsupported& node) {
    return arena.add(make_node(ExprKind::Unsupported, arena.intern(node.text)));
}

ExprId add_call(ExprArena& arena, std::string_view name, std::span<const ExprId> args) {
    uint32_t name_id = arena.intern(name);
    // The argument ids are copied into the word store, so the node holds the name's text id, the
    // offset of the first argument and the count; with no arguments, b is just the current end of
    // the word store and c is 0.
    return arena.add(make_node(ExprKind::Call, name_id, arena.add_words(args), uint32_t(args.size())));
}

ExprId add_binary(ExprArena& arena, BinaryOp op, ExprId left, ExprId right) {
    ExprNode n = make_node(ExprKind::Binary, left, right);
    // a is the left operand and b the right one.
    n.tag = uint8_t(op);
    return arena.add(n);
}

ExprId add_unary(ExprArena& arena, bool plus, ExprId operand) {
    ExprNode n = make_node(ExprKind::Unary, operand);
    // ExprUnary::decode treats any nonzero flags as '+'.
    n.flags = plus ? 1 : 0;
    return arena.add(n);
}

ExprId add_percent(ExprArena& arena, ExprId operand) { return arena.add(make_node(ExprKind::Percent, operand)); }

ExprId append_trees(ExprArena& to, ExprArena&& from) {
    // Copying first yields the offsets every new id is shifted by and the table that remaps texts;
    // `from` is only read here.
    const ExprArena::Appended at = to.append(from);
    // Example: if `from`'s text 0 is a name that `to` already holds as text 7, text_ids[0] is 7.
    const auto text = [&](uint32_t& id) { id = at.text_ids[id]; };
    const auto optional_text = [&](uint32_t& id) {
        // kNoText marks an absent sheet or table and must stay as it is, never be used as an
        // index.
        if (id != kNoText) id = at.text_ids[id];
    };
    // Each word block belongs to exactly one node, so each is rebased once.
    const auto words = [&](ExprNode& n) {
        // Example: with 40 words already in `to`, a Range whose words sat at offset 5 in `from`
        // now points at 45; the loop adds nothing to `to`, so the returned pointer stays valid.
        n.a += at.first_word;
        return to.words(n.a);
    };
    // Only the copied nodes are visited; `to`'s own nodes below first_node keep their ids.
    for (ExprId id = at.first_node; id < to.node_count(); ++id) {
        ExprNode& n = to.node(id);
        switch (n.kind) {
            // These kinds hold no ids: a Number's slots are its bits and a Bool's a is 0 or 1.
            case ExprKind::Number:
            case ExprKind::Bool:
            case ExprKind::Missing: break;
            case ExprKind::Text:
            case ExprKind::Error:
            case ExprKind::Local:
            case ExprKind::Unsupported: text(n.a); break;
            // Column and row are plain numbers; only the sheet in c is an id.
            case ExprKind::CellRef: optional_text(n.c); break;
            // Coordinates in words 0 to 3 stay; only the sheet at word 4 is a text id.
            case ExprKind::Range: optional_text(words(n)[4]); break;
            case ExprKind::SheetRange: {
                uint32_t* w = words(n);
                text(w[4]);
                text(w[5]);
                break;
            }
            case ExprKind::ExternalCell: {
                uint32_t* w = words(n);
                text(w[0]);
                optional_text(w[1]);
                break;
            }
            case ExprKind::ExternalRange: {
                uint32_t* w = words(n);
                text(w[4]);
                optional_text(w[5]);
                break;
            }
            case ExprKind::Name:
                text(n.a);
                optional_text(n.b);
                break;
            case ExprKind::ExternalName:
                text(n.a);
                optional_text(n.b);
                text(n.c);
                break;
            case ExprKind::StructRef: {
                uint32_t* w = words(n);
                text(w[0]);
                optional_text(w[1]);
                text(w[2]);
                text(w[3]);
                break;
            }
            case ExprKind::Call: {
                text(n.a);
                // A Call keeps its word offset in b rather than a, so it rebases by hand instead
                // of through the words helper.
                n.b += at.first_word;
                uint32_t* args = to.words(n.b);
                // Each argument is a node id of `from`; with 10 nodes already in `to`, argument 3
                // becomes node 13.
                for (uint32_t i = 0; i < n.c; ++i) args[i] += at.first_node;
                break;
            }
            case ExprKind::Binary:
                // Binary children are node ids in a and b, shifted like call arguments.
                n.a += at.first_node;
                n.b += at.first_node;
                break;
            case ExprKind::Unary:
            case ExprKind::Percent: n.a += at.first_node; break;
        }
    }
    return at.first_node;
}

}  // namespace cellvet
