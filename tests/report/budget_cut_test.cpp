// How a page is measured against its budget.
#include <gtest/gtest.h>

#include "report/budget_cut.h"

namespace cellvet {
namespace {

TEST(TokenCount, EachMeasure) {
    struct Case {
        std::string text;
        uint64_t characters;
        uint64_t reply_bytes;
        uint64_t reply_bytes_twice;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"abcd", 1, 1, 2},
        {"abcde", 2, 2, 3},
        // Three-byte characters: one each by characters, three in the reply.
        {"净现金流", 1, 3, 6},
        // Quotes and backslashes travel escaped; a control byte as \u00XX.
        {R"({"a":"b"})", 3, 4, 6},
        {std::string("a\x01", 2), 1, 2, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(token_count(c.text, TokenMeasure::Characters), c.characters) << c.text;
        EXPECT_EQ(token_count(c.text, TokenMeasure::ReplyBytes), c.reply_bytes) << c.text;
        EXPECT_EQ(token_count(c.text, TokenMeasure::ReplyBytesTwice), c.reply_bytes_twice) << c.text;
    }
}

}  // namespace
}  // namespace cellvet
