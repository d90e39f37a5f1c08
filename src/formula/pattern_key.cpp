/*
 * Builds a text key for a formula tree in which relative references become offsets from the
 * formula's own cell, so copies of one formula at different cells produce the same string.
 * pattern_key walks the tree with an explicit stack of Pieces rather than by recursion: each node
 * writes its own prefix at once and pushes its children and separators to be written later.
 * Literals reduce to their kind and a short summary, and references go through the append helpers.
 * Names, calls and operators keep their text.
 */
#include "formula/pattern_key.h"

#include <optional>
#include <string>
#include <vector>

#include "util/float_text.h"
#include "model/model.h"

namespace cellvet {
namespace {

// One piece of the key still to write: a node, or literal text between nodes.
struct Piece {
    // Set for a node still to be written; when empty, `text` is written as it stands.
    std::optional<Expr> expr;
    std::string_view text;
};

// Writes "axis[offset]", e.g. 'R' and -3 give "R[-3]"; callers pass a signed 64-bit difference so
// that two uint32 lines never wrap.
void append_offset(std::string& out, char axis, int64_t offset) {
    out += axis;
    out += '[';
    out += std::to_string(offset);
    out += ']';
}

// R[dr]C[dc] of a corner, or the row or column itself where it has a '$'.
void append_relative(std::string& out, uint32_t ref_row, uint32_t ref_col, bool row_abs, bool col_abs,
                     uint32_t row, uint32_t col) {
    // Example: a reference to row 5 from a formula on row 7 gives "R[-2]" when relative and "R5"
    // with '$'; the column is handled the same way.
    if (row_abs) {
        out += 'R';
        out += std::to_string(ref_row);
    } else {
        append_offset(out, 'R', int64_t(ref_row) - int64_t(row));
    }
    if (col_abs) {
        out += 'C';
        out += std::to_string(ref_col);
    } else {
        append_offset(out, 'C', int64_t(ref_col) - int64_t(col));
    }
}

// One side of a whole-column or whole-row reference: the line itself where
// it has a '$', else its offset from the formula's own line.
void append_line(std::string& out, char axis, uint32_t line, bool absolute, uint32_t own) {
    if (!absolute) return append_offset(out, axis, int64_t(line) - int64_t(own));
    out += axis;
    out += std::to_string(line);
}

// Plain A1 text that ignores the formula's position, so these references never shift in the key.
void append_a1(std::string& out, uint32_t row, uint32_t col) {
    out += column_letters(col);
    out += std::to_string(row);
}

void append_sheet(std::string& out, const std::optional<std::string_view>& sheet) {
    // No prefix for an unqualified reference, so it keys differently from the same cells with a
    // sheet name.
    if (!sheet) return;
    out += *sheet;
    out += '!';
}

void append_book(std::string& out, std::string_view book, const std::optional<std::string_view>& sheet) {
    out += '[';
    out += book;
    out += ']';
    append_sheet(out, sheet);
}

}  // namespace

std::string pattern_key(const Expr& expr, uint32_t row, uint32_t col) {
    std::string out;
    // Pieces are written from the back of the stack, so each node pushes its
    // parts in reverse.
    std::vector<Piece> stack{{expr, {}}};
    while (!stack.empty()) {
        // Copied before the pop, because the pushes below may reallocate the stack.
        Piece piece = stack.back();
        stack.pop_back();
        if (!piece.expr) {
            out += piece.text;
            continue;
        }
        const Expr e = *piece.expr;
        if (const auto n = e.get<Expr::Number>()) {
            out += 'N';
            // The value itself goes into the key, so constants that differ give different keys.
            out += number_text(n->value);
        } else if (const auto t = e.get<Expr::Text>()) {
            out += 'S';
            // Only the length is kept, so texts of equal length share a key.
            out += std::to_string(t->text.size());
        } else if (const auto b = e.get<Expr::Bool>()) {
            out += b->value ? 'T' : 'F';
        } else if (const auto err = e.get<Expr::Error>()) {
            out += 'E';
            out += err->code;
        } else if (const auto c = e.get<Expr::CellRef>()) {
            append_sheet(out, c->sheet);
            append_relative(out, c->row, c->col, c->row_abs, c->col_abs, row, col);
        } else if (const auto r = e.get<Expr::Range>()) {
            append_sheet(out, r->sheet);
            if (r->span == Expr::Span::Columns) {
                // Whole columns: the same key on every row.
                append_line(out, 'C', r->col1, r->abs & Expr::Range::kCol1Abs, col);
                out += ':';
                append_line(out, 'C', r->col2, r->abs & Expr::Range::kCol2Abs, col);
            } else if (r->span == Expr::Span::Rows) {
                append_line(out, 'R', r->row1, r->abs & Expr::Range::kRow1Abs, row);
                out += ':';
                append_line(out, 'R', r->row2, r->abs & Expr::Range::kRow2Abs, row);
            } else {
                // An ordinary rectangle: each corner is made relative to the formula's cell using
                // its own '$' flags.
                append_relative(out, r->row1, r->col1, r->abs & Expr::Range::kRow1Abs, r->abs & Expr::Range::kCol1Abs,
                                row, col);
                out += ':';
                append_relative(out, r->row2, r->col2, r->abs & Expr::Range::kRow2Abs, r->abs & Expr::Range::kCol2Abs,
                                row, col);
            }
        } else if (const auto s = e.get<Expr::SheetRange>()) {
            // Sheet spans are written as plain sheet names and A1 corners, unchanged by the
            // formula's position.
            out += s->sheet1;
            out += ':';
            out += s->sheet2;
            out += '!';
            append_a1(out, s->row1, s->col1);
            append_a1(out, s->row2, s->col2);
        } else if (const auto x = e.get<Expr::ExternalCell>()) {
            append_book(out, x->book, x->sheet);
            append_a1(out, x->row, x->col);
        } else if (const auto xr = e.get<Expr::ExternalRange>()) {
            append_book(out, xr->book, xr->sheet);
            append_a1(out, xr->row1, xr->col1);
            out += ':';
            append_a1(out, xr->row2, xr->col2);
        } else if (const auto name = e.get<Expr::Name>()) {
            out += "N(";
            out += name->name;
            out += ')';
        } else if (const auto call = e.get<Expr::Call>()) {
            out += call->name;
            out += '(';
            // ")" is pushed first so that it is written last. The loop from the last argument down
            // puts a "," under every argument but the first: for two arguments the stack holds
            // ")", arg1, ",", arg0 and writes "arg0,arg1)". With no arguments the output is "()".
            stack.push_back({std::nullopt, ")"});
            for (size_t i = call->args.size(); i-- > 0;) {
                stack.push_back({call->args[i], {}});
                if (i > 0) stack.push_back({std::nullopt, ","});
            }
        } else if (const auto bin = e.get<Expr::Binary>()) {
            // Every binary node is fully parenthesised, so "(left op right)" shows the tree's
            // grouping in the key.
            out += '(';
            stack.push_back({std::nullopt, ")"});
            stack.push_back({bin->right, {}});
            stack.push_back({std::nullopt, binary_op_text(bin->op)});
            stack.push_back({bin->left, {}});
        } else if (const auto u = e.get<Expr::Unary>()) {
            out += u->plus ? '+' : '-';
            stack.push_back({u->operand, {}});
        } else if (const auto p = e.get<Expr::Percent>()) {
            // The "%" is pushed under the operand so it is written after it.
            stack.push_back({std::nullopt, "%"});
            stack.push_back({p->operand, {}});
        } else if (const auto un = e.get<Expr::Unsupported>()) {
            // An unsupported construct keeps its raw text behind a '?'.
            out += '?';
            out += un->text;
        } else if (const auto xn = e.get<Expr::ExternalName>()) {
            append_book(out, xn->book, xn->sheet);
            out += xn->name;
        } else if (const auto local = e.get<Expr::Local>()) {
            out += "L(";
            out += local->name;
            out += ')';
        } else if (const auto sr = e.get<Expr::StructRef>()) {
            // Table references name the same cells relative to every row of the table.
            out += sr->text;
        }
        // An empty argument writes nothing.
    }
    return out;
}

}  // namespace cellvet
