/*
 * Tests parse_external_link, which reads an externalLink part into an ExternalLink holding the
 * target path, sheet names, defined names, and cached cell values keyed by sheet id and cell
 * position, and adds warnings to a vector the caller passes in. load wraps a body in the
 * externalLink and externalBook elements and parses it against a fixed three-string table; cached
 * looks up one cached value. The tests cover the name lists, value rules per cell type, which
 * cells and sheets are kept, and XML errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/external_link.h"

namespace cellvet {
namespace {

// Indexes 0 to 2 resolve to zero, one and two; 3 is the first index out of range.
SharedStrings three_strings() {
    SharedStrings s;
    for (const char* t : {"zero", "one", "two"}) s.push_back(t);
    return s;
}

struct Loaded {
    ExternalLink link;
    std::vector<std::string> warnings;
};

Loaded load(const std::string& body) {
    Loaded out;
    SharedStrings strings = three_strings();
    auto link = parse_external_link(
        R"(<externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><externalBook r:id="rId1" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
            body + "</externalBook></externalLink>",
        "externalLinks/externalLink1.xml", strings, out.warnings);
    // A failed parse records a test failure and leaves out.link default-constructed, so later
    // checks see empty fields.
    EXPECT_TRUE(link) << link.error();
    if (link) out.link = std::move(*link);
    return out;
}

const CellValue* cached(const ExternalLink& link, uint32_t sheet, const char* a1) {
    auto s = link.cached.find(sheet);
    if (s == link.cached.end()) return nullptr;
    // a1 must be a valid reference. A sheet or cell that is missing gives nullptr.
    auto c = s->second.find(*parse_cell_ref(a1));
    return c == s->second.end() ? nullptr : &c->second;
}

TEST(ExternalLink, NamesAndDefinedNames) {
    // The body has a sheetName with no val and a definedName outside definedNames; the checks
    // below show that neither is collected.
    Loaded l = load(R"(<sheetNames><sheetName val="Q1"/><sheetName/><sheetName val="Q2"></sheetName></sheetNames>)"
                    R"(<definedName name="Outside">1</definedName>)"
                    R"(<definedNames><definedName name="Rate" refersTo="=Q1!$A$1"/><definedName name="T"> x </definedName></definedNames>)");
    EXPECT_EQ(l.link.target, "externalLinks/externalLink1.xml");
    EXPECT_EQ(l.link.sheet_names, (std::vector<std::string>{"Q1", "Q2"}));
    ASSERT_EQ(l.link.defined_names.size(), 2u);
    EXPECT_EQ(l.link.defined_names[0].name, "Rate");
    // A refersTo attribute is not taken. Element text is taken and trimmed, so " x " becomes x.
    EXPECT_EQ(l.link.defined_names[0].refers_to, "");
    EXPECT_EQ(l.link.defined_names[1].refers_to, "x");
    // No scope was given, so scope is empty.
    EXPECT_FALSE(l.link.defined_names[1].scope);
}

TEST(ExternalLink, CachedValueRules) {
    Loaded l = load(R"(<sheetDataSet><sheetData sheetId="1"><row r="4">)"
                    R"(<cell r="B4" t="s"><v>2</v></cell>)"
                    R"(<cell r="C4" t="s"><v>3</v></cell>)"
                    R"(<cell r="D4" t="s"><v>x</v></cell>)"
                    R"(<cell r="E4" t="b"><v>TRUE</v></cell>)"
                    R"(<cell r="F4" t="b"><v>true</v></cell>)"
                    R"(<cell r="G4" t="b"/>)"
                    R"(<cell r="H4" t="e"><v>#REF!</v></cell>)"
                    R"(<cell r="I4" t="str"><v>  padded  </v></cell>)"
                    R"(<cell r="J4"><v> 1.5e3 </v></cell>)"
                    R"(<cell r="K4"><v>abc</v></cell>)"
                    R"(<cell r="L4"></cell>)"
                    R"(<cell r="M4"/>)"
                    R"(<cell><v>next</v></cell>)"
                    R"(<cell r="!!"><v>dropped</v></cell>)"
                    R"(<cell r="A1" t="str"/><cell r="A2" t="e"></cell>)"
                    R"(</row></sheetData></sheetDataSet>)");
    using V = CellValue;
    // Under link rules only lower-case "true" is true, so "TRUE" gives false. The cell without r
    // after M4 takes the next column, N4. An empty t="e" element gives an empty error, and an
    // empty t="str" element gives an empty value.
    const std::pair<const char*, CellValue> expected[] = {
        {"B4", V::make_text("two")},     {"C4", V::make_error("#VALUE!")}, {"D4", V::empty()},
        {"E4", V::make_bool(false)},     {"F4", V::make_bool(true)},       {"G4", V::make_bool(false)},
        {"H4", V::make_error("#REF!")},  {"I4", V::make_text("  padded  ")}, {"J4", V::make_number(1500)},
        {"K4", V::make_text("abc")},     {"L4", V::make_text("")},          {"M4", V::empty()},
        {"N4", V::make_text("next")},    {"A1", V::empty()},                {"A2", V::make_error("")},
    };
    for (const auto& [a1, value] : expected) {
        const CellValue* got = cached(l.link, 1, a1);
        ASSERT_TRUE(got) << a1;
        EXPECT_EQ(*got, value) << a1;
    }
    EXPECT_EQ(l.link.cached.at(1).size(), std::size(expected));  // "!!" was dropped
    // Only the index past the table warns; the non-numeric index x and the dropped "!!" cell do
    // not.
    EXPECT_EQ(l.warnings, (std::vector<std::string>{
                              "external link externalLinks/externalLink1.xml: shared string index 3 out of range"}));
}

TEST(ExternalLink, CellsNeedAKnownSheetAndAPosition) {
    // Of the four sheetData blocks, the ones with no sheetId and with "x" are dropped. "+0" is
    // read as sheet 0, and the later sheetId 0 merges into that same sheet.
    Loaded l = load(R"(<sheetDataSet><sheetData><row r="1"><cell r="A1"><v>1</v></cell></row></sheetData>)"
                    R"(<sheetData sheetId="x"><row r="1"><cell r="A1"><v>1</v></cell></row></sheetData>)"
                    R"(<sheetData sheetId="+0"><row><cell><v>no row</v></cell></row><row r="2"><cell><v>7</v></cell><cell><v>8</v></cell></row>)"
                    R"(<row r="2000000"><cell><v>off grid</v></cell></row></sheetData>)"
                    R"(<sheetData sheetId="0"><row r="2"><cell r="A2"><v>9</v></cell></row></sheetData></sheetDataSet>)");
    ASSERT_EQ(l.link.cached.size(), 1u);
    const auto& sheet0 = l.link.cached.at(0);
    // Three cells remain, A1, A2 and B2. The cell in row 2000000 lies beyond the grid and is
    // dropped.
    EXPECT_EQ(sheet0.size(), 3u);
    EXPECT_EQ(*cached(l.link, 0, "A1"), CellValue::make_text("no row"));  // a row without r follows row 0
    EXPECT_EQ(*cached(l.link, 0, "A2"), CellValue::make_number(9));  // replaced the earlier 7
    EXPECT_EQ(*cached(l.link, 0, "B2"), CellValue::make_number(8));
}

TEST(ExternalLink, XmlErrorFails) {
    SharedStrings none;
    std::vector<std::string> warnings;
    // The unquoted attribute value makes the XML malformed, so the whole parse fails instead of
    // adding a warning.
    auto link = parse_external_link("<externalLink><sheetData sheetId=1/></externalLink>", "t", none, warnings);
    ASSERT_FALSE(link);
    EXPECT_TRUE(link.error().starts_with("bad XML attribute: ")) << link.error();
}

}  // namespace
}  // namespace cellvet
