/*
 * Turns formula text into an expression tree stored in an ExprArena, returning the root id or one
 * error message. parse_formula drops one leading '=', rejects blank text, tokenizes into
 * thread-local scratch buffers, then runs TokenReader, whose rules nest binary → unary →
 * reference_term → primary → primary_body, which hands off to the identifier, call, external,
 * three_d and array_constant readers. Each rule returns the tree depth of what it built, and every
 * join is checked against kMaxFormulaDepth, while nesting_ caps recursion separately. On any
 * failure the arena is rolled back to its mark from before the parse. The free functions after the
 * reader parse A1, row-only, column-only and structured references and walk finished trees.
 */
#include "formula/parser.h"

#include <algorithm>
#include <utility>

#include "formula/expr_walk.h"
#include "formula/tokenizer.h"
#include "util/text.h"
#include "model/model.h"

namespace cellvet {
namespace {

using Kind = FormulaToken::Kind;

// The error message used by every depth check, so each place reports the same cap.
std::string depth_error() {
    return "formula depth over the " + std::to_string(kMaxFormulaDepth) + "-level cap";
}

// Binary operator levels run from 0 (comparisons, the loosest) to 4 (^).
struct LevelOp {
    // Higher levels bind tighter; binary() only takes an operator whose level is at least its
    // min_level.
    int level = 0;
    BinaryOp op = BinaryOp::Add;
};

// The binary operator an Op token stands for, with its level.
std::optional<LevelOp> level_op(std::string_view text) {
    // Two-character texts are checked first; any other two-character text, and any text longer
    // than two, is not a binary operator. A lone '+' or '-' maps to Add or Sub here, and unary()
    // has already taken leading signs before an operand.
    if (text.size() == 2) {
        if (text == "<>") return LevelOp{0, BinaryOp::Ne};
        if (text == "<=") return LevelOp{0, BinaryOp::Le};
        if (text == ">=") return LevelOp{0, BinaryOp::Ge};
        return std::nullopt;
    }
    if (text.size() != 1) return std::nullopt;
    switch (text[0]) {
        case '=': return LevelOp{0, BinaryOp::Eq};
        case '<': return LevelOp{0, BinaryOp::Lt};
        case '>': return LevelOp{0, BinaryOp::Gt};
        case '&': return LevelOp{1, BinaryOp::Concat};
        case '+': return LevelOp{2, BinaryOp::Add};
        case '-': return LevelOp{2, BinaryOp::Sub};
        case '*': return LevelOp{3, BinaryOp::Mul};
        case '/': return LevelOp{3, BinaryOp::Div};
        case '^': return LevelOp{4, BinaryOp::Pow};
        default: return std::nullopt;
    }
}

// Recursive descent over the token list, building into an arena. Every rule
// returns false after storing the one error message; the tree depth of each
// result travels with it, so no subtree is ever measured twice.
class TokenReader {
public:
    // Keeps references to the tokens, the argument stack and the arena, so all three must outlive
    // the reader; the caller owns them.
    TokenReader(const FormulaTokens& tokens, std::vector<ExprId>& args, ExprArena& arena)
        : tokens_(tokens), arena_(arena), args_(args) {}

    // Level 0 admits every binary operator, so this reads one full expression and stops at the
    // first token that cannot continue it.
    bool expression(ExprId& out, size_t& depth) { return binary(0, out, depth); }

    // Index of the next unread token; parse_formula compares it with the token count to find
    // leftover tokens.
    size_t position() const { return pos_; }
    // Returned by non-const reference so the caller can move the message out.
    std::string& error() { return error_; }

private:
    // Past the end this gives null instead of indexing, so callers treat end of input as "no such
    // token".
    const FormulaToken* peek(size_t ahead = 0) const {
        return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
    }
    bool peek_is(Kind kind, size_t ahead = 0) const {
        const FormulaToken* t = peek(ahead);
        return t && t->kind == kind;
    }
    // At the end pos_ stays put and null is returned, which the error paths print through
    // token_debug_text.
    const FormulaToken* take() { return pos_ < tokens_.size() ? &tokens_[pos_++] : nullptr; }

    // Every rule returns at once after a false, so the message kept is the one set by the
    // innermost failing rule.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // A read-only view of an arena node by id, used to test what a subtree turned out to be.
    Expr node(ExprId id) const { return Expr(arena_, id); }

    // The binary levels from `min_level` up, left-associative at each: a
    // loop over operators of those levels, whose right operands bind only
    // tighter ones. Builds the same nodes, in the same order, as one rule per
    // level would, without passing through every level for every operand.
    bool binary(int min_level, ExprId& out, size_t& depth) {
        // Worked example, 1-2*3: binary(0) reads 1, takes '-' (level 2), and its right side
        // binary(3) reads 2, takes '*' (level 3) and builds Mul(2,3); back at level 0 the result
        // is Sub(1, Mul(2,3)).
        if (!unary(out, depth)) return false;
        for (;;) {
            const FormulaToken* t = peek();
            if (!t || t->kind != Kind::Op) return true;
            std::optional<LevelOp> op = level_op(t->text);
            // An operator looser than min_level is left unread, so the caller at the looser level
            // picks it up.
            if (!op || op->level < min_level) return true;
            ++pos_;
            ExprId right = 0;
            size_t right_depth = 0;
            // The right side starts one level higher, so an equal-level operator returns to this
            // loop: 1-2-3 builds Sub(Sub(1,2),3), and 2^3^2 builds Pow(Pow(2,3),2).
            if (!binary(op->level + 1, right, right_depth)) return false;
            // The new node sits one above its deeper child: a left depth of 2 and a right depth of
            // 1 give 3.
            size_t d = std::max(depth, right_depth) + 1;
            if (d > size_t(kMaxFormulaDepth)) return fail(depth_error());
            out = add_binary(arena_, op->op, out, right);
            depth = d;
        }
    }

    bool unary(ExprId& out, size_t& depth) {
        // True stands for '+', false for '-'; they are applied only after the operand and its
        // percent marks are read.
        std::vector<bool> plus_signs;  // in written order
        for (const FormulaToken* t = peek(); t && t->kind == Kind::Op && (t->text == "+" || t->text == "-");
             t = peek()) {
            plus_signs.push_back(t->text == "+");
            ++pos_;
        }
        if (!reference_term(out, depth)) return false;
        // White space between two references is the intersection operator.
        while (starts_reference(peek()) && is_reference(out)) {
            ExprId right = 0;
            size_t right_depth = 0;
            if (!reference_term(right, right_depth)) return false;
            if (!is_reference(right)) return fail("intersection operator ' ' needs two references");
            if (!join(BinaryOp::Intersect, out, depth, right, right_depth)) return false;
        }
        size_t percents = 0;
        while (peek_is(Kind::Percent)) {
            ++pos_;
            ++percents;
        }
        // The final depth is the operand's depth plus one per percent and per sign, so one check
        // here covers every wrapper built below.
        if (percents + depth + plus_signs.size() > size_t(kMaxFormulaDepth)) return fail(depth_error());
        // Percents wrap first, so they bind tighter than signs: -A1% becomes Unary(-,
        // Percent(A1)).
        for (size_t i = 0; i < percents; ++i) out = add_percent(arena_, out);
        // Walking backwards makes the first written sign the outermost: "-+1" becomes Unary(-,
        // Unary(+, 1)).
        for (size_t i = plus_signs.size(); i-- > 0;) out = add_unary(arena_, plus_signs[i], out);
        depth += percents + plus_signs.size();
        return true;
    }

    // A primary with its range operators and spill mark: A1:B2, OFFSET(..):A9, A1#.
    bool reference_term(ExprId& out, size_t& depth) {
        // The mark sits before the first corner so make_range can drop both corner nodes and put
        // one range node in their place.
        const ExprArena::Mark before = arena_.mark();
        if (!primary(out, depth)) return false;
        bool first = true;
        while (peek_is(Kind::Colon)) {
            ++pos_;
            ExprId right = 0;
            size_t right_depth = 0;
            if (!primary(right, right_depth)) return false;
            // Only the first colon may fold corners into one node, since `before` covers just the
            // first two primaries; A1:B2:C3 becomes the range A1:B2 joined to C3 by a Range
            // operator.
            if (first && make_range(out, right, before)) {
                // A folded range is a single leaf, so its depth is 1 whatever the corners' depths
                // were.
                depth = 1;
            } else if (is_reference(out) && is_reference(right)) {
                if (!join(BinaryOp::Range, out, depth, right, right_depth)) return false;
            } else {
                return fail("range operator ':' needs two cell references");
            }
            first = false;
        }
        // A1# (the spilled range of A1), stored by the application as ANCHORARRAY(A1).
        if (const FormulaToken* t = peek(); t && t->kind == Kind::Unsupported && t->text == "#" &&
                                            !t->space_before && is_reference(out)) {
            ++pos_;
            if (depth + 1 > size_t(kMaxFormulaDepth)) return fail(depth_error());
            // The id is copied to a local so the one-element span points at storage that lives
            // through the call.
            const ExprId arg = out;
            out = add_call(arena_, "_XLFN.ANCHORARRAY", std::span(&arg, 1));
            ++depth;
        }
        return true;
    }

    // Shared by the intersection, union and range operators, with the same depth rule as binary().
    bool join(BinaryOp op, ExprId& out, size_t& depth, ExprId right, size_t right_depth) {
        size_t d = std::max(depth, right_depth) + 1;
        if (d > size_t(kMaxFormulaDepth)) return fail(depth_error());
        out = add_binary(arena_, op, out, right);
        depth = d;
        return true;
    }

    // Expressions whose value can be a reference, so that the reference
    // operators may join them. A deleted reference (#REF!) stands where a
    // reference stood: SUM(#REF!:B4) is valid text with a broken reference.
    bool is_reference(ExprId id) const {
        const Expr e = node(id);
        if (const auto err = e.get<Expr::Error>()) return err->code == "#REF!";
        if (const auto b = e.get<Expr::Binary>())
            return b->op == BinaryOp::Range || b->op == BinaryOp::Union || b->op == BinaryOp::Intersect;
        return e.is<Expr::CellRef>() || e.is<Expr::Range>() || e.is<Expr::SheetRange>() ||
               e.is<Expr::ExternalCell>() || e.is<Expr::ExternalRange>() || e.is<Expr::Name>() ||
               e.is<Expr::ExternalName>() || e.is<Expr::StructRef>() || e.is<Expr::Call>() || e.is<Expr::Local>();
    }

    // A token after white space that can begin the right side of an intersection.
    static bool starts_reference(const FormulaToken* t) {
        // Without preceding white space a token cannot be the right side of an intersection.
        if (!t || !t->space_before) return false;
        return t->kind == Kind::Ident || t->kind == Kind::Book || t->kind == Kind::StructRef ||
               t->kind == Kind::LParen;
    }

    // Replaces everything built since `before` (the two corners) by one node.
    template <class T>
    ExprId rebuild(const ExprArena::Mark& before, const T& payload) {
        // Every node built after the mark is discarded, so ids taken after `before` must not be
        // used once this returns.
        arena_.rollback(before);
        return add_node(arena_, payload);
    }

    // Joins two corners, built since `before`, into a range in `left`; false
    // for any other pair.
    bool make_range(ExprId& left, ExprId right, const ExprArena::Mark& before) {
        const Expr l = node(left), r = node(right);
        if (const auto a = l.get<Expr::CellRef>()) {
            const auto b = r.get<Expr::CellRef>();
            if (!b) return false;
            // The corners are put in order; each coordinate keeps its own '$'.
            const bool rows_swapped = b->row < a->row, cols_swapped = b->col < a->col;
            const bool row1_abs = rows_swapped ? b->row_abs : a->row_abs, row2_abs = rows_swapped ? a->row_abs : b->row_abs;
            const bool col1_abs = cols_swapped ? b->col_abs : a->col_abs, col2_abs = cols_swapped ? a->col_abs : b->col_abs;
            Expr::Range range{std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                              std::max(a->col, b->col), a->sheet};
            range.abs = uint8_t((row1_abs ? Expr::Range::kRow1Abs : 0) | (col1_abs ? Expr::Range::kCol1Abs : 0) |
                                (row2_abs ? Expr::Range::kRow2Abs : 0) | (col2_abs ? Expr::Range::kCol2Abs : 0));
            left = rebuild(before, range);
            return true;
        }
        if (const auto a = l.get<Expr::ExternalCell>()) {
            // [1]Sheet1!$A$1:$B$2 as the application writes it, or with the book repeated.
            const auto b = r.get<Expr::ExternalCell>();
            const auto c = r.get<Expr::CellRef>();
            // The second corner may be another external cell or a plain cell with no sheet; a
            // sheet-qualified cell is refused.
            if (!b && !(c && !c->sheet)) return false;
            uint32_t row = b ? b->row : c->row, col = b ? b->col : c->col;
            // The corners are put in order by min and max; no '$' flags are carried into the
            // external range.
            left = rebuild(before, Expr::ExternalRange{a->book, a->sheet, std::min(a->row, row), std::min(a->col, col),
                                                       std::max(a->row, row), std::max(a->col, col)});
            return true;
        }
        if (auto a = l.get<Expr::SheetRange>()) {
            // Sheet1:Sheet3!A1:B2: the 3-D prefix binds to the first corner.
            const auto c = r.get<Expr::CellRef>();
            // The 3-D prefix must still hold a single cell, and the second corner must be an
            // unqualified cell.
            if (!c || c->sheet || a->row1 != a->row2 || a->col1 != a->col2) return false;
            // The bounds widen to cover both corners before the node is rebuilt with them.
            a->row1 = std::min(a->row1, c->row), a->row2 = std::max(a->row2, c->row);
            a->col1 = std::min(a->col1, c->col), a->col2 = std::max(a->col2, c->col);
            left = rebuild(before, *a);
            return true;
        }
        return false;
    }

    // `qualified`: the primary follows "Sheet!", where no 3-D prefix can start.
    bool primary(ExprId& out, size_t& depth, bool qualified = false) {
        // nesting_ counts open primaries. Parentheses add no nodes, so ((((1)))) keeps a depth of
        // 1 while the recursion grows; this cap bounds it.
        if (nesting_ >= kMaxFormulaNesting)
            return fail("formula nesting over the " + std::to_string(kMaxFormulaNesting) + "-level cap");
        ++nesting_;
        bool ok = primary_body(out, depth, qualified);
        // The counter goes down on success and on failure, so it always matches the primaries
        // still open.
        --nesting_;
        return ok;
    }

    // 8:9 or $1:$3 starting at the row token `t` just taken.
    bool whole_rows(const FormulaToken* t, ExprId& out) {
        // Needs a colon after the first token and a row token after the colon; otherwise nothing
        // is consumed and false lets the caller try other readings.
        if (!peek_is(Kind::Colon)) return false;
        std::optional<LineRef> first = row_token(t);
        if (!first) return false;
        std::optional<LineRef> second = row_token(peek(1));
        if (!second) return false;
        // Skips the colon and the second row; the first token was already taken.
        pos_ += 2;
        // Rows are put in order with their flags: "$3:1" becomes rows 1 to 3 with only the second
        // row absolute, read back as 1:$3.
        if (first->index > second->index) std::swap(first, second);
        // A row range spans every column, 1 to kMaxCol.
        Expr::Range range{first->index, 1, second->index, kMaxCol, std::nullopt, Expr::Span::Rows};
        range.abs = uint8_t((first->abs ? Expr::Range::kRow1Abs : 0) | (second->abs ? Expr::Range::kRow2Abs : 0));
        out = add_node(arena_, range);
        return true;
    }

    static std::optional<LineRef> row_token(const FormulaToken* t) {
        if (!t) return std::nullopt;
        // An identifier such as "$3" is a row only if parse_row_only accepts it.
        if (t->kind == Kind::Ident) return parse_row_only(t->text);
        // The range check runs before the cast, so the cast stays in range; the equality then
        // rejects fractions such as 2.5.
        if (t->kind != Kind::Num || t->num < 1 || t->num > double(kMaxRow) || t->num != double(uint32_t(t->num)))
            return std::nullopt;
        return LineRef{uint32_t(t->num), false};
    }

    bool primary_body(ExprId& out, size_t& depth, bool qualified) {
        const FormulaToken* t = take();
        if (!t) return fail("unexpected token None in formula");
        // Leaf cases rely on this 1; compound cases overwrite it.
        depth = 1;
        switch (t->kind) {
            case Kind::Num:
                // A number followed by ':' and a row may be a whole-row range such as 8:9.
                if (whole_rows(t, out)) return true;
                out = add_node(arena_, Expr::Number{t->num});
                return true;
            case Kind::Str: out = add_node(arena_, Expr::Text{t->text}); return true;
            case Kind::Err: out = add_node(arena_, Expr::Error{t->text}); return true;
            case Kind::Unsupported: out = add_node(arena_, Expr::Unsupported{t->text}); return true;
            case Kind::Ident: return identifier(*t, out, depth, qualified);
            case Kind::Book: return external_book(*t, out, depth);
            case Kind::LParen: {
                if (!expression(out, depth)) return false;
                // Inside parentheses a comma is the union operator: (A1:B2,C3).
                while (peek_is(Kind::Comma) && is_reference(out)) {
                    ++pos_;
                    ExprId right = 0;
                    size_t right_depth = 0;
                    if (!expression(right, right_depth)) return false;
                    if (!is_reference(right)) return fail("union operator ',' needs two references");
                    if (!join(BinaryOp::Union, out, depth, right, right_depth)) return false;
                }
                return expect(Kind::RParen, "RParen");
            }
            case Kind::StructRef: {
                std::optional<StructRefParts> ref = parse_struct_ref(t->text, columns_);
                // columns_ is handed in as the store for unescaped column text.
                if (!ref) return fail("malformed structured reference '" + std::string(t->text) + "'");
                out = add_node(arena_, Expr::StructRef{ref->text, ref->table, ref->items, ref->col1, ref->col2});
                return true;
            }
            case Kind::LBrace: return array_constant(out);
            case Kind::Op:
            case Kind::RParen:
            case Kind::Comma:
            case Kind::Colon:
            case Kind::Bang:
            case Kind::Percent:
            case Kind::RBrace:
            // None of these can begin an operand, so they fall through to the error below.
            case Kind::Semi: break;
        }
        return fail("unexpected token " + token_debug_text(t) + " in formula");
    }

    bool expect(Kind kind, const char* name) {
        // The token is consumed even when it is the wrong kind; the message names both the
        // expected kind and what was found, null included.
        const FormulaToken* t = take();
        if (t && t->kind == kind) return true;
        return fail(std::string("expected ") + name + ", found " + token_debug_text(t));
    }

    // Sheet!X: the sheet goes onto the cell, range or name just built.
    void qualify(ExprId id, std::string_view sheet) {
        // The interned sheet goes into the slot each kind uses for it. Other kinds stay
        // unqualified, so Sheet1!SUM(A1) keeps the call as built.
        ExprNode& n = arena_.node(id);
        switch (n.kind) {
            case ExprKind::CellRef:
                n.c = arena_.intern(sheet);
                return;
            case ExprKind::Range: arena_.words(n.a)[4] = arena_.intern(sheet); return;
            case ExprKind::Name: n.b = arena_.intern(sheet); return;
            case ExprKind::Number:
            case ExprKind::Text:
            case ExprKind::Bool:
            case ExprKind::Error:
            case ExprKind::SheetRange:
            case ExprKind::ExternalCell:
            case ExprKind::ExternalRange:
            case ExprKind::Call:
            case ExprKind::Binary:
            case ExprKind::Unary:
            case ExprKind::Percent:
            case ExprKind::Unsupported:
            case ExprKind::ExternalName:
            case ExprKind::Local:
            case ExprKind::Missing:
            case ExprKind::StructRef: return;
        }
    }

    bool identifier(const FormulaToken& ident, ExprId& out, size_t& depth, bool qualified) {
        // A following '!' makes this identifier a sheet (or a quoted book and sheet), and so is
        // checked before every other reading.
        if (peek_is(Kind::Bang)) {
            // '[1]Sheet name'!A1 and 'C:\dir\[Book.xlsx]Sheet'!A1: a book inside quotes.
            if (size_t open = ident.text.find('['); open != std::string_view::npos) {
                size_t close = ident.text.find(']', open);
                if (close != std::string_view::npos) {
                    std::string book(ident.text.substr(0, open));
                    book.append(ident.text.substr(open + 1, close - open - 1));
                    std::string_view sheet = ident.text.substr(close + 1);
                    // Nothing after ']' means no sheet.
                    return external(book, sheet.empty() ? std::nullopt : std::optional<std::string_view>(sheet), out,
                                    depth);
                }
            }
            ++pos_;
            // qualified=true stops "Sheet1!A:B!" from being read as a 3-D prefix.
            if (!primary(out, depth, true)) return false;
            qualify(out, ident.text);
            return true;
        }
        // Needs identifier, ':', identifier, '!' and no sheet already given, as in
        // Sheet1:Sheet3!A1.
        if (!qualified && peek_is(Kind::Colon) && peek_is(Kind::Ident, 1) && peek_is(Kind::Bang, 2))
            return three_d(ident, out, depth);
        if (peek_is(Kind::LParen)) return call(ident, out, depth);
        // A '!' as the third token would make the second identifier a sheet name, so only then is
        // this not a column range.
        if (peek_is(Kind::Colon) && peek_is(Kind::Ident, 1) && !peek_is(Kind::Bang, 2)) {
            std::optional<LineRef> a = parse_column_only(ident.text);
            // The second token is parsed only if the first parsed; if either fails the text falls
            // through to the readings below.
            std::optional<LineRef> b = a ? parse_column_only(tokens_[pos_ + 1].text) : std::nullopt;
            if (b) {
                pos_ += 2;
                if (a->index > b->index) std::swap(a, b);
                // A column range spans every row, 1 to kMaxRow.
                Expr::Range range{1, a->index, kMaxRow, b->index, std::nullopt, Expr::Span::Columns};
                range.abs = uint8_t((a->abs ? Expr::Range::kCol1Abs : 0) | (b->abs ? Expr::Range::kCol2Abs : 0));
                out = add_node(arena_, range);
                return true;
            }
        }
        // Covers rows written as identifiers, such as $8:$9.
        if (whole_rows(&ident, out)) return true;
        if (std::optional<A1Ref> ref = parse_a1_ref(ident.text)) {
            out = add_node(arena_, Expr::CellRef{ref->col, ref->row, ref->col_abs, ref->row_abs, std::nullopt});
        } else if (ascii_iequal(ident.text, "TRUE") || ascii_iequal(ident.text, "FALSE")) {
            out = add_node(arena_, Expr::Bool{ascii_iequal(ident.text, "TRUE")});
        } else if (ascii_iequal(ident.text.substr(0, 6), "_XLPM.") || ascii_iequal(ident.text.substr(0, 7), "_XLETA.")) {
            out = add_node(arena_, Expr::Local{ident.text});
        } else {
            out = add_node(arena_, Expr::Name{ident.text, std::nullopt});
        }
        return true;
    }

    // Sheet1:Sheet3!A1 or Sheet1:Sheet3!(A1:B2); the colon, second sheet and
    // bang are the next three tokens.
    bool three_d(const FormulaToken& first, ExprId& out, size_t& depth) {
        // identifier() has checked that these three tokens exist, so indexing is in range.
        const std::string_view second = tokens_[pos_ + 1].text;
        pos_ += 3;
        const ExprArena::Mark before = arena_.mark();
        // qualified=true stops another 3-D prefix from starting right after this one.
        if (!primary(out, depth, true)) return false;
        Expr::SheetRange r{first.text, second, 0, 0, 0, 0};
        const Expr e = node(out);
        if (const auto cell = e.get<Expr::CellRef>()) {
            r.row1 = r.row2 = cell->row;
            r.col1 = r.col2 = cell->col;
        } else if (const auto range = e.get<Expr::Range>()) {
            r.row1 = range->row1, r.col1 = range->col1, r.row2 = range->row2, r.col2 = range->col2;
        } else {
            return fail("expected a cell or range after Sheet1:Sheet3!");
        }
        // The inner cell or range node is dropped and replaced by one sheet-range leaf of depth 1.
        out = rebuild(before, r);
        depth = 1;
        return true;
    }

    bool call(const FormulaToken& ident, ExprId& out, size_t& depth) {
        ++pos_;  // the '('
        // Arguments go on the shared stack above first_arg; inner calls push above them and trim
        // back before returning, so this call's arguments stay contiguous.
        const size_t first_arg = args_.size();
        size_t deepest = 0;
        // A text that ends right after '(' is an unfinished call, not a missing operand.
        if (!peek()) return fail("expected ',' or ')' in function call, found None");
        // An empty list gives no arguments: SUM() has zero arguments, not one missing argument.
        if (peek_is(Kind::RParen)) {
            ++pos_;
        } else {
            for (;;) {
                ExprId arg = 0;
                size_t arg_depth = 1;
                // An empty slot becomes a Missing node: SUM(1,,2) has three arguments, the middle
                // one Missing.
                if (peek_is(Kind::Comma) || peek_is(Kind::RParen)) {
                    arg = add_node(arena_, Expr::Missing{});
                } else if (!expression(arg, arg_depth)) {
                    return false;
                }
                args_.push_back(arg);
                deepest = std::max(deepest, arg_depth);
                const FormulaToken* t = take();
                if (t && t->kind == Kind::Comma) continue;
                if (t && t->kind == Kind::RParen) break;
                return fail("expected ',' or ')' in function call, found " + token_debug_text(t));
            }
        }
        // The span is taken only after the last argument is read, so growth of args_ while reading
        // cannot move it.
        const std::span<const ExprId> args(args_.data() + first_arg, args_.size() - first_arg);
        // TRUE() and FALSE() with no arguments are read as boolean constants.
        if (args.empty() && (ascii_iequal(ident.text, "TRUE") || ascii_iequal(ident.text, "FALSE"))) {
            out = add_node(arena_, Expr::Bool{ascii_iequal(ident.text, "TRUE")});
        } else {
            // Names are nearly always written in upper case already.
            const bool upper = std::none_of(ident.text.begin(), ident.text.end(),
                                            [](char c) { return c >= 'a' && c <= 'z'; });
            out = add_call(arena_, upper ? ident.text : std::string_view(ascii_upper(ident.text)), args);
        }
        // Pops this call's arguments off the shared stack.
        args_.resize(first_arg);
        // With no arguments deepest is 0, so a bare call has depth 1.
        depth = deepest + 1;
        // LAMBDA(x,x+1)(2): a lambda called where it is written, kept as a
        // call without a name whose first argument is the lambda.
        while (peek_is(Kind::LParen) && !peek()->space_before && node(out).is<Expr::Call>()) {
            std::vector<ExprId> invoke{out};
            // An identifier with empty text reads the argument list as a call named "", whose
            // arguments are then placed after the callee: LAMBDA(x,x+1)(2) becomes a call "" with
            // arguments LAMBDA(...) and 2.
            FormulaToken anonymous;
            anonymous.kind = Kind::Ident;
            ExprId inner = 0;
            size_t args_depth = 0;
            if (!call(anonymous, inner, args_depth)) return false;
            if (const auto c = node(inner).get<Expr::Call>())
                for (const Expr arg : c->args) invoke.push_back(arg.id());
            // The invocation sits one above the deeper of the callee and its arguments.
            depth = std::max(depth, args_depth) + 1;
            if (depth > size_t(kMaxFormulaDepth)) return fail(depth_error());
            out = add_call(arena_, "", invoke);
        }
        return true;
    }

    // [book]Sheet!A1 or [book]Sheet!(A1:B2); the sheet may be left out.
    bool external_book(const FormulaToken& book, ExprId& out, size_t& depth) {
        std::optional<std::string_view> sheet;
        // The sheet is optional, as in [0]!Name, where '!' follows the book at once.
        if (peek_is(Kind::Ident)) sheet = take()->text;
        return external(book.text, sheet, out, depth);
    }

    // After the book and sheet: the '!' and what it qualifies. Names and
    // functions of the other book ([0]!Name, [1]!Fn()) are kept too.
    bool external(std::string_view book, std::optional<std::string_view> sheet, ExprId& out, size_t& depth) {
        if (!expect(Kind::Bang, "Bang")) return false;
        const ExprArena::Mark before = arena_.mark();
        // qualified=true stops a 3-D prefix after the '!'.
        if (!primary(out, depth, true)) return false;
        const Expr e = node(out);
        if (const auto cell = e.get<Expr::CellRef>()) {
            // The external cell keeps only column and row; any '$' flags and sheet on the cell are
            // not carried over.
            out = rebuild(before, Expr::ExternalCell{book, sheet, cell->col, cell->row});
        } else if (const auto range = e.get<Expr::Range>()) {
            out = rebuild(before,
                          Expr::ExternalRange{book, sheet, range->row1, range->col1, range->row2, range->col2});
        } else if (const auto name = e.get<Expr::Name>()) {
            out = rebuild(before, Expr::ExternalName{book, sheet, name->name});
        } else if (const auto call = e.get<Expr::Call>()) {
            // The call node is kept in place with its name rewritten, so [1]!Fn() names "[1]!FN";
            // the sheet is not used and the call keeps its own depth.
            std::string qualified = "[";
            qualified.append(book).append("]!").append(call->name);
            arena_.node(out).a = arena_.intern(qualified);
            return true;
        } else if (e.is<Expr::Error>()) {
            // The error node is kept as it stands, without the book or sheet.
            return true;  // [1]Sheet1!#REF!: the reference was deleted
        } else {
            return fail("expected a cell or range after [Book]Sheet!");
        }
        depth = 1;
        return true;
    }

    // Array constants are recognised but not kept; their tokens are skipped.
    bool array_constant(ExprId& out) {
        // The opening '{' was already taken, so the count starts at 1; nested braces raise it, so
        // {1,2;3,4} is consumed whole.
        size_t open = 1;
        while (open > 0) {
            const FormulaToken* t = take();
            if (!t) return fail("unterminated array constant");
            if (t->kind == Kind::LBrace) ++open;
            if (t->kind == Kind::RBrace) --open;
        }
        out = add_node(arena_, Expr::Unsupported{"array constant"});
        return true;
    }

    const FormulaTokens& tokens_;
    ExprArena& arena_;
    // Index of the next token to read; every rule advances it as it consumes.
    size_t pos_ = 0;
    // Count of primaries open on the call stack, checked against kMaxFormulaNesting.
    int nesting_ = 0;
    // Holds the single message of the innermost failing rule.
    std::string error_;
    // The arguments of the calls being read, innermost last: one stack for
    // every level, so a call's arguments cost no allocation of their own.
    std::vector<ExprId>& args_;
    // parse_struct_ref clears it on each call, so it holds only the latest structured reference's
    // columns.
    std::string columns_;  // a structured reference's unescaped columns
};

// Only white space, or nothing. Formulas nearly always start with a
// printable ASCII character, which settles it at once.
bool is_blank(std::string_view text) {
    // First byte printable, non-space ASCII: not blank, with no trimming needed.
    if (!text.empty() && uint8_t(text[0]) > ' ' && uint8_t(text[0]) < 0x80) return false;
    return trim_ws(text).empty();
}

// What a parse needs besides the arena, kept from formula to formula so that
// parsing allocates nothing once warm. One per thread: parses on different
// threads never share it, and a parse never starts another on its thread.
struct ParseScratch {
    // Filled anew by tokenize on each parse.
    FormulaTokens tokens;
    // The shared argument stack of TokenReader; it is empty between parses.
    std::vector<ExprId> args;
};

}  // namespace

Result<ExprId> parse_formula(ExprArena& arena, std::string_view text) {
    // Only one '=' is removed; any further '=' stays in the text given to the tokenizer.
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    if (is_blank(text)) return Error{"empty formula"};
    // Reused for every parse on this thread, so a warm parse allocates no token or argument
    // storage.
    thread_local ParseScratch scratch;
    FormulaTokens& tokens = scratch.tokens;
    if (Result<void> tokenized = tokenize(text, tokens); !tokenized) return Error{tokenized.error()};
    // Taken after tokenizing, so a failed parse removes exactly the nodes it added and leaves
    // earlier formulas in a shared arena intact.
    const ExprArena::Mark before = arena.mark();
    TokenReader parser(tokens, scratch.args, arena);
    ExprId root = 0;
    size_t depth = 0;
    std::optional<Error> failure;
    if (!parser.expression(root, depth)) {
        failure = Error{std::move(parser.error())};
    } else if (parser.position() < tokens.size()) {
        failure = Error{"trailing tokens after formula: " + token_debug_text(tokens[parser.position()])};
    } else if (depth > size_t(kMaxFormulaDepth)) {
        // One last guard on the depth of the whole result.
        failure = Error{depth_error()};
    }
    // Oversized buffers are released so one huge formula does not pin memory for the thread's
    // lifetime.
    tokens.trim_capacity();
    // Past a capacity of 4096 the argument stack is replaced by an empty vector, which frees it.
    if (scratch.args.capacity() > 4096) scratch.args = {};
    scratch.args.clear();
    if (failure) {
        arena.rollback(before);
        return std::move(*failure);
    }
    return root;
}

Result<ParsedFormula> parse_formula(std::string_view text) {
    ParsedFormula parsed;
    // Parses into the fresh ParsedFormula's own arena, so the result owns its tree.
    Result<ExprId> root = parse_formula(parsed.arena, text);
    if (!root) return Error{root.error()};
    parsed.root = *root;
    return parsed;
}

std::optional<A1Ref> parse_a1_ref(std::string_view text) {
    // One pass over "$A$1": the same rule as the model's cell-reference
    // parser, without its trimming, as every identifier of a formula meets it.
    A1Ref ref;
    size_t i = 0;
    // Each '$' is optional and read once, before the letters and before the digits.
    ref.col_abs = i < text.size() && text[i] == '$';
    if (ref.col_abs) ++i;
    const size_t letters = i;
    // Up to four letters are read, so a fourth letter is seen and rejected below instead of
    // leaving it for the row digits, which would reject it anyway.
    for (; i < text.size() && i - letters < 4; ++i) {
        // Clearing bit 0x20 upper-cases ASCII letters; only ASCII letters land in 'A'..'Z'.
        const char up = char(text[i] & ~0x20);
        if (up < 'A' || up > 'Z') break;
        // Letters count in base 26 from 1: XFD gives (24*26+6)*26+4 = 16384.
        ref.col = ref.col * 26 + uint32_t(up - 'A' + 1);
    }
    // Needs one to three letters and a column no greater than kMaxCol.
    if (i == letters || i - letters > 3 || ref.col > kMaxCol) return std::nullopt;
    ref.row_abs = i < text.size() && text[i] == '$';
    if (ref.row_abs) ++i;
    // Nothing after the column letters, such as "A" or "A$", means no row.
    if (i == text.size()) return std::nullopt;
    uint64_t row = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        row = row * 10 + uint64_t(text[i] - '0');
        // Checked after each digit, so a long digit string is rejected before the value can
        // overflow.
        if (row > kMaxRow) return std::nullopt;
    }
    // Rows start at 1, so "A0" is rejected.
    if (row < 1) return std::nullopt;
    ref.row = uint32_t(row);
    return ref;
}

namespace {

// A structured reference's special items, compared ignoring ASCII case.
std::optional<uint8_t> special_item(std::string_view text) {
    // The whole text must match; "#This Row" needs its single space.
    if (ascii_iequal(text, "#ALL")) return Expr::StructRef::All;
    if (ascii_iequal(text, "#DATA")) return Expr::StructRef::Data;
    if (ascii_iequal(text, "#HEADERS")) return Expr::StructRef::Headers;
    if (ascii_iequal(text, "#TOTALS")) return Expr::StructRef::Totals;
    if (ascii_iequal(text, "#THIS ROW")) return Expr::StructRef::ThisRow;
    return std::nullopt;
}

// A column name with its "'" escapes undone: the text itself when it has
// none, else a copy at the end of `store`.
std::string_view unescape_column(std::string_view text, std::string& store) {
    // With no "'" the input view is returned as is, and nothing is copied.
    if (text.find('\'') == std::string_view::npos) return text;
    const size_t start = store.size();
    for (size_t i = 0; i < text.size(); ++i) {
        // "'" escapes the character after it: "a'[b" becomes "a[b"; a lone "'" at the end is kept.
        if (text[i] == '\'' && i + 1 < text.size()) ++i;
        store += text[i];
    }
    // The view stays valid only while the store does not reallocate, which the reserve in
    // parse_struct_ref provides.
    return std::string_view(store).substr(start);
}

}  // namespace

std::optional<StructRefParts> parse_struct_ref(std::string_view text, std::string& store) {
    // Unescaped columns are never longer than the text, so with room for it
    // the store does not move while views of it are handed out.
    store.clear();
    if (text.find('\'') != std::string_view::npos) store.reserve(text.size());
    StructRefParts ref;
    ref.text = text;
    size_t open = text.find('[');
    // Needs a '[' and a closing ']' at the end: "Table1[Col]" gives table "Table1" and body "Col".
    if (open == std::string_view::npos || text.back() != ']') return std::nullopt;
    // '[' at the start leaves the table empty, as in "[@Col]".
    if (open > 0) ref.table = text.substr(0, open);
    std::string_view body = trim_ws(text.substr(open + 1, text.size() - open - 2));
    // '@' marks the current row: "[@Col]" gives ThisRow and column "Col"; "[@[Col A]]" carries
    // ThisRow into the bracket loop below.
    if (!body.empty() && body[0] == '@') {
        ref.items |= Expr::StructRef::ThisRow;
        body = trim_ws(body.substr(1));
        if (body.empty()) return ref;
        if (body[0] != '[') {
            ref.col1 = unescape_column(body, store);
            return ref;
        }
    }
    // "Table1[]" gives the table with no items and no columns.
    if (body.empty()) return ref;
    if (body[0] != '[') {
        // A bare special item such as "[#Data]".
        if (body[0] == '#') {
            auto item = special_item(body);
            if (!item) return std::nullopt;
            ref.items |= *item;
        } else {
            ref.col1 = unescape_column(body, store);
        }
        return ref;
    }
    // "[a],[b]:[c]": bracketed parts with ',' or ':' between them.
    bool after_colon = false;  // the separator before the part is ':'
    // Worked example "[#Data],[A]:[B]": #Data sets Data; A, followed by ':', is the range start in
    // col1; B, after ':', becomes col2.
    for (size_t i = 0; i < body.size();) {
        while (i < body.size() && body[i] == ' ') ++i;
        if (i >= body.size() || body[i] != '[') return std::nullopt;
        size_t j = i + 1;
        while (j < body.size() && body[j] != ']') j += body[j] == '\'' ? 2 : 1;
        if (j >= body.size()) return std::nullopt;
        const std::string_view part = body.substr(i + 1, j - i - 1);
        i = j + 1;
        while (i < body.size() && body[i] == ' ') ++i;
        char separator = 0;
        if (i < body.size()) {
            separator = body[i++];
            // A separator is optional only after the last part; anything but ',' or ':' is
            // rejected.
            if (separator != ',' && separator != ':') return std::nullopt;
        }
        const bool range_start = separator == ':', range_end = after_colon;
        after_colon = range_start;
        if (!part.empty() && part[0] == '#') {
            auto item = special_item(part);
            // Special items cannot be range ends.
            if (!item || range_start || range_end) return std::nullopt;
            ref.items |= *item;
        } else if (range_end) {
            ref.col2 = unescape_column(part, store);
        } else {
            // Only one column or one column range is allowed.
            if (!ref.col1.empty()) return std::nullopt;  // two separate column groups
            ref.col1 = unescape_column(part, store);
        }
    }
    return ref;
}

std::optional<LineRef> parse_column_only(std::string_view text) {
    LineRef ref;
    if (!text.empty() && text[0] == '$') {
        ref.abs = true;
        text.remove_prefix(1);
    }
    // One to three letters: "$AB" gives 28 with abs set.
    if (text.empty() || text.size() > 3) return std::nullopt;
    for (char c : text) {
        char up = char(c & ~0x20);
        if (up < 'A' || up > 'Z') return std::nullopt;
        ref.index = ref.index * 26 + uint32_t(up - 'A' + 1);
    }
    if (ref.index > kMaxCol) return std::nullopt;
    return ref;
}

std::optional<LineRef> parse_row_only(std::string_view text) {
    LineRef ref;
    if (!text.empty() && text[0] == '$') {
        ref.abs = true;
        text.remove_prefix(1);
    }
    // At most seven digits, so the value fits in uint32_t before the range check; "0" and "$0" are
    // rejected.
    if (text.empty() || text.size() > 7) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        ref.index = ref.index * 10 + uint32_t(c - '0');
    }
    if (ref.index < 1 || ref.index > kMaxRow) return std::nullopt;
    return ref;
}

size_t expr_depth(const Expr& expr) {
    // An explicit stack instead of recursion, so very deep trees cannot exhaust the call stack; a
    // single node gives 1.
    size_t deepest = 0;
    std::vector<std::pair<Expr, size_t>> stack{{expr, 1}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        // Each child is one level below its parent; level is captured by value for the node being
        // visited.
        for_each_child(node, [&, level = level](const Expr& child) { stack.emplace_back(child, level + 1); });
    }
    return deepest;
}

std::vector<std::string> call_names(const Expr& expr) {
    std::vector<std::string> names;
    // Preorder walk: children are pushed reversed so the first child is visited next, giving names
    // outer before inner and left to right, duplicates kept: SUM(ABS(A1),MAX(1)) gives SUM, ABS,
    // MAX.
    std::vector<Expr> stack{expr};
    // Reused for each node so gathering children costs no new vector.
    std::vector<Expr> children;
    while (!stack.empty()) {
        const Expr node = stack.back();
        stack.pop_back();
        if (const auto c = node.get<Expr::Call>()) names.emplace_back(c->name);
        children.clear();
        for_each_child(node, [&](const Expr& child) { children.push_back(child); });
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return names;
}

}  // namespace cellvet
