/*
 * Converts evaluated values for operators and functions. to_number, to_text and to_bool each
 * switch on the value's kind and report failure as an Error that carries the code to fail with.
 * The coerce_to_* helpers write those results back into the value, turning a failure into an error
 * value. Text is read as a number by parse_numeric_text, while parse_decimal is a narrower trimmed
 * float reader. day_first_date_problem singles out texts whose meaning depends on the day-month
 * order.
 */
#include "recalc/coercions.h"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "recalc/numeric_text.h"
#include "util/float_text.h"
#include "util/text.h"

namespace cellvet {

std::optional<double> parse_decimal(std::string_view text) {
    return parse_decimal_float(trim_ws(text));
}

Result<double> to_number(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return value.number;
        case EvalValue::Kind::Bool: return value.boolean ? 1.0 : 0.0;
        case EvalValue::Kind::Blank: return 0.0;
        // An error keeps its own code, so "#DIV/0!" stays "#DIV/0!" instead of becoming "#VALUE!".
        case EvalValue::Kind::Error: return Error{value.text};
        case EvalValue::Kind::Text:
            // "12" gives 12; "abc" gives #VALUE!.
            if (auto x = parse_numeric_text(value.text)) return *x;
            return Error{"#VALUE!"};
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;  // aborts never reach a coercion
    }
    return Error{"#VALUE!"};
}

std::string to_text(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return value_text(value);
        case EvalValue::Kind::Bool: return value.boolean ? "TRUE" : "FALSE";
        case EvalValue::Kind::Blank: return "";
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Error:  // its code
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;
    }
    // Text, Error and the abort kinds all yield their text, so an error becomes its code, e.g.
    // "#N/A".
    return value.text;
}

Result<bool> to_bool(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Bool: return value.boolean;
        // Any non-zero number is true, NaN included, since NaN != 0 holds.
        case EvalValue::Kind::Number: return value.number != 0;
        case EvalValue::Kind::Blank: return false;
        case EvalValue::Kind::Error: return Error{value.text};
        case EvalValue::Kind::Text: {
            // No text longer than five bytes can be "true" or "false", so it fails before being
            // lowered.
            if (value.text.size() > 5) return Error{"#VALUE!"};
            std::string lower = ascii_lower(value.text);
            if (lower == "true") return true;
            if (lower == "false") return false;
            return Error{"#VALUE!"};
        }
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;
    }
    return Error{"#VALUE!"};
}

// Blank means there is nothing to flag. Texts that parse_numeric_text already reads as numbers are
// left alone, because their value does not depend on the day order.
EvalValue day_first_date_problem(const EvalValue& value) {
    if (value.kind != EvalValue::Kind::Text || !is_day_first_date(value.text.str()) || parse_numeric_text(value.text))
        return EvalValue::blank();
    return EvalValue::unsupported(
        fmt::format("the text '{}' is a date only where the day comes first", value.text.str()));
}

[[gnu::noinline]] void coerce_to_number(EvalValue& value) {
    auto x = to_number(value);
    value = x ? EvalValue::make_number(*x) : EvalValue::make_error(x.error());
}

[[gnu::noinline]] void coerce_to_bool(EvalValue& value) {
    auto b = to_bool(value);
    value = b ? EvalValue::make_bool(*b) : EvalValue::make_error(b.error());
}

[[gnu::noinline]] void coerce_to_text(EvalValue& value) {
    // A text is left as it is, so no copy is made.
    if (value.kind != EvalValue::Kind::Text) value = EvalValue::make_text(to_text(value));
}

}  // namespace cellvet
