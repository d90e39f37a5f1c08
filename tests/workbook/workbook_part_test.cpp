/*
 * Checks the reader of the workbook part and of relationship parts, and the rules that turn
 * relationship targets into package entry names. parse_workbook_part yields sheet entries, defined
 * names with their sheet scope, calculation flags and external reference ids. parse_relationships
 * maps ids to type and target, and resolve_target places a target under xl/. The locate functions
 * combine these with an entry-exists callback to pick the part behind a sheet or an external link.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "workbook/workbook_part.h"

namespace cellvet {
namespace {

// Wraps a body in a workbook root that declares the main namespace as default and the
// relationships namespace as r, which the r:id attributes need.
std::string workbook_xml(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
           body + "</workbook>";
}

TEST(WorkbookPart, SheetEntries) {
    // sheetId accepts a leading plus and falls back to 0 when unparsable or too large. A sheet is
    // hidden unless state is absent or exactly visible, so hidden, veryHidden and an empty state
    // all hide it. A missing name or r:id gives an empty string.
    auto part = parse_workbook_part(workbook_xml(
        R"(<sheets><sheet name="A" sheetId="3" r:id="rId9"/><sheet name="B &amp; C" sheetId="+7" r:id="rId2" state="hidden"/>)"
        R"(<sheet name="V" sheetId="x" state="veryHidden"/><sheet sheetId="99999999999" state=""/><sheet name="S" state="visible"></sheet></sheets>)"));
    ASSERT_TRUE(part) << part.error();
    ASSERT_EQ(part->sheets.size(), 5u);
    const SheetEntry& a = part->sheets[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.sheet_id, 3u);
    EXPECT_EQ(a.rel_id, "rId9");
    EXPECT_FALSE(a.hidden);
    EXPECT_EQ(part->sheets[1].name, "B & C");
    EXPECT_EQ(part->sheets[1].sheet_id, 7u);
    EXPECT_TRUE(part->sheets[1].hidden);
    EXPECT_EQ(part->sheets[2].sheet_id, 0u);
    EXPECT_TRUE(part->sheets[2].hidden);
    EXPECT_EQ(part->sheets[3].name, "");
    EXPECT_EQ(part->sheets[3].sheet_id, 0u);  // overflow
    EXPECT_EQ(part->sheets[3].rel_id, "");
    EXPECT_TRUE(part->sheets[3].hidden);  // state="" is not "visible"
    EXPECT_FALSE(part->sheets[4].hidden);
}

// A name is echoed into every report that mentions it, so a longer one than
// the application writes is cut at 255 characters (not bytes) and marked.
TEST(WorkbookPart, LongNamesAreCut) {
    // The first name is 300 characters long. The second is 254 plus two two-byte characters, 256
    // in all, so the cut keeps one of those two. The third is exactly 255 and gets no mark.
    const std::string long_name(300, 'a'), accented = std::string(254, 'b') + "\xC3\xA9\xC3\xA9";
    auto part = parse_workbook_part(workbook_xml(
        "<sheets><sheet name=\"" + long_name + "\"/><sheet name=\"" + accented + "\"/><sheet name=\"" +
        std::string(255, 'c') + "\"/></sheets><definedNames><definedName name=\"" + long_name +
        "\">1</definedName></definedNames>"));
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->sheets[0].name, std::string(255, 'a') + "\u2026");
    EXPECT_EQ(part->sheets[1].name, std::string(254, 'b') + "\xC3\xA9\u2026");
    EXPECT_EQ(part->sheets[2].name, std::string(255, 'c'));
    EXPECT_EQ(part->defined_names[0].name, std::string(255, 'a') + "\u2026");
}

TEST(WorkbookPart, SheetCap) {
    std::string sheets;
    // Every entry carries sheetId 1, so duplicate ids alone do not fail; only the 1001st sheet
    // does.
    for (int i = 1; i <= 1000; ++i) sheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"1\"/>";
    auto ok = parse_workbook_part(workbook_xml("<sheets>" + sheets + "</sheets>"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->sheets.size(), 1000u);
    auto over = parse_workbook_part(workbook_xml("<sheets>" + sheets + "<sheet name=\"x\"/></sheets>"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "workbook has more than 1000 sheets");
    auto none = parse_workbook_part(workbook_xml("<sheets/>"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->sheets.empty());
}

TEST(WorkbookPart, DefinedNamesAndScope) {
    // Only definedName elements inside definedNames count, so Outside and After are skipped. The
    // text is trimmed. localSheetId is a zero-based index into the sheets, so +1 names Second,
    // while 5 and -1 point at no sheet and leave the name workbook-wide. A self-closing element
    // gives empty text, and a nameless one is kept with an empty name.
    auto part = parse_workbook_part(workbook_xml(
        R"(<definedName name="Outside">Sheet1!$A$1</definedName>)"
        R"(<sheets><sheet name="First" sheetId="1"/><sheet name="Second" sheetId="2"/></sheets>)"
        R"(<definedNames>)"
        R"(<definedName name="Wide" localSheetId="5"> Sheet1!$A$1 </definedName>)"
        R"(<definedName name="Local" localSheetId="+1">First!A1&amp;"x"</definedName>)"
        R"(<definedName name="Bad" localSheetId="-1">1</definedName>)"
        R"(<definedName name="EmptyTag" localSheetId="0"/>)"
        R"(<definedName>no name</definedName>)"
        R"(</definedNames>)"
        R"(<definedName name="After">2</definedName>)"));
    ASSERT_TRUE(part) << part.error();
    ASSERT_EQ(part->defined_names.size(), 5u);
    const auto& n = part->defined_names;
    EXPECT_EQ(n[0].name, "Wide");
    EXPECT_EQ(n[0].refers_to, "Sheet1!$A$1");
    EXPECT_FALSE(n[0].scope);
    EXPECT_EQ(n[1].scope, "Second");
    EXPECT_EQ(n[1].refers_to, "First!A1&\"x\"");
    EXPECT_FALSE(n[2].scope);
    EXPECT_EQ(n[3].name, "EmptyTag");
    EXPECT_EQ(n[3].refers_to, "");
    EXPECT_EQ(n[3].scope, "First");
    EXPECT_EQ(n[4].name, "");
    EXPECT_EQ(n[4].refers_to, "no name");
}

TEST(WorkbookPart, ScopeCountsOnlySheetsReadSoFar) {
    // localSheetId 1 is resolved when the name is read, when only One is known, so the later Two
    // gives it no scope.
    auto part = parse_workbook_part(workbook_xml(
        R"(<sheets><sheet name="One"/></sheets><definedNames><definedName name="N" localSheetId="1">1</definedName></definedNames>)"
        R"(<sheets><sheet name="Two"/></sheets>)"));
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->defined_names[0].scope);
}

TEST(WorkbookPart, CalcFlagsAndExternalReferences) {
    struct Case {
        std::string calc_pr;
        bool full, manual;
    };
    // fullCalcOnLoad takes 1 or true. calcMode must be exactly manual, so Manual leaves the mode
    // automatic. A later calcPr can set the full-calc flag but cannot clear it.
    const Case cases[] = {
        {R"(<calcPr fullCalcOnLoad="1" calcMode="manual"/>)", true, true},
        {R"(<calcPr fullCalcOnLoad="true"/>)", true, false},
        {R"(<calcPr fullCalcOnLoad="0" calcMode="auto"/>)", false, false},
        {R"(<calcPr fullCalcOnLoad="false" calcMode="Manual"/>)", false, false},
        {R"(<calcPr fullCalcOnLoad="1"/><calcPr fullCalcOnLoad="0"/>)", true, false},  // never cleared
        {"", false, false},
    };
    for (const Case& c : cases) {
        auto part = parse_workbook_part(workbook_xml("<sheets><sheet name=\"S\"/></sheets>" + c.calc_pr));
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->full_calc_on_load, c.full) << c.calc_pr;
        EXPECT_EQ(part->calc_mode_manual, c.manual) << c.calc_pr;
    }
    // Only ids in the r namespace are kept; an externalReference without one is skipped.
    auto part = parse_workbook_part(workbook_xml(
        R"(<externalReferences><externalReference r:id="rId5"/><externalReference/><externalReference x:id="rId7"></externalReference></externalReferences>)"));
    ASSERT_TRUE(part);
    // x is declared nowhere, so x:id is no relationship id.
    EXPECT_EQ(part->external_refs, (std::vector<std::string>{"rId5"}));
}

TEST(WorkbookPart, XmlErrorFails) {
    // The unclosed sheets element makes the XML malformed, and the message carries a fixed prefix.
    auto part = parse_workbook_part("<workbook><sheets></workbook>");
    ASSERT_FALSE(part);
    EXPECT_TRUE(part.error().starts_with("XML parse error: ")) << part.error();
}

TEST(Relationships, MapsIdsToTargets) {
    // Ids key the map, so the second rId2 replaces the first. An empty or missing Id skips the
    // entry, and a missing Target or Type becomes an empty string.
    auto rels = parse_relationships(
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="t/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Target="first.xml"/><Relationship Id="rId2" Type="t" Target="second.xml"/>)"
        R"(<Relationship Id="" Target="skipped.xml"/><Relationship Target="skipped.xml"/>)"
        R"(<Relationship Id="rId3"></Relationship></Relationships>)");
    ASSERT_TRUE(rels) << rels.error();
    EXPECT_EQ(rels->size(), 3u);
    EXPECT_EQ(rels->at("rId1").target, "worksheets/sheet1.xml");
    EXPECT_EQ(rels->at("rId1").type, "t/worksheet");
    EXPECT_EQ(rels->at("rId2").target, "second.xml");  // the later one wins
    EXPECT_EQ(rels->at("rId3").target, "");
}

TEST(ResolveTarget, RelativeToTheXlFolder) {
    // Leading slashes strip to a package-root path, and leading .. steps leave xl/ and stop at the
    // root. ./ and a .. after a folder are kept as written, and the folder match is
    // case-sensitive, so XL/ stays under xl/.
    const std::pair<const char*, const char*> cases[] = {
        {"worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"//xl/a.xml", "xl/a.xml"},
        {"../externalLinks/x.xml", "externalLinks/x.xml"},
        {"../../../x.xml", "x.xml"},
        {"", "xl/"},
        {"./a.xml", "xl/./a.xml"},
        {"Worksheets/../S.xml", "xl/Worksheets/../S.xml"},
        {"XL/a.xml", "xl/XL/a.xml"},
    };
    for (auto [target, entry] : cases) EXPECT_EQ(resolve_target(target), entry) << target;
}

TEST(LocateParts, SheetPrimaryFallbackAndFailure) {
    std::set<std::string, std::less<>> entries = {"xl/worksheets/sheet3.xml", "xl/ws/data.xml"};
    EntryExists exists = [&](std::string_view name) { return entries.count(name) > 0; };
    // The second value in each entry is the target, which is what the lookups below resolve.
    RelationshipMap rels = {{"rId1", {"", "ws/data.xml"}}, {"rId2", {"", "worksheets/sheet9.xml"}}};

    // A known rId whose target exists wins. An unknown rId falls back to
    // xl/worksheets/sheet<sheetId>.xml, here sheet3.xml.
    auto primary = locate_sheet_part(SheetEntry{"A", 3, "rId1", false}, rels, exists, {});
    ASSERT_TRUE(primary);
    EXPECT_EQ(*primary, "xl/ws/data.xml");
    auto fallback = locate_sheet_part(SheetEntry{"A", 3, "rId9", false}, rels, exists, {});
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, "xl/worksheets/sheet3.xml");
    // When the relationship's target is absent, the error names the resolved target. With no
    // relationship and sheetId 0, it names xl/, the resolution of an empty target.
    auto missing = locate_sheet_part(SheetEntry{"Data", 4, "rId2", false}, rels, exists, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "sheet 'Data' (rId rId2) points at missing part xl/worksheets/sheet9.xml");
    auto unknown = locate_sheet_part(SheetEntry{"X", 0, "", false}, {}, exists, {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "sheet 'X' (rId ) points at missing part xl/");
    // A sheet saved without a part (r:id="") whose sheetId matches another
    // sheet's part must not read that sheet's cells.
    std::unordered_set<std::string> taken = {"xl/worksheets/sheet3.xml"};
    auto taken_fallback = locate_sheet_part(SheetEntry{"Macro", 3, "", false}, rels, exists, taken);
    ASSERT_FALSE(taken_fallback);
    EXPECT_EQ(taken_fallback.error(), "sheet 'Macro' (rId ) points at missing part xl/");
    // Collects the resolved targets of entries whose rId appears in rels, whether or not the part
    // exists; B, having no rId, adds nothing.
    auto targets = sheet_relationship_targets(
        {SheetEntry{"A", 1, "rId1", false}, SheetEntry{"B", 2, "", false}, SheetEntry{"C", 3, "rId2", false}}, rels);
    EXPECT_EQ(targets, (std::unordered_set<std::string>{"xl/ws/data.xml", "xl/worksheets/sheet9.xml"}));
}

TEST(LocateParts, ExternalLinks) {
    EntryExists exists = [](std::string_view name) { return name == "xl/externalLinks/externalLink1.xml"; };
    RelationshipMap rels = {{"rId4", {"", "externalLinks/externalLink1.xml"}},
                            {"rId5", {"", "/xl/externalLinks/gone.xml"}}};
    std::vector<std::string> warnings;
    // A found link reports both the entry name and the raw target. An unknown rId fails quietly,
    // while a known one whose part is absent fails and appends a warning.
    auto found = locate_external_link_part("rId4", rels, exists, warnings);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entry, "xl/externalLinks/externalLink1.xml");
    EXPECT_EQ(found->target, "externalLinks/externalLink1.xml");
    EXPECT_FALSE(locate_external_link_part("rId6", rels, exists, warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(locate_external_link_part("rId5", rels, exists, warnings));
    EXPECT_EQ(warnings, (std::vector<std::string>{"external link rId rId5 points at missing part xl/externalLinks/gone.xml"}));
}

}  // namespace
}  // namespace cellvet
