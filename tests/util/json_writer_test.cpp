/*
 * Tests the streaming JsonWriter. A callback emits events, and json_text runs it in one style to
 * produce the whole text. Pretty keeps the declared key order and ends with a newline, while
 * CompactSorted sorts keys at every depth. json_string_size must predict append_json_string's
 * output, and json_pieces must deliver chunks that join to exactly json_text's result.
 */
#include <gtest/gtest.h>

#include "util/json_writer.h"

namespace cellvet {
namespace {

// {"zeta":1,"alpha":[1.5,"x",null,true,{"b":1,"a":[]}],"empty_list":[],"empty_object":{},"tolerance":1e-9}
void write_sample(JsonWriter& out) {
    out.begin_object();
    out.member("zeta", uint64_t(1));
    out.key("alpha");
    out.begin_array();
    out.number(1.5);
    out.string("x");
    out.null();
    out.boolean(true);
    out.begin_object();
    // The int overload of member, used here, goes beside the uint64_t one used for zeta.
    out.member("b", 1);
    out.key("a");
    out.begin_array();
    out.end_array();
    out.end_object();
    out.end_array();
    out.key("empty_list");
    out.begin_array();
    out.end_array();
    out.key("empty_object");
    out.begin_object();
    out.end_object();
    out.member("tolerance", 1e-9);
    out.end_object();
}

TEST(JsonWriter, PrettyKeepsDeclaredOrderAndCompactSortsKeysAtEveryDepth) {
    EXPECT_EQ(json_text(JsonStyle::Pretty, write_sample),
              "{\n"
              "  \"zeta\": 1,\n"
              "  \"alpha\": [\n"
              "    1.5,\n"
              "    \"x\",\n"
              "    null,\n"
              "    true,\n"
              "    {\n"
              "      \"b\": 1,\n"
              "      \"a\": []\n"
              "    }\n"
              "  ],\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"tolerance\": 1e-9\n"
              "}\n");
    // The nested object {"b":1,"a":[]} comes out as {"a":[],"b":1}, so sorting reaches inside
    // arrays too.
    EXPECT_EQ(json_text(JsonStyle::CompactSorted, write_sample),
              R"({"alpha":[1.5,"x",null,true,{"a":[],"b":1}],"empty_list":[],"empty_object":{},"tolerance":1e-9,"zeta":1})");
}

TEST(JsonWriter, StringEscapes) {
    std::string out;
    append_json_string(out, std::string("a\"b\\c\n\t\x01\x1f\x7f/\xC3\xA9", 13));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001\\u001f\x7f/\xC3\xA9\"");
    // The size is known without writing, for every byte value.
    EXPECT_EQ(json_string_size(std::string("a\"b\\c\n\t\x01\x1f\x7f/\xC3\xA9", 13)), out.size());
    // Every byte value from 0 to 255, including ones that are not valid UTF-8, must give a
    // predicted size equal to the escaped size.
    std::string every_byte;
    for (int c = 0; c < 256; ++c) every_byte += char(c);
    std::string escaped;
    append_json_string(escaped, every_byte);
    EXPECT_EQ(json_string_size(every_byte), escaped.size());
}

TEST(JsonWriter, IntegersStayIntegersAndFloatsKeepAFraction) {
    auto numbers = [](JsonWriter& out) {
        out.begin_array();
        out.number(uint64_t(18446744073709551615ull));
        out.number(int64_t(-5));
        out.number(2.0);
        out.number(-0.0);
        out.end_array();
    };
    // Sorting leaves arrays in order, so this is also the compact output.
    EXPECT_EQ(json_text(JsonStyle::CompactSorted, numbers), "[18446744073709551615,-5,2.0,-0.0]");
}

TEST(JsonWriter, PiecesJoinToTheWholeText) {
    // Long enough to be handed out in several pieces, in both styles.
    auto long_report = [](JsonWriter& out) {
        out.begin_object();
        out.key("cells");
        out.begin_array();
        // 20000 objects make the output large enough to need several pieces.
        for (uint64_t i = 0; i < 20000; ++i) {
            out.begin_object();
            out.member("cell", "A" + std::to_string(i + 1));
            out.member("value", i);
            out.end_object();
        }
        out.end_array();
        out.member("file", "x.xlsx");
        out.end_object();
    };
    for (JsonStyle style : {JsonStyle::Pretty, JsonStyle::CompactSorted}) {
        std::string joined;
        size_t pieces = 0;
        // The comma operator appends the piece and counts it in one expression.
        json_pieces(style, [&](std::string_view piece) { joined += piece, ++pieces; }, long_report);
        EXPECT_EQ(joined, json_text(style, long_report));
        // Only Pretty is required to come in more than one piece. For both styles, the pieces are
        // only required to join to the whole text.
        if (style == JsonStyle::Pretty) {
            EXPECT_GT(pieces, 1u);
        }
    }
}

}  // namespace
}  // namespace cellvet
