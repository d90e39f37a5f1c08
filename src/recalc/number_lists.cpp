/*
 * Feeds each argument's values through visit_values into a callback that converts or rejects them,
 * recording an error in a local so the loop can return it after the visit ends.
 */
#include "recalc/number_lists.h"

#include <optional>

#include "recalc/coercions.h"
#include "recalc/function_args.h"

namespace cellvet {

EvalValue collect_numbers(EvalContext& ctx, const ExprList& args, size_t first, size_t end, size_t sheet,
                          ListRule rule, std::vector<double>& out) {
    std::optional<EvalValue> failure;
    auto add = [&](const EvalValue& value, bool from_reference) {
        if (value.kind == EvalValue::Kind::Error) {
            failure = value;
            return false;
        }
        if (from_reference && value.kind != EvalValue::Kind::Number) {
            // A reference's non-number is skipped unless TextAsZero, where a blank is still
            // skipped and a text or FALSE adds 0, TRUE adds 1.
            if (rule != ListRule::TextAsZero || value.kind == EvalValue::Kind::Blank) return true;
            out.push_back(value.kind == EvalValue::Kind::Bool && value.boolean ? 1 : 0);
            return true;
        }
        if (value.kind == EvalValue::Kind::Text && rule == ListRule::WrittenTextSkipped) return true;
        if (value.kind == EvalValue::Kind::Text && rule == ListRule::NoWrittenText) {
            failure = EvalValue::make_error("#VALUE!");
            return false;
        }
        Result<double> x = to_number(value);
        if (!x) {
            failure = EvalValue::make_error(x.error());
            return false;
        }
        out.push_back(*x);
        return true;
    };
    for (size_t i = first; i < end; ++i) {
        // A MODE argument that is a single cell is evaluated first, so an empty cell gives #VALUE!
        // and an error cell gives that error; otherwise visit_values reads it again.
        if (rule == ListRule::NoWrittenText && args[i].is<Expr::CellRef>()) {
            EvalValue value = evaluate(ctx, args[i], sheet);
            if (value.is_abort() || value.kind == EvalValue::Kind::Error) return value;
            if (value.kind == EvalValue::Kind::Blank) return EvalValue::make_error("#VALUE!");
        }
        EvalValue stop = visit_values(ctx, args[i], sheet, false, add);
        // A non-Blank result from the visit ends the call before any failure the callback
        // recorded.
        if (stop.kind != EvalValue::Kind::Blank) return stop;
        if (failure) return *failure;
    }
    return EvalValue::blank();
}

EvalValue collect_positions(EvalContext& ctx, const Expr& arg, size_t sheet, std::vector<EvalValue>& out) {
    std::optional<EvalValue> failure;
    EvalValue stop = visit_values(ctx, arg, sheet, true, [&](const EvalValue& value, bool from_reference) {
        // An error written as the list itself (an unknown name) is the result.
        if (!from_reference && value.kind == EvalValue::Kind::Error) failure = value;
        out.push_back(value);
        return true;
    });
    // When the visit ended normally, a recorded written error is the result; otherwise the visit's
    // own stop value is.
    return failure && stop.kind == EvalValue::Kind::Blank ? *failure : stop;
}

}  // namespace cellvet
