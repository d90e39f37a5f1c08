/*
 * Renders a parsed Expr tree as the compact text that tests compare against. It tries each node
 * kind in turn and returns on the first match, recursing into the children of calls, binary, unary
 * and percent nodes. Literals and cell references print much as written, while ranges, external
 * references, names and structured references print wrapped in a tag. The helpers supply operator
 * tags, sheet prefixes and A1 addresses.
 */
#include "support/expr_text.h"

#include "util/float_text.h"
#include "model/model.h"

namespace cellvet::test {
namespace {

// Most tags repeat the enumerator's name; Range prints as "RangeOp", which keeps it apart from the
// Range(...) text of a range leaf, and Intersect prints as "Isect".
const char* op_name(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: return "Add";
        case BinaryOp::Sub: return "Sub";
        case BinaryOp::Mul: return "Mul";
        case BinaryOp::Div: return "Div";
        case BinaryOp::Pow: return "Pow";
        case BinaryOp::Concat: return "Concat";
        case BinaryOp::Eq: return "Eq";
        case BinaryOp::Ne: return "Ne";
        case BinaryOp::Lt: return "Lt";
        case BinaryOp::Le: return "Le";
        case BinaryOp::Gt: return "Gt";
        case BinaryOp::Ge: return "Ge";
        case BinaryOp::Range: return "RangeOp";
        case BinaryOp::Union: return "Union";
        case BinaryOp::Intersect: return "Isect";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

// An absent sheet adds nothing; otherwise the sheet name is followed by "!".
std::string sheet_prefix(const std::optional<std::string_view>& sheet) { return sheet ? std::string(*sheet) + "!" : ""; }

std::string a1(uint32_t row, uint32_t col) { return column_letters(col) + std::to_string(row); }

}  // namespace

std::string expr_text(const Expr& e) {
    if (const auto n = e.get<Expr::Number>()) return number_text(n->value);
    if (const auto t = e.get<Expr::Text>()) return "\"" + std::string(t->text) + "\"";
    if (const auto b = e.get<Expr::Bool>()) return b->value ? "TRUE" : "FALSE";
    if (const auto err = e.get<Expr::Error>()) return std::string(err->code);
    // A "$" goes before the column or the row only when that part is absolute, so an absolute
    // column with a relative row on sheet S prints as "S!$B2".
    if (const auto c = e.get<Expr::CellRef>())
        return sheet_prefix(c->sheet) + (c->col_abs ? "$" : "") + column_letters(c->col) + (c->row_abs ? "$" : "") +
               std::to_string(c->row);
    if (const auto r = e.get<Expr::Range>()) {
        // Whole-column and whole-row ranges print only the part they have, as Cols(A:C) or
        // Rows(2:5).
        if (r->span == Expr::Span::Columns)
            return "Cols(" + sheet_prefix(r->sheet) + column_letters(r->col1) + ":" + column_letters(r->col2) + ")";
        if (r->span == Expr::Span::Rows)
            return "Rows(" + sheet_prefix(r->sheet) + std::to_string(r->row1) + ":" + std::to_string(r->row2) + ")";
        return "Range(" + sheet_prefix(r->sheet) + a1(r->row1, r->col1) + ":" + a1(r->row2, r->col2) + ")";
    }
    // A range across sheets names both end sheets, then one cell range.
    if (const auto s = e.get<Expr::SheetRange>())
        return "SheetRange(" + std::string(s->sheet1) + ":" + std::string(s->sheet2) + "!" + a1(s->row1, s->col1) + ":" + a1(s->row2, s->col2) +
               ")";
    // The external book prints in brackets exactly as stored.
    if (const auto x = e.get<Expr::ExternalCell>())
        return "Ext([" + std::string(x->book) + "]" + sheet_prefix(x->sheet) + a1(x->row, x->col) + ")";
    if (const auto x = e.get<Expr::ExternalRange>())
        return "ExtRange([" + std::string(x->book) + "]" + sheet_prefix(x->sheet) + a1(x->row1, x->col1) + ":" +
               a1(x->row2, x->col2) + ")";
    if (const auto n = e.get<Expr::Name>()) return "Name(" + sheet_prefix(n->sheet) + std::string(n->name) + ")";
    if (const auto x = e.get<Expr::ExternalName>())
        return "ExtName([" + std::string(x->book) + "]" + sheet_prefix(x->sheet) + std::string(x->name) + ")";
    if (const auto l = e.get<Expr::Local>()) return "Local(" + std::string(l->name) + ")";
    if (e.is<Expr::Missing>()) return "Missing";
    if (const auto s = e.get<Expr::StructRef>()) {
        // A missing table prints as nothing before the first "|", and the items field prints as a
        // number.
        std::string out = "Struct(" + std::string(s->table.value_or("")) + "|" + std::to_string(s->items) + "|" + std::string(s->col1);
        if (!s->col2.empty()) out += ":" + std::string(s->col2);
        return out + ")";
    }
    if (const auto c = e.get<Expr::Call>()) {
        std::string out = std::string(c->name) + "(";
        // The separator goes only before the second and later arguments, so a call with no
        // arguments prints "NAME()".
        for (size_t i = 0; i < c->args.size(); ++i) out += (i ? ", " : "") + expr_text(c->args[i]);
        return out + ")";
    }
    if (const auto b = e.get<Expr::Binary>())
        return std::string(op_name(b->op)) + "(" + expr_text(b->left) + ", " + expr_text(b->right) + ")";
    // A unary node prints as Plus when plus is set, otherwise as Neg.
    if (const auto u = e.get<Expr::Unary>()) return (u->plus ? "Plus(" : "Neg(") + expr_text(u->operand) + ")";
    if (const auto p = e.get<Expr::Percent>()) return "Pct(" + expr_text(p->operand) + ")";
    if (const auto u = e.get<Expr::Unsupported>()) return "Unsupported(" + std::string(u->text) + ")";
    // Any node kind not matched above prints "?".
    return "?";
}

}  // namespace cellvet::test
