/*
 * Checks the shared-strings parser: how rich runs, phonetic text, escapes and entities become one
 * string per si entry, the cap on the number of entries, and that an XML error fails the whole
 * table with a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/shared_strings.h"

namespace cellvet {
namespace {

// Wraps a body in a namespaced sst document. On a parse failure it records a test failure with the
// error and returns an empty list, so callers only compare strings.
std::vector<std::string> strings_of(const std::string& body) {
    auto table = parse_shared_strings(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
        body + "</sst>");
    EXPECT_TRUE(table) << table.error();
    std::vector<std::string> out;
    if (table)
        for (size_t i = 0; i < table->size(); ++i) out.emplace_back((*table)[i]);
    return out;
}

using Strings = std::vector<std::string>;

TEST(SharedStrings, Table) {
    struct Case {
        std::string body;
        Strings expected;
    };
    // Runs are concatenated, phonetic rPh text is dropped, stray text outside t is ignored, and a
    // prefixed namespace resolves to the main one. An si nested in an open one is emitted first,
    // while the outer entry goes on collecting.
    const Case cases[] = {
        {"<si><t>a</t></si><si><r><t>b</t></r><r><rPr><b/><rFont val=\"x\"/></rPr><t>c</t></r></si>", {"a", "bc"}},
        {"<si><t>x</t><rPh sb=\"0\" eb=\"1\"><t>y</t></rPh><t>z</t></si>", {"xz"}},
        {"<si/><si></si><si><t>after</t></si>", {"", "", "after"}},
        {"<si><t xml:space=\"preserve\">  a  </t></si><si><t>a &amp; b</t></si>", {"  a  ", "a & b"}},
        {"<si><t>line1\nline2</t></si>", {"line1\nline2"}},
        {"<si><t>a</t>stray<x><t>b</t></x></si>", {"ab"}},  // text only directly inside t
        {"<x:si xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:t>ns</x:t></x:si>", {"ns"}},
        {"<si><t>a</t><rPh/><t>b</t></si>", {"ab"}},
        {"<si><t>a</t><si/><t>b</t></si>", {"", "ab"}},  // <si/> does not cut the open string
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(strings_of(c.body), c.expected) << c.body;
}

TEST(SharedStrings, EscapedCharactersDecoded) {
    // Escapes decode case-insensitively. Two adjacent escapes from the surrogate range yield one
    // four-byte sequence, and an escaped underscore keeps the escape after it literal. Escapes
    // with fewer than four digits, or with no closing underscore, stay as written.
    EXPECT_EQ(strings_of("<si><t>a_x000D__x000A_b</t></si>"
                         "<si><r><t>_x005F_x0041_</t></r><r><t>_x0041_</t></r></si>"
                         "<si><t>_xD83D__xDE00_ _xd83d_ _x12_ x_x00e9_</t></si>"
                         "<si><t>_x0041</t></si>"),
              (Strings{"a\r\nb", "_x0041_A", "\xF0\x9F\x98\x80 \xEF\xBF\xBD _x12_ x\xC3\xA9", "_x0041"}));
}

TEST(SharedStrings, CapAtOneMillion) {
    std::string body;
    // Entries alternate between 9 and 5 bytes, 7 on average, so 8 bytes per entry cover the
    // million plus the extra entry.
    body.reserve(8 * 1000001);
    for (int i = 0; i < 1000000; ++i) body += i % 2 ? "<si/>" : "<si></si>";
    std::string head = "<sst>";
    auto at_cap = parse_shared_strings(head + body + "</sst>");
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->size(), 1000000u);
    for (std::string extra : {"<si/>", "<si><t>x</t></si>"}) {
        auto over = parse_shared_strings(head + body + extra + "</sst>");
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error(), "shared strings over the 1000000-string cap");
    }
}

TEST(SharedStrings, XmlErrorsFail) {
    auto bad = parse_shared_strings("<sst><si><t>&nbsp;</t></si></sst>");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "unknown XML entity '&nbsp;'");
}

}  // namespace
}  // namespace cellvet
