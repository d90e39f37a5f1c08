#include "recalc/let_scope.h"

#include "recalc/evaluator.h"
#include "util/text.h"

namespace cellvet {

std::string let_name_key(std::string_view name) {
    constexpr std::string_view kPrefix = "_XLPM.";
    if (name.size() > kPrefix.size() && ascii_iequal(name.substr(0, kPrefix.size()), kPrefix))
        name.remove_prefix(kPrefix.size());
    return ascii_upper(name);
}

const LetBinding* find_let_binding(const EvalContext& ctx, const Expr& expr) {
    if (ctx.let_bindings.empty()) return nullptr;
    std::string_view name;
    if (const auto local = expr.get<Expr::Local>()) name = local->name;
    else if (const auto plain = expr.get<Expr::Name>(); plain && !plain->sheet) name = plain->name;
    else return nullptr;
    const std::string key = let_name_key(name);
    // The innermost binding first, so a nested LET shadows an outer one;
    // bindings of the formulas further out in the run are not in scope.
    for (auto it = ctx.let_bindings.rbegin(); it != ctx.let_bindings.rend(); ++it) {
        if (it->cell_depth != ctx.in_progress.size() || it->name_depth != ctx.name_depth) break;
        if (it->key == key) return &*it;
    }
    return nullptr;
}

std::optional<Expr> let_reference(const EvalContext& ctx, const Expr& expr) {
    const LetBinding* binding = find_let_binding(ctx, expr);
    if (!binding || !binding->reference) return std::nullopt;
    return Expr(ctx.scratch, *binding->reference);
}

}  // namespace cellvet
