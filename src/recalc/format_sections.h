// TEXT's format language: a format split into its sections (positive;
// negative; zero; text), each read into tokens, and the value shown by the
// section it falls to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recalc/eval_value.h"

namespace cellvet {

struct FormatToken {
    enum class Kind : uint8_t {
        Literal,   // text shown as it is
        Digits,    // one character of a digit format: 0 # ? , . % / E+ E-
        Date,      // a date or time code, lower case: "yyyy", "m", "[h]", "am/pm", ".00"
        At,        // @: the text value
        General,   // the General format
    };
    Kind kind;
    std::string text;
};

// One section read into tokens; `supported` is false when it uses what this
// reader does not understand (conditions, fill characters, fractions of
// odd letters), and `valid` false when the application refuses it.
struct FormatSection {
    std::vector<FormatToken> tokens;
    bool supported = true;
    bool valid = true;

    bool has(FormatToken::Kind kind) const;
};

// The format split at its unquoted semicolons, each section read.
std::vector<FormatSection> read_format(std::string_view format);

// TEXT of a number: the text, "#VALUE!" where the application refuses the
// format or the value, nullopt where the format is outside what is read.
std::optional<EvalValue> format_number_value(double x, std::string_view format, bool date1904);
// TEXT of a text: the text in the format's text section, or unchanged.
std::optional<EvalValue> format_text_value(const std::string& text, std::string_view format);

// x as the General format shows it in 11 characters: up to 10 significant
// digits, or scientific notation with 6 when the digits do not fit.
std::string general_text(double x);

}  // namespace cellvet
