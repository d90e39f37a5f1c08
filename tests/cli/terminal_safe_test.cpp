#include <gtest/gtest.h>

#include "cli/terminal_safe.h"

namespace cellvet {
namespace {

TEST(TerminalSafe, EscapesControlAndBidiCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"\x1b[31m", "\\u{1b}[31m"},
        {std::string("a\0b", 3), "a\\u{0}b"},
        {"tab\there\r\n", "tab\\u{9}here\\u{d}\\u{a}"},
        {"\x7f", "\\u{7f}"},
        {"\xC2\x85\xC2\x9F\xC2\xA0", "\\u{85}\\u{9f}\xC2\xA0"},       // C1 controls; NBSP passes
        {"\xE2\x80\x8E\xE2\x80\x8F", "\\u{200e}\\u{200f}"},
        {"\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF", "\\u{202a}\\u{202e}\xE2\x80\xAF"},
        {"\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA", "\\u{2066}\\u{2069}\xE2\x81\xAA"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"bad\xff", "bad\xEF\xBF\xBD"},
    };
    // Streaming want into the failure message tells which pair failed, since every pair runs in
    // the same loop.
    for (const auto& [in, want] : cases) EXPECT_EQ(terminal_safe(in), want) << want;
}

}  // namespace
}  // namespace cellvet
