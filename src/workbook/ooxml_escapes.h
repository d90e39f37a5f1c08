// The _xHHHH_ escapes of spreadsheet strings: characters XML cannot carry
// (control characters, lone surrogates) are written as their UTF-16 code in
// hex, and "_x005F_" stands for an underscore that would otherwise start one.
#pragma once

#include <string>
#include <string_view>

namespace cellvet {

// Whether the text may hold an escape (a cheap test before decoding).
inline bool may_have_ooxml_escape(std::string_view text) { return text.find("_x") != std::string_view::npos; }

// The text with every _xHHHH_ replaced by its character; UTF-16 surrogate
// pairs written as two escapes become one character, a lone surrogate U+FFFD.
std::string decode_ooxml_escapes(std::string_view text);

// Decodes in place; does nothing when there is no escape.
void decode_ooxml_escapes_in_place(std::string& text);

}  // namespace cellvet
