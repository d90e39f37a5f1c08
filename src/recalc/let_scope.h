// The names LET binds while its calculation is evaluated. A binding is seen
// only by the formula text that wrote it: not by the cells and defined
// names that text reads, which are evaluated deeper in the run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "formula/expr.h"
#include "formula/expr_arena.h"
#include "recalc/eval_value.h"

namespace cellvet {

class EvalContext;

struct LetBinding {
    std::string key;  // let_name_key of the name
    EvalValue value;  // the value, unless the name stands for a reference
    std::optional<ExprId> reference;  // a CellRef or Range in the run's scratch arena
    size_t cell_depth = 0;            // cells in progress when it was bound
    int name_depth = 0;               // defined names being expanded then
};

// The name as bindings compare it: without the _xlpm. prefix the file
// format writes before LET's names, in upper case.
std::string let_name_key(std::string_view name);

// The binding a LET name (_xlpm.x) or a bare name (x) stands for in the
// formula being evaluated; null for any other node or a name not bound.
const LetBinding* find_let_binding(const EvalContext& ctx, const Expr& expr);

// The cell or range a bound name stands for; nullopt when it is no bound name or is
// bound to a value.
std::optional<Expr> let_reference(const EvalContext& ctx, const Expr& expr);

}  // namespace cellvet
