/*
 * Decides whether a new formula is an old one with its references moved the way row and column
 * edits move them. same_after_shift builds a ShiftComparison over the formula's own sheet
 * alignment and the SheetShifts of all paired sheets, then walks both expression trees side by
 * side with an explicit stack of node pairs. Cells and ranges are remapped through the alignment
 * of the sheet they name, or the own sheet when they name none, and set against the new node;
 * every other node must match in kind and content. SheetShifts is searched by old sheet name, so
 * it must hold every paired sheet before any comparison.
 */
#include "diff/reference_shift.h"

#include <optional>
#include <utility>
#include <vector>

#include "util/text.h"

namespace cellvet {
namespace {

// Both absent is equal, exactly one absent never is, and two names compare ignoring ASCII case.
bool same_sheet(const std::optional<std::string_view>& a, const std::optional<std::string_view>& b) {
    if (!a || !b) return !a && !b;
    return ascii_iequal(*a, *b);
}

bool is_ref_error(const Expr& e) {
    const auto error = e.get<Expr::Error>();
    return error && error->code == "#REF!";
}

struct Corners {
    // An empty corner means the alignment kept no line for it.
    std::optional<uint32_t> row1, col1, row2, col2;
    bool lost() const { return !row1 || !col1 || !row2 || !col2; }
};

// Where a range's corners went; whole columns keep their rows and whole
// rows their columns.
Corners shifted_range(const Expr::Range& r, const SheetAlignment* alignment) {
    // No alignment means an unpaired sheet, whose corners stay as written.
    if (!alignment) return {r.row1, r.col1, r.row2, r.col2};
    Corners out{r.row1, r.col1, r.row2, r.col2};
    // A whole-column range has no row bounds to move and a whole-row range no column bounds, so
    // only the other axis is remapped.
    if (r.span != Expr::Span::Columns) {
        out.row1 = alignment->rows.map_first(r.row1, r.row2);
        out.row2 = alignment->rows.map_last(r.row1, r.row2);
    }
    if (r.span != Expr::Span::Rows) {
        out.col1 = alignment->cols.map_first(r.col1, r.col2);
        out.col2 = alignment->cols.map_last(r.col1, r.col2);
    }
    return out;
}

class ShiftComparison {
public:
    ShiftComparison(const SheetAlignment& own, const SheetShifts& shifts) : own_(own), shifts_(shifts) {}

    bool same(const Expr& old, const Expr& now) {
        std::vector<std::pair<Expr, Expr>> stack{{old, now}};
        while (!stack.empty()) {
            // The pair is copied before pop_back, since a reference to the back element would
            // dangle once it is removed and same_node pushes onto this same vector.
            auto [a, b] = stack.back();
            stack.pop_back();
            // The first mismatching pair ends the walk with false.
            if (!same_node(a, b, stack)) return false;
        }
        return true;
    }

private:
    const SheetAlignment* alignment_of(const std::optional<std::string_view>& sheet) const {
        // A reference naming a sheet uses that sheet's alignment, or nullptr if it is unpaired.
        return sheet ? shifts_.find(*sheet) : &own_;
    }

    bool same_cell(const Expr::CellRef& a, const Expr& now) const {
        std::optional<uint32_t> row = a.row, col = a.col;
        if (const SheetAlignment* alignment = alignment_of(a.sheet)) {
            row = alignment->rows.map(a.row);
            col = alignment->cols.map(a.col);
        }
        // A row or column that maps to nothing was deleted, so only the #REF! error may stand in
        // its place.
        if (!row || !col) return is_ref_error(now);
        const auto b = now.get<Expr::CellRef>();
        // If the alignment maps B3's old row to the next row, only a new B4 with the same $ flags
        // and sheet text matches.
        return b && same_sheet(a.sheet, b->sheet) && a.row_abs == b->row_abs && a.col_abs == b->col_abs &&
               *row == b->row && *col == b->col;
    }

    bool same_range(const Expr::Range& a, const Expr& now) const {
        const Corners c = shifted_range(a, alignment_of(a.sheet));
        // A lost corner leaves no range to rebuild, so only #REF! matches.
        if (c.lost()) return is_ref_error(now);
        const auto b = now.get<Expr::Range>();
        return b && b->span == a.span && same_sheet(a.sheet, b->sheet) && *c.row1 == b->row1 && *c.col1 == b->col1 &&
               *c.row2 == b->row2 && *c.col2 == b->col2;
    }

    bool same_node(const Expr& a, const Expr& b, std::vector<std::pair<Expr, Expr>>& stack) const {
        // References are tested before the kind check, because one may rightly have become an
        // error node.
        if (const auto x = a.get<Expr::CellRef>()) return same_cell(*x, b);
        if (const auto x = a.get<Expr::Range>()) return same_range(*x, b);
        // Past this check both nodes share a kind, so each b.get below finds its node.
        if (a.kind() != b.kind()) return false;
        if (const auto x = a.get<Expr::Number>()) return x->value == b.get<Expr::Number>()->value;
        if (const auto x = a.get<Expr::Text>()) return x->text == b.get<Expr::Text>()->text;
        if (const auto x = a.get<Expr::Bool>()) return x->value == b.get<Expr::Bool>()->value;
        if (const auto x = a.get<Expr::Error>()) return x->code == b.get<Expr::Error>()->code;
        // Three-dimensional and external references are compared as written; no alignment moves
        // them.
        if (const auto x = a.get<Expr::SheetRange>()) {
            const auto y = b.get<Expr::SheetRange>();
            return x->sheet1 == y->sheet1 && x->sheet2 == y->sheet2 && x->row1 == y->row1 && x->col1 == y->col1 &&
                   x->row2 == y->row2 && x->col2 == y->col2;
        }
        if (const auto x = a.get<Expr::ExternalCell>()) {
            const auto y = b.get<Expr::ExternalCell>();
            return x->book == y->book && x->sheet == y->sheet && x->row == y->row && x->col == y->col;
        }
        if (const auto x = a.get<Expr::ExternalRange>()) {
            const auto y = b.get<Expr::ExternalRange>();
            return x->book == y->book && x->sheet == y->sheet && x->row1 == y->row1 && x->col1 == y->col1 &&
                   x->row2 == y->row2 && x->col2 == y->col2;
        }
        if (const auto x = a.get<Expr::Name>()) {
            const auto y = b.get<Expr::Name>();
            return ascii_iequal(x->name, y->name) && same_sheet(x->sheet, y->sheet);
        }
        if (const auto x = a.get<Expr::ExternalName>()) {
            const auto y = b.get<Expr::ExternalName>();
            return x->book == y->book && x->sheet == y->sheet && x->name == y->name;
        }
        if (const auto x = a.get<Expr::Local>()) return x->name == b.get<Expr::Local>()->name;
        if (a.is<Expr::Missing>()) return true;
        if (const auto x = a.get<Expr::StructRef>()) return x->text == b.get<Expr::StructRef>()->text;
        if (const auto x = a.get<Expr::Unsupported>()) return x->text == b.get<Expr::Unsupported>()->text;
        // The call name must match exactly; argument pairs are compared later from the stack.
        if (const auto x = a.get<Expr::Call>()) {
            const auto y = b.get<Expr::Call>();
            if (x->name != y->name || x->args.size() != y->args.size()) return false;
            for (size_t i = 0; i < x->args.size(); ++i) stack.emplace_back(x->args[i], y->args[i]);
            return true;
        }
        if (const auto x = a.get<Expr::Binary>()) {
            const auto y = b.get<Expr::Binary>();
            if (x->op != y->op) return false;
            stack.emplace_back(x->left, y->left);
            stack.emplace_back(x->right, y->right);
            return true;
        }
        if (const auto x = a.get<Expr::Unary>()) {
            const auto y = b.get<Expr::Unary>();
            if (x->plus != y->plus) return false;
            stack.emplace_back(x->operand, y->operand);
            return true;
        }
        if (const auto x = a.get<Expr::Percent>()) {
            stack.emplace_back(x->operand, b.get<Expr::Percent>()->operand);
            return true;
        }
        // Any kind not listed above never compares equal.
        return false;
    }

    const SheetAlignment& own_;
    const SheetShifts& shifts_;
};

}  // namespace

void SheetShifts::add(const std::string& old_name, const SheetAlignment* alignment) {
    // emplace keeps the first entry for a lowered name. The alignment is dereferenced, so it must
    // not be null.
    by_name_.emplace(ascii_lower(old_name), alignment);
    if (!alignment->is_identity()) any_shift_ = true;
}

const SheetAlignment* SheetShifts::find(std::string_view old_name) const {
    auto it = by_name_.find(ascii_lower(old_name));
    return it == by_name_.end() ? nullptr : it->second;
}

bool same_after_shift(const Expr& old, const Expr& now, const SheetAlignment& own, const SheetShifts& shifts) {
    // The comparison holds only references, so both alignments must outlive the call.
    return ShiftComparison(own, shifts).same(old, now);
}

}  // namespace cellvet
