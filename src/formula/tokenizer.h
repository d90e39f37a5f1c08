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
    // White space came right before the token. Not part of equality: it only
    // tells an intersection (A1:B2 B1:C3) from two operands in a row.
    bool space_before = false;
    double num = 0;  // Num
    // Str, Ident, Book, Err, Unsupported, Op, StructRef: a view of the
    // formula text, or of the token list's own store where the text had to
    // be rewritten (doubled quotes undone, invalid UTF-8 replaced).
    std::string_view text;

    friend bool operator==(const FormulaToken&, const FormulaToken&);
};

// The tokens of one formula with the store their rewritten texts live in.
// Kept from formula to formula, it keeps its capacity, so tokenizing the
// common formula allocates nothing. A token's text is valid until the list is
// filled again or destroyed, and only while the formula text lives.
class FormulaTokens {
public:
    size_t size() const { return tokens_.size(); }
    bool empty() const { return tokens_.empty(); }
    const FormulaToken& operator[](size_t i) const { return tokens_[i]; }
    const FormulaToken& back() const { return tokens_.back(); }
    std::vector<FormulaToken>::const_iterator begin() const { return tokens_.begin(); }
    std::vector<FormulaToken>::const_iterator end() const { return tokens_.end(); }

    // Gives back the memory of an unusually long formula's tokens.
    void trim_capacity();

private:
    friend class Tokenizer;
    std::vector<FormulaToken> tokens_;
    // The cleaned formula text, if it was not valid UTF-8, then the rewritten
    // texts. Reserved once per formula so that it never moves while views of
    // it exist: a vector, because moving it keeps its buffer in place.
    std::vector<char> store_;
};

// Longest formula text that is tokenized (and so parsed or translated): far
// beyond any formula a spreadsheet application writes.
inline constexpr size_t kMaxTokenizedBytes = 1048576;

// The formula text without its leading '='. Fails with one message.
Result<void> tokenize(std::string_view text, FormulaTokens& out);
Result<FormulaTokens> tokenize(std::string_view text);

// Diagnostic text of a token (`Ident("A1")`, `Num(1.0)`, `RParen`), and of an
// optional look-ahead token (`Some(RParen)`, `None`).
std::string token_debug_text(const FormulaToken& token);
std::string token_debug_text(const FormulaToken* token);

}  // namespace cellvet
