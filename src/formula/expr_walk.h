// Visits the direct children of an expression node, left to right: both sides
// of a Binary, the operand of Unary and Percent, every argument of a Call.
#pragma once

#include "formula/expr.h"

namespace cellvet {

template <class F>
void for_each_child(const Expr& e, F&& f) {
    if (const auto b = e.get<Expr::Binary>()) {
        f(b->left);
        f(b->right);
    } else if (const auto u = e.get<Expr::Unary>()) {
        f(u->operand);
    } else if (const auto p = e.get<Expr::Percent>()) {
        f(p->operand);
    } else if (const auto c = e.get<Expr::Call>()) {
        for (const Expr arg : c->args) f(arg);
    }
}

}  // namespace cellvet
