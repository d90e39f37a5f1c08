// The criteria of SUMIF, COUNTIFS and their kin ("<>", ">=10", "a*c", 5,
// TRUE), and the wildcard match of text look-ups, as the spreadsheet
// application applies them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "recalc/eval_value.h"

namespace cellvet {

// Whether `text` matches `pattern`, where * stands for any run of
// characters, ? for one, and ~ makes the next character literal; letter
// case is ignored. Both are lower-cased by the caller (to_lower_full).
bool wildcard_match(std::string_view pattern, std::string_view text);
// Whether a text holds a wildcard the matcher acts on.
bool has_wildcards(std::string_view pattern);

class Criterion {
public:
    // A criterion from an evaluated argument (never an abort). A blank
    // argument is the criterion 0... as the application reads an empty cell.
    explicit Criterion(const EvalValue& value);

    // Whether a cell's value meets the criterion.
    bool matches(const EvalValue& cell) const;

private:
    enum class Op : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
    enum class Kind : uint8_t { Number, Text, Bool, Error, Empty };
    bool meets_number(double x) const;
    bool meets_text(const std::string& lower) const;
    bool test(const EvalValue& cell) const;  // for Eq; others invert or order

    Op op_ = Op::Eq;
    Kind kind_ = Kind::Empty;
    double number_ = 0;  // of a Number, or 1 and 0 for TRUE and FALSE
    bool boolean_ = false;  // Empty: whether a text of no characters counts
    std::string text_;  // lower-cased text, or the error code
    bool wildcards_ = false;
};

}  // namespace cellvet
