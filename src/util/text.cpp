/*
 * Checks, repairs and steps through UTF-8, classifies code points and maps case. One lead-byte
 * table, utf8_lead, drives the strict check, the lossy repair and code-point stepping, so all
 * three agree on what is valid. Character tests and case mapping take an ASCII path and call ICU
 * only for other input. The ASCII folding helpers compare and hash without allocating, and they
 * fold the same way, so AsciiCaseHash and AsciiCaseEqual agree.
 */
#include "util/text.h"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace cellvet {
namespace {

// What a lead byte of a multi-byte UTF-8 sequence asks for: the sequence
// length and the range of its second byte (which rules out overlong forms,
// surrogates and code points past U+10FFFF). Length 0: not a lead byte.
struct Utf8Lead {
    // len stays 0 for ASCII, continuation bytes, 0xC0, 0xC1 and 0xF5 upward, none of which can
    // begin a valid multi-byte sequence.
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;
};

Utf8Lead utf8_lead(uint8_t b0) {
    Utf8Lead lead;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        lead.len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        lead.len = 3;
        // After 0xE0, a second byte below 0xA0 would spell a code point under U+0800, an overlong
        // form.
        if (b0 == 0xE0) lead.lo = 0xA0;
        // After 0xED, a second byte above 0x9F would reach the surrogates.
        if (b0 == 0xED) lead.hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        lead.len = 4;
        // 0xF0 with a second byte below 0x90 would be overlong; 0xF4 with one above 0x8F would
        // pass U+10FFFF.
        if (b0 == 0xF0) lead.lo = 0x90;
        if (b0 == 0xF4) lead.hi = 0x8F;
    }
    return lead;
}

// Length of the valid UTF-8 sequence at `pos`, or 0 when it is invalid.
size_t valid_sequence_length(std::string_view s, size_t pos) {
    auto byte = [&](size_t i) { return uint8_t(s[i]); };
    uint8_t b0 = byte(pos);
    if (b0 < 0x80) return 1;
    const auto [len, lo, hi] = utf8_lead(b0);
    // A sequence cut short by the end of the text is invalid.
    if (len == 0 || pos + len > s.size()) return 0;
    if (byte(pos + 1) < lo || byte(pos + 1) > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
    return len;
}

// Length of the maximal prefix of an invalid sequence at `pos` (at least 1),
// so that one U+FFFD replaces it, as the WHATWG decoder does.
size_t invalid_prefix_length(std::string_view s, size_t pos) {
    const auto [len, lo, hi] = utf8_lead(uint8_t(s[pos]));
    if (len == 0) return 1;
    size_t i = 1;
    // Counts the lead and each following byte that still fits its range, stopping at the first
    // misfit or the end. For E0 A0 41 it returns 2, so one U+FFFD covers E0 A0 and 41 is read
    // next.
    for (; i < len && pos + i < s.size(); ++i) {
        uint8_t b = uint8_t(s[pos + i]);
        uint8_t l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) break;
    }
    return i;
}

char32_t decode(std::string_view s, size_t pos, size_t len) {
    uint8_t b0 = uint8_t(s[pos]);
    if (len == 1) return b0;
    // 0x7F >> len keeps the lead's payload bits (0x1F, 0x0F, 0x07 for lengths 2 to 4); e.g. C3 A9
    // gives 0x03 << 6 | 0x29 = U+00E9.
    char32_t cp = b0 & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (uint8_t(s[pos + i]) & 0x3F);
    return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Most text is ASCII: eight bytes at a time while it lasts.
        uint64_t word = 0;
        // When fewer than eight bytes remain, or the word holds a byte with its high bit set, this
        // pass handles a single byte or sequence instead.
        if (i + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (uint8_t(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = valid_sequence_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = valid_sequence_length(bytes, i);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += invalid_prefix_length(bytes, i);
        }
    }
    return out;
}

// E0 A0 41 yields U+FFFD, U+FFFD, then 'A', where utf8_lossy writes a single U+FFFD before 'A'.
char32_t next_code_point(std::string_view text, size_t& pos) {
    size_t n = valid_sequence_length(text, pos);
    if (n == 0) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = decode(text, pos, n);
    pos += n;
    return cp;
}

// The byte count follows the size of cp; e.g. U+20AC is under 0x10000, so it becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

size_t count_chars(std::string_view text) {
    size_t n = 0;
    // Counts each byte that is not a continuation byte (10xxxxxx), so every sequence counts once,
    // through its lead.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view first_chars(std::string_view text, size_t n) {
    size_t pos = 0;
    // Stepping by next_code_point makes each invalid byte count as one character.
    for (size_t i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
    return text.substr(0, pos);
}

bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return u_hasBinaryProperty(UChar32(cp), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t cp) {
    // Setting bit 0x20 lowers 'A'..'Z' and leaves 'a'..'z' as they are; no other ASCII byte lands
    // in that range.
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    return u_hasBinaryProperty(UChar32(cp), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    // "Numeric" as the general categories Nd, Nl and No.
    int8_t type = u_charType(UChar32(cp));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_ws(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t pos = begin;
        if (!is_white_space(next_code_point(text, pos))) break;
        begin = pos;
    }
    size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        size_t start = end - 1;
        while (start > begin && (uint8_t(text[start]) & 0xC0) == 0x80) --start;
        size_t pos = start;
        // An invalid byte decodes as U+FFFD, which is not white space, so trimming stops there at
        // either end.
        if (!is_white_space(next_code_point(text, pos))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

namespace {

bool is_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Full case mapping in the root locale; one character may become several.
std::string map_case(std::string_view text, bool upper) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    if (upper)
        u.toUpper(icu::Locale::getRoot());
    else
        u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    // ASCII text maps the same under full and ASCII rules, so the ICU round trip is skipped.
    return is_ascii(text) ? ascii_lower(text) : map_case(text, false);
}

std::string to_upper_full(std::string_view text) {
    return is_ascii(text) ? ascii_upper(text) : map_case(text, true);
}

namespace {
constexpr char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    return true;
}

size_t AsciiCaseHash::operator()(std::string_view text) const {
    // FNV-1a over the folded bytes.
    uint64_t h = 0xcbf29ce484222325ULL;
    // Folding first gives "Sheet1" and "SHEET1" the same hash, which AsciiCaseEqual needs, since
    // it calls them equal.
    for (char c : text) h = (h ^ uint8_t(fold_ascii(c))) * 0x100000001b3ULL;
    return size_t(h);
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace cellvet
