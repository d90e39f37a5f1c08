// CONVERT: a number from one unit of measure to another.
#include <string>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/unit_table.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

// CONVERT(number, from_unit, to_unit): the number as the Analysis ToolPak
// reads it (TRUE is "#VALUE!"), units spelt with their letter case; an
// unknown unit, or two that measure different things, is "#N/A".
EvalValue convert_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue number = toolpak_number_argument(ctx, args, 0, sheet);
    if (number.kind != Kind::Number) return number;
    std::string names[2];
    std::optional<Unit> units[2];
    for (size_t i = 0; i < 2; ++i) {
        EvalValue name = text_argument(ctx, args, i + 1, sheet);
        if (name.kind != Kind::Text) return name;
        names[i] = name.text.str();
        units[i] = find_unit(names[i]);
    }
    // A name with two meanings takes the one that fits the other unit:
    // CONVERT(1,"pc","J") is a picocalorie (formulas/test.xlsx EXTRA!AN59).
    if (units[0] && units[1] && units[0]->measure != units[1]->measure) {
        if (std::optional<Unit> other = find_unit(names[0], units[1]->measure)) units[0] = other;
        else if (std::optional<Unit> other_to = find_unit(names[1], units[0]->measure)) units[1] = other_to;
    }
    const std::optional<Unit>& from = units[0];
    const std::optional<Unit>& to = units[1];
    if (!from || !to || from->measure != to->measure) return EvalValue::make_error("#N/A");
    const double base = (number.number + from->offset) * from->factor;
    return EvalValue::make_number(base / to->factor - to->offset);
}

}  // namespace

EvalValue engineering_function(EvalContext& ctx, EngineeringFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case EngineeringFn::Convert: return convert_function(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
