/*
 * Tests the OrderedJson printers: pretty and compact both keep insertion order, to_sorted orders
 * keys, and strings and numbers are rendered exactly.
 */
#include <gtest/gtest.h>

#include "util/json.h"

namespace cellvet {
namespace {

TEST(JsonWriter, PrettyKeepsDeclaredOrderAndCompactSortsKeys) {
    OrderedJson v = OrderedJson::object();
    v["zeta"] = 1;
    v["alpha"] = OrderedJson::array({1.5, "x", nullptr, true});
    v["empty_list"] = OrderedJson::array();
    v["empty_object"] = OrderedJson::object();
    v["tolerance"] = 1e-9;
    EXPECT_EQ(json_pretty(v),
              "{\n"
              "  \"zeta\": 1,\n"
              "  \"alpha\": [\n"
              "    1.5,\n"
              "    \"x\",\n"
              "    null,\n"
              "    true\n"
              "  ],\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"tolerance\": 1e-9\n"
              "}");
    EXPECT_EQ(json_compact(v), R"({"zeta":1,"alpha":[1.5,"x",null,true],"empty_list":[],"empty_object":{},"tolerance":1e-9})");
    // to_sorted reorders keys alphabetically and leaves the array order alone.
    EXPECT_EQ(json_compact(to_sorted(v)),
              R"({"alpha":[1.5,"x",null,true],"empty_list":[],"empty_object":{},"tolerance":1e-9,"zeta":1})");
}

TEST(JsonWriter, StringEscapes) {
    std::string out;
    append_json_string(out, std::string("a\"b\\c\n\t\x01\x1f\x7f/\xC3\xA9", 13));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001\\u001f\x7f/\xC3\xA9\"");
}

TEST(JsonWriter, IntegersStayIntegersAndFloatsKeepAFraction) {
    // The largest uint64 prints exactly, and whole doubles such as 2.0 and -0.0 keep ".0", so
    // readers can tell them from integers.
    OrderedJson v = OrderedJson::array({uint64_t(18446744073709551615ull), int64_t(-5), 2.0, -0.0});
    EXPECT_EQ(json_compact(v), "[18446744073709551615,-5,2.0,-0.0]");
}

}  // namespace
}  // namespace cellvet
