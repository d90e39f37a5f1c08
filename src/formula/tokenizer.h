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
        StructRef,  // Table1[Col] or [@Col], the whole text as written
    };
    Kind kind = Kind::Num;
    double num = 0;    // Num
    std::string text;  // Str, Ident, Book, Err, Unsupported, Op, StructRef
    // White space came right before the token. Not part of equality: it only
    // tells an intersection (A1:B2 B1:C3) from two operands in a row.
    bool space_before = false;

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
