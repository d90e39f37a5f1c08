// LET(name1, value1, [name2, value2, ...], calculation): each value is
// computed once, in order, seeing the names bound before it; the
// calculation sees them all. A value that is a reference stays one, so
// SUM(name) reads the range; one that needs an array is computed as any
// other formula is, where arrays are outside the subset.
#include <fmt/format.h>

#include "recalc/function_groups.h"
#include "recalc/let_scope.h"
#include "recalc/reference_args.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

// What `value` stands for: the range of a reference, kept as a node of the
// run's scratch arena, or its value. Gives Blank, or the abort that ends
// the LET.
EvalValue bind_value(EvalContext& ctx, const Expr& value, size_t sheet, LetBinding& binding) {
    RefResult ref = reference_of(ctx, value, sheet);
    if (ref.area) {
        const Area& a = *ref.area;
        // One cell stays a cell: it is read as a value even in an array formula.
        if (a.cells() == 1) {
            const std::string_view sheet_name = ctx.workbook.sheets[a.sheet].name;
            binding.reference = add_node(ctx.scratch, Expr::CellRef{a.col1, a.row1, true, true, sheet_name});
            return EvalValue::blank();
        }
        binding.reference = add_node(ctx.scratch, area_range(ctx, a));
        return EvalValue::blank();
    }
    binding.value = ref.problem.kind == Kind::Blank ? evaluate(ctx, value, sheet) : std::move(ref.problem);
    return binding.value.is_abort() ? binding.value : EvalValue::blank();
}

EvalValue bind_and_calculate(EvalContext& ctx, const Args& args, size_t sheet) {
    if (args.size() % 2 == 0) return EvalValue::make_error("#VALUE!");
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        std::string_view name;
        if (const auto local = args[i].get<Expr::Local>()) name = local->name;
        else if (const auto plain = args[i].get<Expr::Name>(); plain && !plain->sheet) name = plain->name;
        else return EvalValue::unsupported(fmt::format("LET argument {} is not a name", i + 1));
        LetBinding binding{let_name_key(name), {}, std::nullopt, ctx.in_progress.size(), ctx.name_depth};
        EvalValue stop = bind_value(ctx, args[i + 1], sheet, binding);
        if (stop.is_abort()) return stop;
        ctx.let_bindings.push_back(std::move(binding));
    }
    return evaluate(ctx, args[args.size() - 1], sheet);
}

}  // namespace

EvalValue scope_function(EvalContext& ctx, ScopeFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case ScopeFn::Let: {
            // The names and the ranges they stand for last as long as the call.
            const size_t bound_before = ctx.let_bindings.size();
            const ExprArena::Mark scratch_before = ctx.scratch.mark();
            EvalValue result = bind_and_calculate(ctx, args, sheet);
            ctx.let_bindings.resize(bound_before);
            ctx.scratch.rollback(scratch_before);
            return result;
        }
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
