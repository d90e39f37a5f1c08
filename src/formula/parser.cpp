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

std::string depth_error() {
    return "formula depth over the " + std::to_string(kMaxFormulaDepth) + "-level cap";
}

// Binary operator levels, loosest first; the level past the last is rule U.
constexpr int kUnaryLevel = 5;

std::optional<BinaryOp> level_op(int level, std::string_view op) {
    switch (level) {
        case 0:
            if (op == "=") return BinaryOp::Eq;
            if (op == "<>") return BinaryOp::Ne;
            if (op == "<") return BinaryOp::Lt;
            if (op == "<=") return BinaryOp::Le;
            if (op == ">") return BinaryOp::Gt;
            if (op == ">=") return BinaryOp::Ge;
            return std::nullopt;
        case 1: return op == "&" ? std::optional(BinaryOp::Concat) : std::nullopt;
        case 2:
            if (op == "+") return BinaryOp::Add;
            if (op == "-") return BinaryOp::Sub;
            return std::nullopt;
        case 3:
            if (op == "*") return BinaryOp::Mul;
            if (op == "/") return BinaryOp::Div;
            return std::nullopt;
        case 4: return op == "^" ? std::optional(BinaryOp::Pow) : std::nullopt;
        default: return std::nullopt;
    }
}

// Recursive descent over the token list. Every rule returns false after
// storing the one error message; the tree depth of each result travels
// with it, so no subtree is ever measured twice.
class TokenReader {
public:
    explicit TokenReader(const std::vector<FormulaToken>& tokens) : tokens_(tokens) {}

    bool expression(Expr& out, size_t& depth) { return binary(0, out, depth); }

    size_t position() const { return pos_; }
    std::string& error() { return error_; }

private:
    const FormulaToken* peek(size_t ahead = 0) const {
        return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
    }
    bool peek_is(Kind kind, size_t ahead = 0) const {
        const FormulaToken* t = peek(ahead);
        return t && t->kind == kind;
    }
    const FormulaToken* take() { return pos_ < tokens_.size() ? &tokens_[pos_++] : nullptr; }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool binary(int level, Expr& out, size_t& depth) {
        if (level == kUnaryLevel) return unary(out, depth);
        if (!binary(level + 1, out, depth)) return false;
        for (;;) {
            const FormulaToken* t = peek();
            if (!t || t->kind != Kind::Op) return true;
            std::optional<BinaryOp> op = level_op(level, t->text);
            if (!op) return true;
            ++pos_;
            Expr right;
            size_t right_depth = 0;
            if (!binary(level + 1, right, right_depth)) return false;
            size_t d = std::max(depth, right_depth) + 1;
            if (d > size_t(kMaxFormulaDepth)) return fail(depth_error());
            out = Expr(Expr::Binary{*op, std::make_unique<Expr>(std::move(out)),
                                    std::make_unique<Expr>(std::move(right))});
            depth = d;
        }
    }

    bool unary(Expr& out, size_t& depth) {
        std::vector<bool> plus_signs;  // in written order
        for (const FormulaToken* t = peek(); t && t->kind == Kind::Op && (t->text == "+" || t->text == "-");
             t = peek()) {
            plus_signs.push_back(t->text == "+");
            ++pos_;
        }
        if (!primary(out, depth)) return false;
        if (peek_is(Kind::Colon)) {
            ++pos_;
            Expr right;
            size_t right_depth = 0;
            if (!primary(right, right_depth)) return false;
            if (!make_range(out, right)) return fail("range operator ':' needs two cell references");
            depth = 1;
        }
        size_t percents = 0;
        while (peek_is(Kind::Percent)) {
            ++pos_;
            ++percents;
        }
        if (percents + depth + plus_signs.size() > size_t(kMaxFormulaDepth)) return fail(depth_error());
        for (size_t i = 0; i < percents; ++i) out = Expr(Expr::Percent{std::make_unique<Expr>(std::move(out))});
        for (size_t i = plus_signs.size(); i-- > 0;)
            out = Expr(Expr::Unary{plus_signs[i], std::make_unique<Expr>(std::move(out))});
        depth += percents + plus_signs.size();
        return true;
    }

    // Joins two corners into a range in `left`; false for any other pair.
    static bool make_range(Expr& left, const Expr& right) {
        if (const auto* a = left.get<Expr::CellRef>()) {
            const auto* b = right.get<Expr::CellRef>();
            if (!b) return false;
            Expr::Range r{std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                          std::max(a->col, b->col), a->sheet};
            left = Expr(std::move(r));
            return true;
        }
        if (auto* a = left.get<Expr::ExternalCell>()) {
            const auto* b = right.get<Expr::ExternalCell>();
            if (!b) return false;
            Expr::ExternalRange r{std::move(a->book), std::move(a->sheet), std::min(a->row, b->row),
                                  std::min(a->col, b->col), std::max(a->row, b->row), std::max(a->col, b->col)};
            left = Expr(std::move(r));
            return true;
        }
        return false;
    }

    bool primary(Expr& out, size_t& depth) {
        if (nesting_ >= kMaxFormulaNesting)
            return fail("formula nesting over the " + std::to_string(kMaxFormulaNesting) + "-level cap");
        ++nesting_;
        bool ok = primary_body(out, depth);
        --nesting_;
        return ok;
    }

    bool primary_body(Expr& out, size_t& depth) {
        const FormulaToken* t = take();
        if (!t) return fail("unexpected token None in formula");
        depth = 1;
        switch (t->kind) {
            case Kind::Num: out = Expr(Expr::Number{t->num}); return true;
            case Kind::Str: out = Expr(Expr::Text{t->text}); return true;
            case Kind::Err: out = Expr(Expr::Error{t->text}); return true;
            case Kind::Unsupported: out = Expr(Expr::Unsupported{t->text}); return true;
            case Kind::Ident: return identifier(*t, out, depth);
            case Kind::Book: return external(*t, out, depth);
            case Kind::LParen: {
                if (!expression(out, depth)) return false;
                return expect(Kind::RParen, "RParen");
            }
            case Kind::LBrace: return array_constant(out);
            default: return fail("unexpected token " + token_debug_text(t) + " in formula");
        }
    }

    bool expect(Kind kind, const char* name) {
        const FormulaToken* t = take();
        if (t && t->kind == kind) return true;
        return fail(std::string("expected ") + name + ", found " + token_debug_text(t));
    }

    bool identifier(const FormulaToken& ident, Expr& out, size_t& depth) {
        if (peek_is(Kind::Bang)) {
            ++pos_;
            if (!primary(out, depth)) return false;
            if (auto* cell = out.get<Expr::CellRef>()) {
                cell->sheet = ident.text;
                cell->col_abs = cell->row_abs = false;
            } else if (auto* range = out.get<Expr::Range>()) {
                range->sheet = ident.text;
            }
            return true;
        }
        if (peek_is(Kind::Colon) && peek_is(Kind::Ident, 1) && peek_is(Kind::Bang, 2))
            return three_d(ident, out, depth);
        if (peek_is(Kind::LParen)) return call(ident, out, depth);
        if (std::optional<A1Ref> ref = parse_a1_ref(ident.text)) {
            out = Expr(Expr::CellRef{ref->col, ref->row, ref->col_abs, ref->row_abs, std::nullopt});
        } else if (std::string upper = ascii_upper(ident.text); upper == "TRUE" || upper == "FALSE") {
            out = Expr(Expr::Bool{upper == "TRUE"});
        } else {
            out = Expr(Expr::Name{ident.text});
        }
        return true;
    }

    // Sheet1:Sheet3!A1 or Sheet1:Sheet3!(A1:B2); the colon, second sheet and
    // bang are the next three tokens.
    bool three_d(const FormulaToken& first, Expr& out, size_t& depth) {
        const std::string& second = tokens_[pos_ + 1].text;
        pos_ += 3;
        if (!primary(out, depth)) return false;
        Expr::SheetRange r{first.text, second, 0, 0, 0, 0};
        if (const auto* cell = out.get<Expr::CellRef>()) {
            r.row1 = r.row2 = cell->row;
            r.col1 = r.col2 = cell->col;
        } else if (const auto* range = out.get<Expr::Range>()) {
            r.row1 = range->row1, r.col1 = range->col1, r.row2 = range->row2, r.col2 = range->col2;
        } else {
            return fail("expected a cell or range after Sheet1:Sheet3!");
        }
        out = Expr(std::move(r));
        depth = 1;
        return true;
    }

    bool call(const FormulaToken& ident, Expr& out, size_t& depth) {
        ++pos_;  // the '('
        Expr::Call c{ascii_upper(ident.text), {}};
        size_t deepest = 0;
        // A text that ends right after '(' is an unfinished call, not a missing operand.
        if (!peek()) return fail("expected ',' or ')' in function call, found None");
        if (peek_is(Kind::RParen)) {
            ++pos_;
        } else {
            for (;;) {
                Expr arg;
                size_t arg_depth = 0;
                if (!expression(arg, arg_depth)) return false;
                c.args.push_back(std::move(arg));
                deepest = std::max(deepest, arg_depth);
                const FormulaToken* t = take();
                if (t && t->kind == Kind::Comma) continue;
                if (t && t->kind == Kind::RParen) break;
                return fail("expected ',' or ')' in function call, found " + token_debug_text(t));
            }
        }
        if (c.args.empty() && (c.name == "TRUE" || c.name == "FALSE")) {
            out = Expr(Expr::Bool{c.name == "TRUE"});
        } else {
            out = Expr(std::move(c));
        }
        depth = deepest + 1;
        return true;
    }

    // [book]Sheet!A1 or [book]Sheet!(A1:B2); the sheet may be left out.
    bool external(const FormulaToken& book, Expr& out, size_t& depth) {
        std::optional<std::string> sheet;
        if (peek_is(Kind::Ident)) sheet = take()->text;
        if (!expect(Kind::Bang, "Bang")) return false;
        if (!primary(out, depth)) return false;
        if (const auto* cell = out.get<Expr::CellRef>()) {
            out = Expr(Expr::ExternalCell{book.text, std::move(sheet), cell->col, cell->row});
        } else if (const auto* range = out.get<Expr::Range>()) {
            out = Expr(Expr::ExternalRange{book.text, std::move(sheet), range->row1, range->col1, range->row2,
                                           range->col2});
        } else {
            return fail("expected a cell or range after [Book]Sheet!");
        }
        depth = 1;
        return true;
    }

    // Array constants are recognised but not kept; their tokens are skipped.
    bool array_constant(Expr& out) {
        size_t open = 1;
        while (open > 0) {
            const FormulaToken* t = take();
            if (!t) return fail("unterminated array constant");
            if (t->kind == Kind::LBrace) ++open;
            if (t->kind == Kind::RBrace) --open;
        }
        out = Expr(Expr::Unsupported{"array constant"});
        return true;
    }

    const std::vector<FormulaToken>& tokens_;
    size_t pos_ = 0;
    int nesting_ = 0;
    std::string error_;
};

}  // namespace

Result<Expr> parse_formula(std::string_view text) {
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    if (trim_ws(text).empty()) return Error{"empty formula"};
    Result<std::vector<FormulaToken>> tokens = tokenize(text);
    if (!tokens) return Error{tokens.error()};
    TokenReader parser(*tokens);
    Expr tree;
    size_t depth = 0;
    if (!parser.expression(tree, depth)) return Error{std::move(parser.error())};
    if (parser.position() < tokens->size())
        return Error{"trailing tokens after formula: " + token_debug_text((*tokens)[parser.position()])};
    if (depth > size_t(kMaxFormulaDepth)) return Error{depth_error()};
    return tree;
}

std::optional<A1Ref> parse_a1_ref(std::string_view text) {
    // parse_cell_ref trims white space; a reference inside a formula may not carry any.
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '$';
        if (!ok) return std::nullopt;
    }
    std::optional<CellAddr> addr = parse_cell_ref(text);
    if (!addr) return std::nullopt;
    size_t digit = text.find_first_of("0123456789");
    return A1Ref{addr->col, addr->row, text[0] == '$', text[digit - 1] == '$'};
}

size_t expr_depth(const Expr& expr) {
    size_t deepest = 0;
    std::vector<std::pair<const Expr*, size_t>> stack{{&expr, 1}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for_each_child(*node, [&, level = level](const Expr& child) { stack.emplace_back(&child, level + 1); });
    }
    return deepest;
}

std::vector<std::string> call_names(const Expr& expr) {
    std::vector<std::string> names;
    std::vector<const Expr*> stack{&expr};
    std::vector<const Expr*> children;
    while (!stack.empty()) {
        const Expr* node = stack.back();
        stack.pop_back();
        if (const auto* c = node->get<Expr::Call>()) names.push_back(c->name);
        children.clear();
        for_each_child(*node, [&](const Expr& child) { children.push_back(&child); });
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return names;
}

}  // namespace cellvet
