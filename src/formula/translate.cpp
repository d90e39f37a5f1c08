#include "formula/translate.h"

#include <optional>
#include <vector>

#include "formula/ident_chars.h"
#include "formula/parser.h"
#include "formula/tokenizer.h"
#include "util/float_text.h"
#include "workbook/model.h"

namespace cellvet {
namespace {

using Kind = FormulaToken::Kind;

bool kind_at(const std::vector<FormulaToken>& tokens, size_t i, Kind kind) {
    return i < tokens.size() && tokens[i].kind == kind;
}

// An identifier names a function, a sheet or the first sheet of a 3-D
// prefix, rather than a cell, when these tokens follow it.
bool names_function_or_sheet(const std::vector<FormulaToken>& tokens, size_t i) {
    return kind_at(tokens, i + 1, Kind::LParen) || kind_at(tokens, i + 1, Kind::Bang) ||
           (kind_at(tokens, i + 1, Kind::Colon) && kind_at(tokens, i + 2, Kind::Ident) &&
            kind_at(tokens, i + 3, Kind::Bang));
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
        default: return "";
    }
}

}  // namespace

SharedFormulaTranslator::SharedFormulaTranslator(std::string_view master_text, uint32_t master_row,
                                                 uint32_t master_col)
    : master_row_(master_row), master_col_(master_col) {
    if (!master_text.empty() && master_text[0] == '=') master_text.remove_prefix(1);
    Result<std::vector<FormulaToken>> tokens = tokenize(master_text);
    if (!tokens) {
        error_ = tokens.error();
        return;
    }
    pieces_.emplace_back();
    for (size_t i = 0; i < tokens->size(); ++i) {
        const FormulaToken& t = (*tokens)[i];
        std::string& out = pieces_.back().text;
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
                Piece& piece = pieces_.back();
                piece.has_ref = true;
                piece.row_abs = ref->row_abs;
                piece.col_abs = ref->col_abs;
                piece.row = ref->row;
                piece.col = ref->col;
                piece.ref_text = t.text;
                pieces_.emplace_back();
                break;
            }
            case Kind::Book:
                out += '[';
                out += t.text;
                out += ']';
                break;
            case Kind::Err: case Kind::Unsupported: case Kind::Op: out += t.text; break;
            default: out += punctuation_text(t.kind); break;
        }
    }
    for (const Piece& piece : pieces_) text_bytes_ += piece.text.size() + (piece.has_ref ? 12 : 0);
}

Result<std::string> SharedFormulaTranslator::translate(uint32_t row, uint32_t col) const {
    if (!error_.empty()) return Error{error_};
    const int64_t drow = int64_t(row) - int64_t(master_row_);
    const int64_t dcol = int64_t(col) - int64_t(master_col_);
    std::string out;
    out.reserve(text_bytes_);
    for (const Piece& piece : pieces_) {
        out += piece.text;
        if (!piece.has_ref) continue;
        int64_t r = piece.row_abs ? piece.row : piece.row + drow;
        int64_t c = piece.col_abs ? piece.col : piece.col + dcol;
        if (r < 1 || r > int64_t(kMaxRow) || c < 1 || c > int64_t(kMaxCol))
            return Error{"shared formula translation moves " + piece.ref_text + " out of the grid"};
        if (piece.col_abs) out += '$';
        out += column_letters(uint32_t(c));
        if (piece.row_abs) out += '$';
        out += std::to_string(r);
    }
    return out;
}

Result<std::string> translate_shared_formula(std::string_view master_text, uint32_t master_row,
                                             uint32_t master_col, uint32_t row, uint32_t col) {
    return SharedFormulaTranslator(master_text, master_row, master_col).translate(row, col);
}

}  // namespace cellvet
