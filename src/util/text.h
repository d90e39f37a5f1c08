// UTF-8 and Unicode helpers shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cellvet {

// Converts bytes to UTF-8 text, replacing each maximal invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Decodes the code point at `pos` of valid UTF-8 and advances `pos`.
// Invalid bytes decode as U+FFFD, one byte at a time.
char32_t next_code_point(std::string_view text, size_t& pos);
void append_utf8(std::string& out, char32_t cp);

// Number of Unicode scalar values in valid UTF-8 text.
size_t count_chars(std::string_view text);
// The first `n` characters of the text (all of it when shorter).
std::string_view first_chars(std::string_view text, size_t n);

// Unicode White_Space property (ASCII fast path, ICU otherwise).
bool is_white_space(char32_t cp);
bool is_alphabetic(char32_t cp);
bool is_numeric(char32_t cp);
// Trims Unicode white space from both ends.
std::string_view trim_ws(std::string_view text);

// Full Unicode lower-case mapping (may change the length of the text).
std::string to_lower_full(std::string_view text);
// Full Unicode upper-case mapping ("ß" becomes "SS").
std::string to_upper_full(std::string_view text);
// ASCII upper-casing; other bytes pass unchanged.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

// ASCII case-insensitive comparison and hashing, without allocating: sheet,
// name and function lookups happen on hot paths.
bool ascii_iequal(std::string_view a, std::string_view b);
struct AsciiCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
};
struct AsciiCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return ascii_iequal(a, b); }
};

}  // namespace cellvet
