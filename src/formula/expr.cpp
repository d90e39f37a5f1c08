#include "formula/expr.h"

namespace cellvet {

const char* binary_op_text(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: return "+";
        case BinaryOp::Sub: return "-";
        case BinaryOp::Mul: return "*";
        case BinaryOp::Div: return "/";
        case BinaryOp::Pow: return "^";
        case BinaryOp::Concat: return "&";
        case BinaryOp::Eq: return "=";
        case BinaryOp::Ne: return "<>";
        case BinaryOp::Lt: return "<";
        case BinaryOp::Le: return "<=";
        case BinaryOp::Gt: return ">";
        case BinaryOp::Ge: return ">=";
        case BinaryOp::Range: return ":";
        case BinaryOp::Union: return ",";
        case BinaryOp::Intersect: return " ";
    }
    return "?";
}

namespace {

// Moves the children of `e` onto `stack`, leaving `e` childless.
void detach_children(Expr& e, std::vector<Expr>& stack) {
    if (auto* b = e.get<Expr::Binary>()) {
        if (b->left) stack.push_back(std::move(*b->left));
        if (b->right) stack.push_back(std::move(*b->right));
        b->left.reset();
        b->right.reset();
    } else if (auto* u = e.get<Expr::Unary>()) {
        if (u->operand) stack.push_back(std::move(*u->operand));
        u->operand.reset();
    } else if (auto* p = e.get<Expr::Percent>()) {
        if (p->operand) stack.push_back(std::move(*p->operand));
        p->operand.reset();
    } else if (auto* c = e.get<Expr::Call>()) {
        for (Expr& arg : c->args) stack.push_back(std::move(arg));
        c->args.clear();
    }
}

bool has_children(const Expr& e) {
    if (auto* b = e.get<Expr::Binary>()) return b->left || b->right;
    if (auto* u = e.get<Expr::Unary>()) return bool(u->operand);
    if (auto* p = e.get<Expr::Percent>()) return bool(p->operand);
    if (auto* c = e.get<Expr::Call>()) return !c->args.empty();
    return false;
}

// Levels of ordinary recursive destruction allowed before switching to the
// explicit stack; typical trees never reach it and so never allocate here.
constexpr int kRecursiveReleaseLevels = 32;
thread_local int t_release_level = 0;

}  // namespace

Expr::~Expr() {
    if (!has_children(*this)) return;
    if (t_release_level < kRecursiveReleaseLevels) {
        ++t_release_level;
        node = Number{0};  // destroys the children, one level deeper
        --t_release_level;
        return;
    }
    std::vector<Expr> stack;
    detach_children(*this, stack);
    while (!stack.empty()) {
        Expr top = std::move(stack.back());
        stack.pop_back();
        detach_children(top, stack);
        // `top` is childless now, so its destructor returns at once.
    }
}

}  // namespace cellvet
