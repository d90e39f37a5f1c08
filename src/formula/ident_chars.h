// Which characters make up an unquoted identifier in formula text (names,
// function names, sheet names and cell references such as $A$1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cellvet {

namespace ident_chars_detail {
inline constexpr uint8_t kStart = 1, kContinue = 2;
// The classes of the ASCII characters, looked up once per character.
inline constexpr auto kClasses = [] {
    std::array<uint8_t, 128> classes{};
    for (int c = 'a'; c <= 'z'; ++c) classes[size_t(c)] = classes[size_t(c - 'a' + 'A')] = kStart | kContinue;
    for (char c : {'$', '\\', '_'}) classes[size_t(c)] = kStart | kContinue;
    for (int c = '0'; c <= '9'; ++c) classes[size_t(c)] = kContinue;
    for (char c : {'.', '?'}) classes[size_t(c)] = kContinue;
    return classes;
}();
}  // namespace ident_chars_detail

// ASCII characters that may start an identifier: letters, '$', '\' and '_'.
inline bool is_ident_start_ascii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (ident_chars_detail::kClasses[byte] & ident_chars_detail::kStart) != 0;
}

// ASCII characters that may continue one: the start characters, digits, '.' and '?'.
inline bool is_ident_continue_ascii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (ident_chars_detail::kClasses[byte] & ident_chars_detail::kContinue) != 0;
}

// End of the identifier whose start character is at `start`; the rest runs over
// letters, numeric characters and "$.?\_". Text must be valid UTF-8.
size_t identifier_end(std::string_view text, size_t start);

// True when the whole text reads back as one unquoted identifier.
bool is_plain_identifier(std::string_view text);

}  // namespace cellvet
