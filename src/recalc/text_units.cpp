/*
 * Moves between UTF-8 and code points via next_code_point and append_utf8, changes case one code
 * point at a time (ASCII directly, others only when the full mapping is one character), and checks
 * text results against the cell limit.
 */
#include "recalc/text_units.h"

#include "util/text.h"

namespace cellvet {

// The double count steps one whole character per loop, so a fraction rounds up: n = 2.5 advances
// three characters, and n ≤ 0 gives 0.
size_t char_offset(std::string_view text, double n) {
    size_t pos = 0;
    for (double i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
    return pos;
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out += next_code_point(text, pos);
    return out;
}

std::string utf8_text(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t cp : chars) append_utf8(out, cp);
    return out;
}

namespace {

// The mapped character when the full mapping is one character, else `cp`.
char32_t single_char(char32_t cp, const std::string& mapped) {
    size_t pos = 0;
    char32_t first = next_code_point(mapped, pos);
    return pos == mapped.size() ? first : cp;
}

std::string utf8_char(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    return s;
}

}  // namespace

char32_t lower_char(char32_t cp) {
    if (cp < 0x80) return (cp >= U'A' && cp <= U'Z') ? cp + 32 : cp;
    return single_char(cp, to_lower_full(utf8_char(cp)));
}

char32_t upper_char(char32_t cp) {
    if (cp < 0x80) return (cp >= U'a' && cp <= U'z') ? cp - 32 : cp;
    return single_char(cp, to_upper_full(utf8_char(cp)));
}

std::u32string fold_case(std::string_view text) {
    std::u32string out = code_points(text);
    for (char32_t& cp : out) cp = lower_char(cp);
    return out;
}

EvalValue cell_text_result(std::string text) {
    // Bytes are never fewer than characters, so text of at most 32,767 bytes skips the count.
    if (text.size() > kCellTextChars && count_chars(text) > kCellTextChars) return EvalValue::make_error("#VALUE!");
    return EvalValue::make_text(std::move(text));
}

}  // namespace cellvet
