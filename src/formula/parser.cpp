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
        if (!reference_term(out, depth)) return false;
        // White space between two references is the intersection operator.
        while (is_reference(out) && starts_reference(peek())) {
            Expr right;
            size_t right_depth = 0;
            if (!reference_term(right, right_depth)) return false;
            if (!is_reference(right)) return fail("intersection operator ' ' needs two references");
            if (!join(BinaryOp::Intersect, out, depth, std::move(right), right_depth)) return false;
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

    // A primary with its range operators and spill mark: A1:B2, OFFSET(..):A9, A1#.
    bool reference_term(Expr& out, size_t& depth) {
        if (!primary(out, depth)) return false;
        bool first = true;
        while (peek_is(Kind::Colon)) {
            ++pos_;
            Expr right;
            size_t right_depth = 0;
            if (!primary(right, right_depth)) return false;
            if (first && make_range(out, right)) {
                depth = 1;
            } else if (is_reference(out) && is_reference(right)) {
                if (!join(BinaryOp::Range, out, depth, std::move(right), right_depth)) return false;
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
            Expr::Call call{"_XLFN.ANCHORARRAY", {}};
            call.args.push_back(std::move(out));
            out = Expr(std::move(call));
            ++depth;
        }
        return true;
    }

    bool join(BinaryOp op, Expr& out, size_t& depth, Expr right, size_t right_depth) {
        size_t d = std::max(depth, right_depth) + 1;
        if (d > size_t(kMaxFormulaDepth)) return fail(depth_error());
        out = Expr(Expr::Binary{op, std::make_unique<Expr>(std::move(out)), std::make_unique<Expr>(std::move(right))});
        depth = d;
        return true;
    }

    // Expressions whose value can be a reference, so that the reference
    // operators may join them.
    static bool is_reference(const Expr& e) {
        if (const auto* b = e.get<Expr::Binary>())
            return b->op == BinaryOp::Range || b->op == BinaryOp::Union || b->op == BinaryOp::Intersect;
        return e.is<Expr::CellRef>() || e.is<Expr::Range>() || e.is<Expr::SheetRange>() ||
               e.is<Expr::ExternalCell>() || e.is<Expr::ExternalRange>() || e.is<Expr::Name>() ||
               e.is<Expr::ExternalName>() || e.is<Expr::StructRef>() || e.is<Expr::Call>() || e.is<Expr::Local>();
    }

    // A token after white space that can begin the right side of an intersection.
    static bool starts_reference(const FormulaToken* t) {
        if (!t || !t->space_before) return false;
        return t->kind == Kind::Ident || t->kind == Kind::Book || t->kind == Kind::StructRef ||
               t->kind == Kind::LParen;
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
            // [1]Sheet1!$A$1:$B$2 as the application writes it, or with the book repeated.
            const auto* b = right.get<Expr::ExternalCell>();
            const auto* c = right.get<Expr::CellRef>();
            if (!b && !(c && !c->sheet)) return false;
            uint32_t row = b ? b->row : c->row, col = b ? b->col : c->col;
            Expr::ExternalRange r{std::move(a->book), std::move(a->sheet), std::min(a->row, row),
                                  std::min(a->col, col), std::max(a->row, row), std::max(a->col, col)};
            left = Expr(std::move(r));
            return true;
        }
        if (auto* a = left.get<Expr::SheetRange>()) {
            // Sheet1:Sheet3!A1:B2: the 3-D prefix binds to the first corner.
            const auto* c = right.get<Expr::CellRef>();
            if (!c || c->sheet || a->row1 != a->row2 || a->col1 != a->col2) return false;
            a->row1 = std::min(a->row1, c->row), a->row2 = std::max(a->row2, c->row);
            a->col1 = std::min(a->col1, c->col), a->col2 = std::max(a->col2, c->col);
            return true;
        }
        return false;
    }

    // `qualified`: the primary follows "Sheet!", where no 3-D prefix can start.
    bool primary(Expr& out, size_t& depth, bool qualified = false) {
        if (nesting_ >= kMaxFormulaNesting)
            return fail("formula nesting over the " + std::to_string(kMaxFormulaNesting) + "-level cap");
        ++nesting_;
        bool ok = primary_body(out, depth, qualified);
        --nesting_;
        return ok;
    }

    // 8:9 or $1:$3 starting at the row token `t` just taken.
    bool whole_rows(const FormulaToken* t, Expr& out) {
        std::optional<LineRef> first = row_token(t);
        if (!first || !peek_is(Kind::Colon)) return false;
        std::optional<LineRef> second = row_token(peek(1));
        if (!second) return false;
        pos_ += 2;
        out = Expr(Expr::Range{std::min(first->index, second->index), 1, std::max(first->index, second->index),
                               kMaxCol, std::nullopt, Expr::Span::Rows});
        return true;
    }

    static std::optional<LineRef> row_token(const FormulaToken* t) {
        if (!t) return std::nullopt;
        if (t->kind == Kind::Ident) return parse_row_only(t->text);
        if (t->kind != Kind::Num || t->num < 1 || t->num > double(kMaxRow) || t->num != double(uint32_t(t->num)))
            return std::nullopt;
        return LineRef{uint32_t(t->num), false};
    }

    bool primary_body(Expr& out, size_t& depth, bool qualified) {
        const FormulaToken* t = take();
        if (!t) return fail("unexpected token None in formula");
        depth = 1;
        switch (t->kind) {
            case Kind::Num:
                if (whole_rows(t, out)) return true;
                out = Expr(Expr::Number{t->num});
                return true;
            case Kind::Str: out = Expr(Expr::Text{t->text}); return true;
            case Kind::Err: out = Expr(Expr::Error{t->text}); return true;
            case Kind::Unsupported: out = Expr(Expr::Unsupported{t->text}); return true;
            case Kind::Ident: return identifier(*t, out, depth, qualified);
            case Kind::Book: return external_book(*t, out, depth);
            case Kind::LParen: {
                if (!expression(out, depth)) return false;
                // Inside parentheses a comma is the union operator: (A1:B2,C3).
                while (peek_is(Kind::Comma) && is_reference(out)) {
                    ++pos_;
                    Expr right;
                    size_t right_depth = 0;
                    if (!expression(right, right_depth)) return false;
                    if (!is_reference(right)) return fail("union operator ',' needs two references");
                    if (!join(BinaryOp::Union, out, depth, std::move(right), right_depth)) return false;
                }
                return expect(Kind::RParen, "RParen");
            }
            case Kind::StructRef: {
                std::optional<Expr::StructRef> ref = parse_struct_ref(t->text);
                if (!ref) return fail("malformed structured reference '" + t->text + "'");
                out = Expr(std::move(*ref));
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
            case Kind::Semi: break;
        }
        return fail("unexpected token " + token_debug_text(t) + " in formula");
    }

    bool expect(Kind kind, const char* name) {
        const FormulaToken* t = take();
        if (t && t->kind == kind) return true;
        return fail(std::string("expected ") + name + ", found " + token_debug_text(t));
    }

    bool identifier(const FormulaToken& ident, Expr& out, size_t& depth, bool qualified) {
        if (peek_is(Kind::Bang)) {
            // '[1]Sheet name'!A1 and 'C:\dir\[Book.xlsx]Sheet'!A1: a book inside quotes.
            if (size_t open = ident.text.find('['); open != std::string::npos) {
                size_t close = ident.text.find(']', open);
                if (close != std::string::npos) {
                    std::string book = ident.text.substr(0, open) + ident.text.substr(open + 1, close - open - 1);
                    std::string sheet = ident.text.substr(close + 1);
                    return external(book, sheet.empty() ? std::nullopt : std::optional(sheet), out, depth);
                }
            }
            ++pos_;
            if (!primary(out, depth, true)) return false;
            if (auto* cell = out.get<Expr::CellRef>()) {
                cell->sheet = ident.text;
                cell->col_abs = cell->row_abs = false;
            } else if (auto* range = out.get<Expr::Range>()) {
                range->sheet = ident.text;
            } else if (auto* name = out.get<Expr::Name>()) {
                name->sheet = ident.text;
            }
            return true;
        }
        if (!qualified && peek_is(Kind::Colon) && peek_is(Kind::Ident, 1) && peek_is(Kind::Bang, 2))
            return three_d(ident, out, depth);
        if (peek_is(Kind::LParen)) return call(ident, out, depth);
        if (peek_is(Kind::Colon) && peek_is(Kind::Ident, 1) && !peek_is(Kind::Bang, 2)) {
            std::optional<LineRef> a = parse_column_only(ident.text);
            std::optional<LineRef> b = a ? parse_column_only(tokens_[pos_ + 1].text) : std::nullopt;
            if (b) {
                pos_ += 2;
                out = Expr(Expr::Range{1, std::min(a->index, b->index), kMaxRow, std::max(a->index, b->index),
                                       std::nullopt, Expr::Span::Columns});
                return true;
            }
        }
        if (whole_rows(&ident, out)) return true;
        if (std::optional<A1Ref> ref = parse_a1_ref(ident.text)) {
            out = Expr(Expr::CellRef{ref->col, ref->row, ref->col_abs, ref->row_abs, std::nullopt});
        } else if (std::string upper = ascii_upper(ident.text); upper == "TRUE" || upper == "FALSE") {
            out = Expr(Expr::Bool{upper == "TRUE"});
        } else if (upper.starts_with("_XLPM.") || upper.starts_with("_XLETA.")) {
            out = Expr(Expr::Local{ident.text});
        } else {
            out = Expr(Expr::Name{ident.text, std::nullopt});
        }
        return true;
    }

    // Sheet1:Sheet3!A1 or Sheet1:Sheet3!(A1:B2); the colon, second sheet and
    // bang are the next three tokens.
    bool three_d(const FormulaToken& first, Expr& out, size_t& depth) {
        const std::string& second = tokens_[pos_ + 1].text;
        pos_ += 3;
        if (!primary(out, depth, true)) return false;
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
                size_t arg_depth = 1;
                if (peek_is(Kind::Comma) || peek_is(Kind::RParen)) {
                    arg = Expr(Expr::Missing{});
                } else if (!expression(arg, arg_depth)) {
                    return false;
                }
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
        // LAMBDA(x,x+1)(2): a lambda called where it is written, kept as a
        // call without a name whose first argument is the lambda.
        while (peek_is(Kind::LParen) && !peek()->space_before && out.is<Expr::Call>()) {
            Expr::Call invoke{"", {}};
            invoke.args.push_back(std::move(out));
            FormulaToken anonymous;
            anonymous.kind = Kind::Ident;
            Expr args;
            size_t args_depth = 0;
            if (!call(anonymous, args, args_depth)) return false;
            if (auto* inner = args.get<Expr::Call>())
                for (Expr& arg : inner->args) invoke.args.push_back(std::move(arg));
            depth = std::max(depth, args_depth) + 1;
            if (depth > size_t(kMaxFormulaDepth)) return fail(depth_error());
            out = Expr(std::move(invoke));
        }
        return true;
    }

    // [book]Sheet!A1 or [book]Sheet!(A1:B2); the sheet may be left out.
    bool external_book(const FormulaToken& book, Expr& out, size_t& depth) {
        std::optional<std::string> sheet;
        if (peek_is(Kind::Ident)) sheet = take()->text;
        return external(book.text, std::move(sheet), out, depth);
    }

    // After the book and sheet: the '!' and what it qualifies. Names and
    // functions of the other book ([0]!Name, [1]!Fn()) are kept too.
    bool external(const std::string& book, std::optional<std::string> sheet, Expr& out, size_t& depth) {
        if (!expect(Kind::Bang, "Bang")) return false;
        if (!primary(out, depth, true)) return false;
        if (const auto* cell = out.get<Expr::CellRef>()) {
            out = Expr(Expr::ExternalCell{book, std::move(sheet), cell->col, cell->row});
        } else if (const auto* range = out.get<Expr::Range>()) {
            out = Expr(Expr::ExternalRange{book, std::move(sheet), range->row1, range->col1, range->row2,
                                           range->col2});
        } else if (const auto* name = out.get<Expr::Name>()) {
            out = Expr(Expr::ExternalName{book, std::move(sheet), name->name});
        } else if (auto* call = out.get<Expr::Call>()) {
            call->name = "[" + book + "]!" + call->name;
            return true;
        } else if (out.is<Expr::Error>()) {
            return true;  // [1]Sheet1!#REF!: the reference was deleted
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

namespace {

// A structured reference's special items, compared ignoring ASCII case.
std::optional<uint8_t> special_item(std::string_view text) {
    std::string upper = ascii_upper(text);
    if (upper == "#ALL") return Expr::StructRef::All;
    if (upper == "#DATA") return Expr::StructRef::Data;
    if (upper == "#HEADERS") return Expr::StructRef::Headers;
    if (upper == "#TOTALS") return Expr::StructRef::Totals;
    if (upper == "#THIS ROW") return Expr::StructRef::ThisRow;
    return std::nullopt;
}

// A column name with its "'" escapes undone.
std::string unescape_column(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Splits "[a],[b]:[c]" into its bracketed parts and the separators between
// them; false when the text is not such a list.
bool bracket_parts(std::string_view text, std::vector<std::string_view>& parts, std::string& separators) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != '[') return false;
        size_t j = i + 1;
        while (j < text.size() && text[j] != ']') j += text[j] == '\'' ? 2 : 1;
        if (j >= text.size()) return false;
        parts.push_back(text.substr(i + 1, j - i - 1));
        i = j + 1;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        if (text[i] != ',' && text[i] != ':') return false;
        separators += text[i++];
    }
    return !parts.empty();
}

}  // namespace

std::optional<Expr::StructRef> parse_struct_ref(std::string_view text) {
    Expr::StructRef ref;
    ref.text = std::string(text);
    size_t open = text.find('[');
    if (open == std::string_view::npos || text.back() != ']') return std::nullopt;
    if (open > 0) ref.table = std::string(text.substr(0, open));
    std::string_view body = trim_ws(text.substr(open + 1, text.size() - open - 2));
    if (!body.empty() && body[0] == '@') {
        ref.items |= Expr::StructRef::ThisRow;
        body = trim_ws(body.substr(1));
        if (body.empty()) return ref;
        if (body[0] != '[') {
            ref.col1 = unescape_column(body);
            return ref;
        }
    }
    if (body.empty()) return ref;
    if (body[0] != '[') {
        if (body[0] == '#') {
            auto item = special_item(body);
            if (!item) return std::nullopt;
            ref.items |= *item;
        } else {
            ref.col1 = unescape_column(body);
        }
        return ref;
    }
    std::vector<std::string_view> parts;
    std::string separators;
    if (!bracket_parts(body, parts, separators)) return std::nullopt;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool range_start = i < separators.size() && separators[i] == ':';
        bool range_end = i > 0 && separators[i - 1] == ':';
        if (!parts[i].empty() && parts[i][0] == '#') {
            auto item = special_item(parts[i]);
            if (!item || range_start || range_end) return std::nullopt;
            ref.items |= *item;
        } else if (range_end) {
            ref.col2 = unescape_column(parts[i]);
        } else {
            if (!ref.col1.empty()) return std::nullopt;  // two separate column groups
            ref.col1 = unescape_column(parts[i]);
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
    if (text.empty() || text.size() > 7) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        ref.index = ref.index * 10 + uint32_t(c - '0');
    }
    if (ref.index < 1 || ref.index > kMaxRow) return std::nullopt;
    return ref;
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
