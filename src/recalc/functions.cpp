#include "recalc/functions.h"

#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

constexpr int kAnyCount = -1;    // any number of arguments, none allowed
constexpr int kIgnored = -2;     // arguments neither counted nor evaluated

struct FunctionInfo {
    Fn fn;
    int min_args;
    int max_args;  // or kAnyCount / kIgnored
};

const std::unordered_map<std::string_view, FunctionInfo>& function_table() {
    static const std::unordered_map<std::string_view, FunctionInfo> table = {
        {"SUM", {Fn::Sum, 0, kAnyCount}},         {"AVERAGE", {Fn::Average, 0, kAnyCount}},
        {"MIN", {Fn::Min, 0, kAnyCount}},         {"MAX", {Fn::Max, 0, kAnyCount}},
        {"COUNT", {Fn::Count, 0, kAnyCount}},     {"COUNTA", {Fn::CountA, 0, kAnyCount}},
        {"IF", {Fn::If, 2, 3}},                   {"IFERROR", {Fn::IfError, 2, 2}},
        {"AND", {Fn::And, 1, kAnyCount}},         {"OR", {Fn::Or, 1, kAnyCount}},
        {"NOT", {Fn::Not, 1, 1}},                 {"ABS", {Fn::Abs, 1, 1}},
        {"INT", {Fn::Int, 1, 1}},                 {"SQRT", {Fn::Sqrt, 1, 1}},
        {"EXP", {Fn::Exp, 1, 1}},                 {"LN", {Fn::Ln, 1, 1}},
        {"LOG10", {Fn::Log10, 1, 1}},             {"SIN", {Fn::Sin, 1, 1}},
        {"COS", {Fn::Cos, 1, 1}},                 {"TAN", {Fn::Tan, 1, 1}},
        {"LEN", {Fn::Len, 1, 1}},                 {"UPPER", {Fn::Upper, 1, 1}},
        {"LOWER", {Fn::Lower, 1, 1}},             {"TRIM", {Fn::Trim, 1, 1}},
        {"VALUE", {Fn::Value, 1, 1}},             {"MOD", {Fn::Mod, 2, 2}},
        {"POWER", {Fn::Power, 2, 2}},             {"LOG", {Fn::Log, 1, 2}},
        {"ROUND", {Fn::Round, 2, 2}},             {"ROUNDUP", {Fn::RoundUp, 2, 2}},
        {"ROUNDDOWN", {Fn::RoundDown, 2, 2}},     {"LEFT", {Fn::Left, 2, 2}},
        {"RIGHT", {Fn::Right, 2, 2}},             {"MID", {Fn::Mid, 3, 3}},
        {"TEXT", {Fn::Text, 2, 2}},               {"CONCAT", {Fn::Concat, 0, kAnyCount}},
        {"CONCATENATE", {Fn::Concatenate, 0, kAnyCount}},
        {"ISBLANK", {Fn::IsBlank, 1, 1}},         {"ISNUMBER", {Fn::IsNumber, 1, 1}},
        {"ISTEXT", {Fn::IsText, 1, 1}},           {"ISERROR", {Fn::IsError, 1, 1}},
        {"ISNA", {Fn::IsNa, 1, 1}},               {"TRUE", {Fn::True, 0, kIgnored}},
        {"FALSE", {Fn::False, 0, kIgnored}},      {"PI", {Fn::Pi, 0, kIgnored}},
    };
    return table;
}

[[gnu::noinline]] const FunctionInfo* find_function(std::string_view name) {
    const auto& table = function_table();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

[[gnu::noinline]] EvalValue outside_subset(std::string_view name) {
    return EvalValue::unsupported(fmt::format("function {} is outside the recalc subset", name));
}

[[gnu::noinline]] EvalValue wrong_count() { return EvalValue::make_error("#VALUE!"); }

[[gnu::noinline]] EvalValue constant(Fn fn) {
    if (fn == Fn::Pi) return EvalValue::make_number(kPi);
    return EvalValue::make_bool(fn == Fn::True);
}

bool count_fits(const FunctionInfo& info, size_t count) {
    if (info.max_args == kIgnored) return true;
    if (count < size_t(info.min_args)) return false;
    return info.max_args == kAnyCount || count <= size_t(info.max_args);
}

[[gnu::noinline]] EvalValue if_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue condition = evaluate(ctx, args[0], sheet);
    if (condition.is_abort()) return condition;
    coerce_to_bool(condition);
    if (condition.kind == EvalValue::Kind::Error) return condition;
    // Without a third argument a false condition gives FALSE.
    if (!condition.boolean && args.size() == 2) return EvalValue::make_bool(false);
    return evaluate(ctx, args[condition.boolean ? 1 : 2], sheet);
}

[[gnu::noinline]] EvalValue iferror_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.kind == EvalValue::Kind::Error) return evaluate(ctx, args[1], sheet);
    return value;
}

// NOT. (AND and OR read references cell by cell, so they are tallied with
// the aggregates.)
[[gnu::noinline]] EvalValue logical_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet) {
    bool all = true, any = false;
    for (const Expr& arg : args) {
        EvalValue value = evaluate(ctx, arg, sheet);
        if (value.is_abort()) return value;
        coerce_to_bool(value);
        if (value.kind == EvalValue::Kind::Error) return value;
        all = all && value.boolean;
        any = any || value.boolean;
    }
    if (fn == Fn::Not) return EvalValue::make_bool(!all);
    return EvalValue::make_bool(fn == Fn::And ? all : any);
}

[[gnu::noinline]] EvalValue test_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet) {
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort()) return value;
    switch (fn) {
        case Fn::IsBlank: return EvalValue::make_bool(value.kind == EvalValue::Kind::Blank);
        case Fn::IsNumber: return EvalValue::make_bool(value.kind == EvalValue::Kind::Number);
        case Fn::IsText: return EvalValue::make_bool(value.kind == EvalValue::Kind::Text);
        case Fn::IsError: return EvalValue::make_bool(value.kind == EvalValue::Kind::Error);
        default: return EvalValue::make_bool(value.kind == EvalValue::Kind::Error && value.text == "#N/A");
    }
}

}  // namespace

EvalValue call_function(EvalContext& ctx, std::string_view name, const std::vector<Expr>& args, size_t sheet) {
    const FunctionInfo* info = find_function(name);
    if (!info) return outside_subset(name);
    if (!count_fits(*info, args.size())) return wrong_count();
    switch (info->fn) {
        case Fn::Sum: case Fn::Average: case Fn::Min: case Fn::Max: case Fn::Count: case Fn::CountA:
            return aggregate_function(ctx, info->fn, args, sheet);
        case Fn::If: return if_function(ctx, args, sheet);
        case Fn::IfError: return iferror_function(ctx, args, sheet);
        case Fn::And: case Fn::Or: return aggregate_function(ctx, info->fn, args, sheet);
        case Fn::Not: return logical_function(ctx, info->fn, args, sheet);
        case Fn::Abs: case Fn::Int: case Fn::Sqrt: case Fn::Exp: case Fn::Ln: case Fn::Log10:
        case Fn::Sin: case Fn::Cos: case Fn::Tan: case Fn::Mod: case Fn::Power: case Fn::Log:
        case Fn::Round: case Fn::RoundUp: case Fn::RoundDown:
            return math_function(ctx, info->fn, args, sheet);
        case Fn::IsBlank: case Fn::IsNumber: case Fn::IsText: case Fn::IsError: case Fn::IsNa:
            return test_function(ctx, info->fn, args, sheet);
        case Fn::True: case Fn::False: case Fn::Pi: return constant(info->fn);
        default: return text_function(ctx, info->fn, args, sheet);
    }
}

}  // namespace cellvet
