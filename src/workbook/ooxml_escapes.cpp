/*
 * Decodes _xHHHH_ escapes from left to right. escape_at parses one seven-character escape into a
 * UTF-16 unit. decode_ooxml_escapes joins a high surrogate with a following low one, turns a lone
 * surrogate into U+FFFD and appends the result as UTF-8. All other bytes are copied unchanged.
 */
#include "workbook/ooxml_escapes.h"

#include <optional>

#include "util/text.h"

namespace cellvet {
namespace {

// The UTF-16 code of an escape starting at `pos`, when there is one.
std::optional<char16_t> escape_at(std::string_view text, size_t pos) {
    // A short form such as "_x41_" fails the hex-digit check and stays literal.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_')
        return std::nullopt;
    unsigned code = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return std::nullopt;
        code = code * 16 + digit;
    }
    return char16_t(code);
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string decode_ooxml_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        auto unit = escape_at(text, pos);
        if (!unit) {
            out += text[pos++];
            continue;
        }
        pos += 7;
        char32_t cp = *unit;
        if (is_high_surrogate(*unit)) {
            auto low = escape_at(text, pos);
            if (low && is_low_surrogate(*low)) {
                // For example, "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((char32_t(*unit) - 0xD800) << 10) + (char32_t(*low) - 0xDC00);
                pos += 7;
            } else {
                // The next escape is not consumed here, so it is decoded on its own on the next
                // pass of the loop.
                cp = 0xFFFD;
            }
        } else if (is_low_surrogate(*unit)) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    return out;
}

void decode_ooxml_escapes_in_place(std::string& text) {
    // The copy is skipped when no "_x" appears.
    if (may_have_ooxml_escape(text)) text = decode_ooxml_escapes(text);
}

}  // namespace cellvet
