/*
 * Checks the UTF-8 helpers: lossy decoding that substitutes U+FFFD, validity checks, trimming of
 * Unicode white space, full lower-casing, ASCII-only upper-casing, and counting or cutting by
 * scalar value rather than byte.
 */
#include <gtest/gtest.h>

#include "util/text.h"

namespace cellvet {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequenceOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"ok", "ok"},
        {"\xff", "\xEF\xBF\xBD"},
        {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},          // truncated 3-byte sequence: one U+FFFD
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong: each byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(utf8_lossy(in), want);
        // An input is valid exactly when lossy decoding leaves it unchanged, so the table also
        // gives the expected validity.
        EXPECT_EQ(is_valid_utf8(in), in == want);
    }
}

TEST(TrimWs, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_ws("  a b \t\n"), "a b");
    EXPECT_EQ(trim_ws("\xC2\xA0x\xE3\x80\x80"), "x");           // NBSP and ideographic space
    EXPECT_EQ(trim_ws("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");        // zero-width space is not White_Space
    EXPECT_EQ(trim_ws("   "), "");
}

TEST(CaseMapping, FullLowerCasing) {
    EXPECT_EQ(to_lower_full("ABC"), "abc");
    EXPECT_EQ(to_lower_full("\xC3\x84PFEL"), "\xC3\xA4pfel");
    EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");  // İ lower-cases to two code points
    // Only ASCII letters change; the two-byte é stays as it is.
    EXPECT_EQ(ascii_upper("_xlfn.concat\xC3\xA9"), "_XLFN.CONCAT\xC3\xA9");
}

TEST(CharCounting, CountsScalarValues) {
    // h, é, l, l, o and the four-byte sequence count as six, though the string has 10 bytes.
    EXPECT_EQ(count_chars("h\xC3\xA9llo\xF0\x9F\x98\x80"), 6u);
    // A count of 2 keeps both bytes of é.
    EXPECT_EQ(first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
    // A count larger than the string returns the whole string.
    EXPECT_EQ(first_chars("ab", 5), "ab");
}

}  // namespace
}  // namespace cellvet
