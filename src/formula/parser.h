// Parses formula text into an expression tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/expr.h"
#include "util/result.h"

namespace cellvet {

inline constexpr int kMaxFormulaDepth = 128;
inline constexpr int kMaxFormulaNesting = 128;

// A formula's tree with the arena that holds it, for one-off parses. The
// tree handle is taken after the value has come to rest, as moving the
// arena moves what a handle points to.
struct ParsedFormula {
    ExprArena arena;
    ExprId root = 0;

    Expr tree() const { return Expr(arena, root); }
    operator Expr() const { return tree(); }
    template <class T>
    bool is() const { return tree().is<T>(); }
    template <class T>
    std::optional<T> get() const { return tree().get<T>(); }
};

// One leading '=' is dropped. Fails with one message.
Result<ParsedFormula> parse_formula(std::string_view text);
// The same into a shared arena; a failed parse leaves the arena as it was.
Result<ExprId> parse_formula(ExprArena& arena, std::string_view text);

struct A1Ref {
    uint32_t col = 0;
    uint32_t row = 0;
    bool col_abs = false;
    bool row_abs = false;
};
// "$A$1", "b7": untrimmed A1 reference with its '$' flags.
std::optional<A1Ref> parse_a1_ref(std::string_view text);

// One side of a whole-column or whole-row reference: "$D" or "e" as a
// column, "$8" or "12" as a row, with its '$' flag.
struct LineRef {
    uint32_t index = 0;
    bool abs = false;
};
std::optional<LineRef> parse_column_only(std::string_view text);
std::optional<LineRef> parse_row_only(std::string_view text);

// The parts of a structured reference's text (Table1[[#This Row],[A]]), as
// views of the text; a column with "'" escapes is unescaped into `store`,
// which must stay as it is while the parts are used. nullopt when malformed.
struct StructRefParts {
    std::string_view text;
    std::optional<std::string_view> table;
    uint8_t items = 0;
    std::string_view col1, col2;
};
std::optional<StructRefParts> parse_struct_ref(std::string_view text, std::string& store);

// Nodes on the longest path from `expr` to a leaf (a leaf counts 1).
size_t expr_depth(const Expr& expr);
// Names of all Call nodes, in pre-order.
std::vector<std::string> call_names(const Expr& expr);

}  // namespace cellvet
