#include "formula/translate.h"

#include <optional>
#include <vector>

#include "formula/ident_chars.h"
#include "formula/parser.h"
#include "formula/tokenizer.h"
#include "util/float_text.h"
#include "model/model.h"

namespace cellvet {
namespace {

using Kind = FormulaToken::Kind;

bool kind_at(const std::vector<FormulaToken>& tokens, size_t i, Kind kind) {
    return i < tokens.size() && tokens[i].kind == kind;
}

// An identifier names a function, a sheet or the first sheet of a 3-D
// prefix, rather than a cell, when these tokens follow it.
bool names_function_or_sheet(const std::vector<FormulaToken>& tokens, size_t i) {
    // After "Sheet!" no 3-D prefix starts: 'Sheet 1'!B9:'Sheet 1'!M9 is a range.
    bool qualified = i > 0 && tokens[i - 1].kind == Kind::Bang;
    return kind_at(tokens, i + 1, Kind::LParen) || kind_at(tokens, i + 1, Kind::Bang) ||
           (!qualified && kind_at(tokens, i + 1, Kind::Colon) && kind_at(tokens, i + 2, Kind::Ident) &&
            kind_at(tokens, i + 3, Kind::Bang));
}

// The row of a whole-row reference (8:9, $1:$3) as a token, if it is one.
std::optional<LineRef> row_side(const FormulaToken& t) {
    if (t.kind == Kind::Ident) return parse_row_only(t.text);
    if (t.kind != Kind::Num || t.num < 1 || t.num > double(kMaxRow) || t.num != double(uint32_t(t.num)))
        return std::nullopt;
    return LineRef{uint32_t(t.num), false};
}

std::optional<LineRef> column_side(const FormulaToken& t) {
    return t.kind == Kind::Ident ? parse_column_only(t.text) : std::nullopt;
}

// Token i is one side of a whole-column (A:C) or whole-row (1:3) reference
// when `side` accepts it and the token across the colon; a following '!'
// makes the pair a 3-D prefix instead.
template <class Side>
std::optional<LineRef> line_side(const std::vector<FormulaToken>& tokens, size_t i, Side side) {
    std::optional<LineRef> self = side(tokens[i]);
    if (!self) return std::nullopt;
    if (kind_at(tokens, i + 1, Kind::Colon) && i + 2 < tokens.size() && side(tokens[i + 2]) &&
        !kind_at(tokens, i + 3, Kind::Bang))
        return self;
    if (i >= 2 && tokens[i - 1].kind == Kind::Colon && side(tokens[i - 2]) && !kind_at(tokens, i + 1, Kind::Bang))
        return self;
    return std::nullopt;
}

void append_quoted(std::string& out, std::string_view text, char quote) {
    out += quote;
    for (char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
}

const char* punctuation_text(Kind kind) {
    switch (kind) {
        case Kind::LParen: return "(";
        case Kind::RParen: return ")";
        case Kind::Comma: return ",";
        case Kind::Colon: return ":";
        case Kind::Bang: return "!";
        case Kind::Percent: return "%";
        case Kind::LBrace: return "{";
        case Kind::RBrace: return "}";
        case Kind::Semi: return ";";
        case Kind::Num: case Kind::Str: case Kind::Ident: case Kind::Book: case Kind::Err: case Kind::Unsupported:
        case Kind::Op: case Kind::StructRef: return "";
    }
    return "";
}

// Writes `tokens` back with every relative reference moved by (drow, dcol).
// Off the grid is an error, unless `wrap` carries the reference round to the
// other side.
Result<std::string> write_shifted(const std::vector<FormulaToken>* tokens, size_t text_size, int64_t drow,
                                  int64_t dcol, bool wrap) {
    std::string out;
    out.reserve(text_size + 8);
    for (size_t i = 0; i < tokens->size(); ++i) {
        const FormulaToken& t = (*tokens)[i];
        // Whole rows move only their row, whole columns only their column.
        if (t.kind == Kind::Num || t.kind == Kind::Ident) {
            bool is_row = true;
            std::optional<LineRef> line = line_side(*tokens, i, row_side);
            if (!line && t.kind == Kind::Ident && !names_function_or_sheet(*tokens, i)) {
                line = line_side(*tokens, i, column_side);
                is_row = false;
            }
            if (line) {
                int64_t moved = int64_t(line->index) + (line->abs ? 0 : (is_row ? drow : dcol));
                if (moved < 1 || moved > int64_t(is_row ? kMaxRow : kMaxCol)) {
                    std::string written = t.kind == Kind::Num ? number_text(t.num) : t.text;
                    return Error{"shared formula translation moves " + written + " out of the grid"};
                }
                if (line->abs) out += '$';
                out += is_row ? std::to_string(moved) : column_letters(uint32_t(moved));
                continue;
            }
        }
        switch (t.kind) {
            case Kind::Num: out += number_text(t.num); break;
            case Kind::Str: append_quoted(out, t.text, '"'); break;
            case Kind::Ident: {
                std::optional<A1Ref> ref;
                if (!names_function_or_sheet(*tokens, i)) ref = parse_a1_ref(t.text);
                if (!ref) {
                    if (is_plain_identifier(t.text)) out += t.text;
                    else append_quoted(out, t.text, '\'');
                    break;
                }
                int64_t r = ref->row_abs ? ref->row : ref->row + drow;
                int64_t c = ref->col_abs ? ref->col : ref->col + dcol;
                if (wrap) {
                    r = (r - 1 + int64_t(kMaxRow)) % int64_t(kMaxRow) + 1;
                    c = (c - 1 + int64_t(kMaxCol)) % int64_t(kMaxCol) + 1;
                }
                if (r < 1 || r > int64_t(kMaxRow) || c < 1 || c > int64_t(kMaxCol))
                    return Error{"shared formula translation moves " + t.text + " out of the grid"};
                if (ref->col_abs) out += '$';
                out += column_letters(uint32_t(c));
                if (ref->row_abs) out += '$';
                out += std::to_string(r);
                break;
            }
            case Kind::Book:
                out += '[';
                out += t.text;
                out += ']';
                break;
            case Kind::Err: case Kind::Unsupported: case Kind::Op: case Kind::StructRef: out += t.text; break;
            case Kind::LParen: case Kind::RParen: case Kind::Comma: case Kind::Colon: case Kind::Bang:
            case Kind::Percent: case Kind::LBrace: case Kind::RBrace: case Kind::Semi:
                out += punctuation_text(t.kind);
                break;
        }
    }
    return out;
}

Result<std::string> shift_relative_refs(std::string_view text, int64_t drow, int64_t dcol, bool wrap) {
    Result<std::vector<FormulaToken>> tokens = tokenize(text);
    if (!tokens) return Error{tokens.error()};
    return write_shifted(&*tokens, text.size(), drow, dcol, wrap);
}

std::string_view without_equals(std::string_view text) {
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    return text;
}

}  // namespace

Result<std::string> translate_shared_formula(std::string_view master_text, uint32_t master_row,
                                             uint32_t master_col, uint32_t row, uint32_t col) {
    return SharedFormulaTranslator(master_text, master_row, master_col).translate(row, col);
}

SharedFormulaTranslator::SharedFormulaTranslator(std::string_view master_text, uint32_t master_row,
                                                 uint32_t master_col)
    : master_row_(master_row),
      master_col_(master_col),
      text_size_(without_equals(master_text).size()),
      tokens_(tokenize(without_equals(master_text))) {}

Result<std::string> SharedFormulaTranslator::translate(uint32_t row, uint32_t col) const {
    if (!tokens_) return Error{tokens_.error()};
    return write_shifted(&*tokens_, text_size_, int64_t(row) - int64_t(master_row_),
                         int64_t(col) - int64_t(master_col_), false);
}

Result<std::string> translate_name_formula(std::string_view text, uint32_t row, uint32_t col) {
    return shift_relative_refs(text, int64_t(row) - 1, int64_t(col) - 1, true);
}

}  // namespace cellvet
