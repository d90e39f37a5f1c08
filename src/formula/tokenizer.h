// Cuts formula text into tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace cellvet {

struct FormulaToken {
    enum class Kind : uint8_t {
        Num, Str, Ident, Book, Err, Unsupported, Op,
        LParen, RParen, Comma, Colon, Bang, Percent, LBrace, RBrace, Semi,
    };
    Kind kind = Kind::Num;
    double num = 0;    // Num
    std::string text;  // Str, Ident, Book, Err, Unsupported, Op

    friend bool operator==(const FormulaToken&, const FormulaToken&);
};

// Longest formula text that is tokenized (and so parsed or translated): far
// beyond any formula a spreadsheet application writes.
inline constexpr size_t kMaxTokenizedBytes = 1048576;

// The formula text without its leading '='. Fails with one message.
Result<std::vector<FormulaToken>> tokenize(std::string_view text);

// Diagnostic text of a token (`Ident("A1")`, `Num(1.0)`, `RParen`), and of an
// optional look-ahead token (`Some(RParen)`, `None`).
std::string token_debug_text(const FormulaToken& token);
std::string token_debug_text(const FormulaToken* token);

}  // namespace cellvet
