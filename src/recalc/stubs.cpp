// Placeholders until the evaluator lands; they let dependents link.
#include "recalc/evaluator.h"

namespace cellvet {

EvalValue evaluate_cell(EvalContext&, size_t, uint32_t, uint32_t) {
    return EvalValue::unsupported("evaluator not built");
}
EvalValue evaluate(EvalContext&, const Expr&, size_t) { return EvalValue::unsupported("evaluator not built"); }
std::string value_text(const EvalValue& value) { return value.text; }

}  // namespace cellvet
