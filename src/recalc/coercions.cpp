#include "recalc/coercions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "recalc/function_groups.h"
#include "util/text.h"

namespace cellvet {

std::optional<double> parse_decimal(std::string_view text) {
    std::string_view s = trim_ws(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars takes no sign of its own here, and no hex.
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as strtod does.
        value = std::strtod(std::string(s).c_str(), nullptr);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (std::isnan(value) && ascii_lower(s) != "nan") return std::nullopt;  // "nan(...)"
    return negative ? -value : value;
}

Result<double> to_number(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return value.number;
        case EvalValue::Kind::Bool: return value.boolean ? 1.0 : 0.0;
        case EvalValue::Kind::Blank: return 0.0;
        case EvalValue::Kind::Error: return Error{value.text};
        case EvalValue::Kind::Text:
            if (auto x = parse_decimal(value.text)) return *x;
            return Error{"#VALUE!"};
        default: return Error{"#VALUE!"};  // aborts never reach a coercion
    }
}

std::string to_text(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return value_text(value);
        case EvalValue::Kind::Bool: return value.boolean ? "TRUE" : "FALSE";
        case EvalValue::Kind::Blank: return "";
        default: return value.text;  // Text itself, an Error's code
    }
}

Result<bool> to_bool(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Bool: return value.boolean;
        case EvalValue::Kind::Number: return value.number != 0;
        case EvalValue::Kind::Blank: return false;
        case EvalValue::Kind::Error: return Error{value.text};
        case EvalValue::Kind::Text: {
            if (value.text.size() > 5) return Error{"#VALUE!"};
            std::string lower = ascii_lower(value.text);
            if (lower == "true") return true;
            if (lower == "false") return false;
            return Error{"#VALUE!"};
        }
        default: return Error{"#VALUE!"};
    }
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
    if (value.kind != EvalValue::Kind::Text) value = EvalValue::make_text(to_text(value));
}

}  // namespace cellvet
