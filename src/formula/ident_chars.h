// Which characters make up an unquoted identifier in formula text (names,
// function names, sheet names and cell references such as $A$1).
#pragma once

#include <cstddef>
#include <string_view>

namespace cellvet {

// ASCII characters that may start an identifier: letters, '$', '\' and '_'.
inline bool is_ident_start_ascii(char c) {
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '$' || c == '\\' || c == '_';
}

// ASCII characters that may continue one: the start characters, digits, '.' and '?'.
inline bool is_ident_continue_ascii(char c) {
    return is_ident_start_ascii(c) || (c >= '0' && c <= '9') || c == '.' || c == '?';
}

// End of the identifier whose start character is at `start`; the rest runs over
// letters, numeric characters and "$.?\_". Text must be valid UTF-8.
size_t identifier_end(std::string_view text, size_t start);

// True when the whole text reads back as one unquoted identifier.
bool is_plain_identifier(std::string_view text);

}  // namespace cellvet
