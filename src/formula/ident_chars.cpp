/*
 * Finds where an identifier ends in formula text, stepping by one ASCII byte or one decoded code
 * point, and checks whether a whole string is one identifier.
 */
#include "formula/ident_chars.h"

#include "util/text.h"

namespace cellvet {

size_t identifier_end(std::string_view text, size_t start) {
    size_t i = start;
    // The start character is taken without a check, so start must lie inside text;
    // is_plain_identifier checks that character first.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
        ++i;  // the start character
    } else {
        next_code_point(text, i);
    }
    while (i < text.size()) {
        char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (!is_ident_continue_ascii(c)) break;
            ++i;
            continue;
        }
        size_t next = i;
        char32_t cp = next_code_point(text, next);
        // The code point is decoded into next, so i stays before a character that ends the
        // identifier.
        if (!is_alphabetic(cp) && !is_numeric(cp)) break;
        i = next;
    }
    return i;
}

bool is_plain_identifier(std::string_view text) {
    if (text.empty()) return false;
    if (static_cast<unsigned char>(text[0]) < 0x80) {
        if (!is_ident_start_ascii(text[0])) return false;
    } else {
        size_t pos = 0;
        if (!is_alphabetic(next_code_point(text, pos))) return false;
    }
    // Example: "Rate 1" stops at the space, index 4, and fails.
    return identifier_end(text, 0) == text.size();
}

}  // namespace cellvet
