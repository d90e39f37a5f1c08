// The conversions operators and functions apply to evaluated values. A failed
// conversion carries the error code it fails with ("#VALUE!", or the code of
// an error value) as its message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "recalc/evaluator.h"
#include "util/result.h"

namespace cellvet {

// Number: itself; Bool: 1 or 0; Blank: 0; Error: fails with its code;
// Text: read as parse_numeric_text reads it, else fails with "#VALUE!".
Result<double> to_number(const EvalValue& value);
// Number as value_text, Bool "TRUE"/"FALSE", Blank "", Error its code.
std::string to_text(const EvalValue& value);
// Bool: itself; Number: non-zero; Blank: false; Text "true"/"false" in any
// ASCII case, else "#VALUE!"; Error: fails with its code.
Result<bool> to_bool(const EvalValue& value);

// A text that is a date only where the day comes first ("29/02/1900"): a
// number in the locale the file was calculated in, #VALUE! in en-US, and
// which one the cached value saw the file does not say. The Unsupported
// value for it, or Blank for any other value.
EvalValue day_first_date_problem(const EvalValue& value);

// Coercions in place, for the frames on the recursive path: the value
// becomes the converted value, or the error value the conversion fails with.
void coerce_to_number(EvalValue& value);
void coerce_to_bool(EvalValue& value);
void coerce_to_text(EvalValue& value);

// Reads trimmed text as a float: optional sign, digits with optional fraction
// and exponent, or inf / infinity / nan in any case. Nothing else.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace cellvet
