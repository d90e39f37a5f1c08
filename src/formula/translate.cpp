/*
 * Turns a master formula's text into the text of another cell that shares it. The constructor
 * tokenizes the master once and cuts it into runs of literal text and movable references: cells,
 * whole rows and whole columns. shifted() then replays those pieces for a row and column delta,
 * moving each reference that lacks '$'. A moved reference that leaves the grid is an error, except
 * that a defined name wraps its cell references round to the other side. A tokenize failure is
 * stored, and every later shift returns it.
 */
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

// Bounds-checked lookahead: an index past the last token counts as "not this kind", so callers may
// probe i + 1 .. i + 3 freely.
bool kind_at(const FormulaTokens& tokens, size_t i, Kind kind) {
    return i < tokens.size() && tokens[i].kind == kind;
}

// An identifier names a function, a sheet or the first sheet of a 3-D
// prefix, rather than a cell, when these tokens follow it.
bool names_function_or_sheet(const FormulaTokens& tokens, size_t i) {
    // After "Sheet!" no 3-D prefix starts: 'Sheet 1'!B9:'Sheet 1'!M9 is a range.
    bool qualified = i > 0 && tokens[i - 1].kind == Kind::Bang;
    // Examples: SUM( is a function, Data!A1 is a sheet, and Jan:Mar!B2 makes Jan the first sheet
    // of a 3-D prefix.
    return kind_at(tokens, i + 1, Kind::LParen) || kind_at(tokens, i + 1, Kind::Bang) ||
           (!qualified && kind_at(tokens, i + 1, Kind::Colon) && kind_at(tokens, i + 2, Kind::Ident) &&
            kind_at(tokens, i + 3, Kind::Bang));
}

// The row of a whole-row reference (8:9, $1:$3) as a token, if it is one.
std::optional<LineRef> row_side(const FormulaToken& t) {
    // An identifier such as $3 goes to parse_row_only; a number must be whole and within
    // 1..kMaxRow, so 0 and 8.5 are refused, and the range test runs before the cast so the cast
    // stays in range.
    if (t.kind == Kind::Ident) return parse_row_only(t.text);
    if (t.kind != Kind::Num || t.num < 1 || t.num > double(kMaxRow) || t.num != double(uint32_t(t.num)))
        return std::nullopt;
    return LineRef{uint32_t(t.num), false};
}

// Only identifiers can name a column; a number never does.
std::optional<LineRef> column_side(const FormulaToken& t) {
    return t.kind == Kind::Ident ? parse_column_only(t.text) : std::nullopt;
}

// Token i is one side of a whole-column (A:C) or whole-row (1:3) reference
// when `side` accepts it and the token across the colon; a following '!'
// makes the pair a 3-D prefix instead.
template <class Side>
std::optional<LineRef> line_side(const FormulaTokens& tokens, size_t i, Side side) {
    // Both directions are tried: the token as the left side (i, ':', i + 2) or the right side (i -
    // 2, ':', i), and both sides must pass the same `side`, so 1:C is neither a row nor a column
    // pair.
    std::optional<LineRef> self = side(tokens[i]);
    if (!self) return std::nullopt;
    if (kind_at(tokens, i + 1, Kind::Colon) && i + 2 < tokens.size() && side(tokens[i + 2]) &&
        !kind_at(tokens, i + 3, Kind::Bang))
        return self;
    if (i >= 2 && tokens[i - 1].kind == Kind::Colon && side(tokens[i - 2]) && !kind_at(tokens, i + 1, Kind::Bang))
        return self;
    return std::nullopt;
}

// Each quote inside is doubled, so it's quoted with an apostrophe becomes 'it''s'.
void append_quoted(std::string& out, std::string_view text, char quote) {
    out += quote;
    for (char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
}

// Only punctuation has a fixed spelling; the other kinds give "" because their text comes from the
// token itself.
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

// Only one leading '=' is removed.
std::string_view without_equals(std::string_view text) {
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    return text;
}

}  // namespace

// Tokenizes the master for this one member; a group of many members should build one
// SharedFormulaTranslator and call translate for each.
Result<std::string> translate_shared_formula(std::string_view master_text, uint32_t master_row,
                                             uint32_t master_col, uint32_t row, uint32_t col) {
    return SharedFormulaTranslator(master_text, master_row, master_col).translate(row, col);
}

// The public form drops a leading '='; the private constructor takes the text as given.
SharedFormulaTranslator::SharedFormulaTranslator(std::string_view master_text, uint32_t master_row,
                                                 uint32_t master_col)
    : SharedFormulaTranslator(master_row, master_col, without_equals(master_text)) {}

// On a tokenize failure, pieces_ stays empty and error_ holds the message that every translate
// returns.
SharedFormulaTranslator::SharedFormulaTranslator(uint32_t master_row, uint32_t master_col, std::string_view text)
    : master_row_(master_row), master_col_(master_col), text_size_(text.size()) {
    Result<FormulaTokens> tokenized = tokenize(text);
    if (!tokenized) {
        error_ = tokenized.error();
        return;
    }
    const FormulaTokens& tokens = *tokenized;
    texts_.reserve(text_size_ + 8);
    // Text that follows text joins its piece, so a member writes one run
    // between two references.
    auto append_text = [&](std::string_view written) {
        // A new Text piece starts only after a reference or at the very start; otherwise the run
        // keeps growing.
        if (pieces_.empty() || pieces_.back().kind != Piece::Kind::Text)
            pieces_.push_back(Piece{Piece::Kind::Text, false, false, 0, 0, uint32_t(texts_.size()), 0});
        texts_ += written;
        pieces_.back().size += uint32_t(written.size());
    };
    // Each reference is always its own piece, so shifted() can rewrite it alone.
    auto add_reference = [&](Piece piece, std::string_view written) {
        piece.begin = uint32_t(texts_.size());
        piece.size = uint32_t(written.size());
        texts_ += written;
        pieces_.push_back(piece);
    };
    // Reused across tokens, so quoting does not allocate a new string for each one.
    std::string quoted;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const FormulaToken& t = tokens[i];
        // Whole rows move only their row, whole columns only their column.
        if (t.kind == Kind::Num || t.kind == Kind::Ident) {
            // Rows are tried first because a Num or an Ident can be a row side; only an Ident that
            // names no function or sheet is then tried as a column.
            bool is_row = true;
            std::optional<LineRef> line = line_side(tokens, i, row_side);
            if (!line && t.kind == Kind::Ident && !names_function_or_sheet(tokens, i)) {
                line = line_side(tokens, i, column_side);
                is_row = false;
            }
            if (line) {
                // For a line, row_abs carries its '$' and the row field carries its index, which
                // is the column number for a Column piece; begin and size are filled in by
                // add_reference.
                Piece piece{is_row ? Piece::Kind::Row : Piece::Kind::Column, false, line->abs, line->index};
                // A row number is written back through number_text, and an identifier is written
                // as it was spelled.
                add_reference(piece, t.kind == Kind::Num ? number_text(t.num) : t.text);
                continue;
            }
        }
        switch (t.kind) {
            case Kind::Num: append_text(number_text(t.num)); break;
            // The token's text is written back inside double quotes, with any inner double quote
            // doubled.
            case Kind::Str:
                quoted.clear();
                append_quoted(quoted, t.text, '"');
                append_text(quoted);
                break;
            case Kind::Ident: {
                std::optional<A1Ref> ref;
                // An identifier such as LOG10 followed by '(' stays a function name, even though
                // it reads like a cell address.
                if (!names_function_or_sheet(tokens, i)) ref = parse_a1_ref(t.text);
                if (ref) {
                    add_reference(Piece{Piece::Kind::Cell, ref->col_abs, ref->row_abs, ref->row, ref->col}, t.text);
                } else if (is_plain_identifier(t.text)) {
                    append_text(t.text);
                } else {
                    quoted.clear();
                    append_quoted(quoted, t.text, '\'');
                    append_text(quoted);
                }
                break;
            }
            // The brackets around a workbook token are written back around its text.
            case Kind::Book:
                append_text("[");
                append_text(t.text);
                append_text("]");
                break;
            case Kind::Err: case Kind::Unsupported: case Kind::Op: case Kind::StructRef: append_text(t.text); break;
            case Kind::LParen: case Kind::RParen: case Kind::Comma: case Kind::Colon: case Kind::Bang:
            case Kind::Percent: case Kind::LBrace: case Kind::RBrace: case Kind::Semi:
                append_text(punctuation_text(t.kind));
                break;
        }
    }
}

// The deltas are taken from the master cell: a master at row 2 with a member at row 5 gives drow
// 3, so A2 becomes A5. No wrapping is done here.
Result<std::string> SharedFormulaTranslator::translate(uint32_t row, uint32_t col) const {
    return shifted(int64_t(row) - int64_t(master_row_), int64_t(col) - int64_t(master_col_), false);
}

Result<std::string> SharedFormulaTranslator::shifted(int64_t drow, int64_t dcol, bool wrap) const {
    if (error_) return Error{*error_};
    std::string out;
    out.reserve(text_size_ + 8);
    for (const Piece& piece : pieces_) {
        std::string_view written(texts_.data() + piece.begin, piece.size);
        switch (piece.kind) {
            case Piece::Kind::Text: out += written; break;
            case Piece::Kind::Row:
            case Piece::Kind::Column: {
                bool is_row = piece.kind == Piece::Kind::Row;
                // The row field holds the line's index, moved by drow for a row or dcol for a
                // column unless it is absolute. For example, 8:9 with drow 2 becomes 10:11. Lines
                // never wrap, even when `wrap` is set.
                int64_t moved = int64_t(piece.row) + (piece.row_abs ? 0 : (is_row ? drow : dcol));
                if (moved < 1 || moved > int64_t(is_row ? kMaxRow : kMaxCol))
                    return Error{"shared formula translation moves " + std::string(written) + " out of the grid"};
                if (piece.row_abs) out += '$';
                out += is_row ? std::to_string(moved) : column_letters(uint32_t(moved));
                break;
            }
            case Piece::Kind::Cell: {
                // Row and column move independently, so in A$1 only the column moves.
                int64_t r = piece.row_abs ? piece.row : piece.row + drow;
                int64_t c = piece.col_abs ? piece.col : piece.col + dcol;
                if (wrap) {
                    // Brings an overflow back in from the other side, with N standing for the
                    // grid's size: r = 0 becomes N, and r = N + 1 becomes 1.
                    r = (r - 1 + int64_t(kMaxRow)) % int64_t(kMaxRow) + 1;
                    c = (c - 1 + int64_t(kMaxCol)) % int64_t(kMaxCol) + 1;
                }
                if (r < 1 || r > int64_t(kMaxRow) || c < 1 || c > int64_t(kMaxCol))
                    return Error{"shared formula translation moves " + std::string(written) + " out of the grid"};
                // The '$' marks are written back where they were, before the column letters and
                // before the row number.
                if (piece.col_abs) out += '$';
                out += column_letters(uint32_t(c));
                if (piece.row_abs) out += '$';
                out += std::to_string(r);
                break;
            }
        }
    }
    return out;
}

// The private constructor keeps the text as given, and wrapping is on because the name's parts
// that leave the grid come back on the other side.
Result<std::string> translate_name_formula(std::string_view text, uint32_t row, uint32_t col) {
    // Stored relative to A1: the translator's master cell.
    return SharedFormulaTranslator(1, 1, text).shifted(int64_t(row) - 1, int64_t(col) - 1, true);
}

// A text that fails to tokenize counts as having no relative references.
bool has_relative_references(std::string_view text) {
    const SharedFormulaTranslator translator(1, 1, text);
    if (translator.error_) return false;
    bool relative = false;
    for (const SharedFormulaTranslator::Piece& piece : translator.pieces_) {
        using Kind = SharedFormulaTranslator::Piece::Kind;
        // A cell is relative when either its row or its column lacks '$'.
        if (piece.kind == Kind::Cell && (!piece.col_abs || !piece.row_abs)) relative = true;
        if ((piece.kind == Kind::Row || piece.kind == Kind::Column) && !piece.row_abs) relative = true;
    }
    // A name whose references leave the grid when moved is read as written.
    return relative && translator.shifted(1, 1, true).ok();
}

}  // namespace cellvet
