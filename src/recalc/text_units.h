// Characters of the texts the text functions work on: code points, letter
// case folded one character at a time (so positions stay put), and the
// application's limit on the length of a cell's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "recalc/eval_value.h"

namespace cellvet {

// A cell holds at most 32,767 characters; a text function whose result is
// longer gives "#VALUE!". Four bytes a character bound it in UTF-8.
inline constexpr size_t kCellTextChars = 32767;
inline constexpr size_t kCellTextBytes = 4 * kCellTextChars;

// Byte offset of character number `n` (0-based); the size when past the end.
size_t char_offset(std::string_view text, double n);

std::u32string code_points(std::string_view text);
std::string utf8_text(std::u32string_view chars);
// Each character in lower case, where its lower case is one character.
std::u32string fold_case(std::string_view text);
char32_t lower_char(char32_t cp);
char32_t upper_char(char32_t cp);

// The text as a result, or "#VALUE!" when it is over the cell text limit.
EvalValue cell_text_result(std::string text);

}  // namespace cellvet
