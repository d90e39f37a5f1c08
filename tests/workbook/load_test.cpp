/*
 * Tests load_workbook end to end. Each test builds an xlsx package from named zip entries, writes
 * it to a temporary file through load_parts, and checks the Workbook it gets back: sheets, cells,
 * names, calc settings, external links and warnings in order, or the exact error that ends the
 * load. The tests index the workbook_entries list by position: entry 0 is the workbook part, 1 its
 * relationships and 2 the first sheet, with later sheets after it. The limit tests lower one
 * LoadLimits field at a time. The last test renders each load as text with load_picture and
 * requires the same text for every thread count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/xlsx_package.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

using test::make_zip;
using test::TempFile;
using test::workbook_entries;
using test::ZipEntry;

using Strings = std::vector<std::string>;

// The TempFile must outlive load_workbook, which reads the package from its path. The returned
// Workbook is used after the file is gone, so it holds no link to it. The one-argument overload
// applies the default limits.
Result<Workbook> load_parts(const std::vector<ZipEntry>& parts) {
    TempFile file(make_zip(parts));
    return load_workbook(file.path());
}

// Collapses a load to one string so failure cases can use EXPECT_EQ: the error message, or the
// marker "<loaded>" when the load succeeds.
std::string error_of(const std::vector<ZipEntry>& parts) {
    Result<Workbook> wb = load_parts(parts);
    return wb ? "<loaded>" : wb.error();
}

// parse_cell_ref's result is dereferenced without a check, so pass only valid A1 text. The result
// is null when the sheet holds no cell at that address, which the Z9 check below relies on.
const Cell* cell(const Sheet& sheet, const char* a1) { return sheet.cells.find(*parse_cell_ref(a1)); }

TEST(LoadWorkbook, SheetsStringsNamesAndWarningsInOrder) {
    auto parts = workbook_entries({
        {"Data", R"(<sheetData><row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1"><v>2.5</v></c>)"
                 R"(<c r="C1" t="s"><v>9</v></c></row></sheetData>)"},
        {"Calc", R"(<sheetData><row r="1"><c r="A1"><f>Data!B1*2</f><v>5</v></c><c r="B1"><v>x</v></c></row></sheetData>)"},
    });
    // Replaces the generated workbook part so the second sheet carries state="hidden", a
    // sheet-scoped defined name and calcPr flags. Both flags must reach the Workbook.
    parts[0].data = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>)"
                    R"(<sheet name="Calc" sheetId="2" r:id="rId2" state="hidden"/></sheets>)"
                    R"(<definedNames><definedName name="Rate" localSheetId="1">Data!$B$1</definedName></definedNames>)"
                    R"(<calcPr calcMode="manual" fullCalcOnLoad="1"/></workbook>)";
    // The third ZipEntry field is the compression method, as the method-6 case in package_test
    // shows, so 0 stores this part uncompressed. Item 1 is rich text: its runs "o" and "ne" join
    // to give "one".
    parts.emplace_back("xl/sharedStrings.xml", R"(<sst><si><t>zero</t></si><si><r><t>o</t></r><r><t>ne</t></r></si></sst>)", 0);
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    ASSERT_EQ(wb->sheets.size(), 2u);
    EXPECT_EQ(wb->sheets[0].name, "Data");
    EXPECT_FALSE(wb->sheets[0].hidden);
    EXPECT_TRUE(wb->sheets[1].hidden);
    EXPECT_EQ(cell(wb->sheets[0], "A1")->value, CellValue::make_text("one"));
    EXPECT_EQ(cell(wb->sheets[0], "B1")->value, CellValue::make_number(2.5));
    EXPECT_EQ(cell(wb->sheets[1], "A1")->formula, "Data!B1*2");
    ASSERT_EQ(wb->defined_names.size(), 1u);
    // localSheetId is a zero-based position in the sheets list, so 1 scopes Rate to Calc, the
    // second sheet, not to Data.
    EXPECT_EQ(wb->defined_names[0].scope, "Calc");
    EXPECT_TRUE(wb->full_calc_on_load);
    EXPECT_TRUE(wb->calc_mode_manual);
    // Bad values do not fail the load. C1 points at index 9 of a two-item table and B1 holds "x".
    // Both become warnings, named by sheet and cell, in document order.
    EXPECT_EQ(wb->parse_warnings, (Strings{"sheet Data cell C1: shared string index 9 out of range",
                                           "sheet Calc cell B1: unparsable numeric value 'x'"}));
}

TEST(LoadWorkbook, SharedFormulasTranslatedAcrossTheSheet) {
    // The form a spreadsheet application saves: one master, children without text.
    auto parts = workbook_entries({{"S", R"(<sheetData>)"
                                       R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2+$C$1</f><v>2</v></c></row>)"
                                       R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/><v>4</v></c></row>)"
                                       R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="shared" si="0"/><v>6</v></c></row>)"
                                       R"(</sheetData>)"}});
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    const Sheet& s = wb->sheets[0];
    // Only B1 carries formula text. The children take it shifted by their row offset from B1: the
    // relative A1 becomes A2 and A3, while the absolute $C$1 stays put.
    EXPECT_EQ(cell(s, "B2")->formula, "A2*2+$C$1");
    EXPECT_EQ(cell(s, "B3")->formula, "A3*2+$C$1");
    EXPECT_EQ(cell(s, "B3")->formula_kind, FormulaKind::SharedChild);
    EXPECT_TRUE(wb->parse_warnings.empty());
}

TEST(LoadWorkbook, FallbackPartsWithoutRelationshipsOrStrings) {
    auto parts = workbook_entries({{"A", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"}});
    // With the relationships part gone, r:id rId7 resolves to nothing, yet A1 is still read. With
    // no sharedStrings part, index 0 is out of range, so A1 becomes #VALUE! with a warning instead
    // of failing the load.
    parts.erase(parts.begin() + 1);  // no relationships
    parts[0].data = R"(<workbook><sheets><sheet name="A" sheetId="1" r:id="rId7" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></sheets></workbook>)";
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    EXPECT_EQ(cell(wb->sheets[0], "A1")->value, CellValue::make_error("#VALUE!"));
    EXPECT_EQ(wb->parse_warnings, (Strings{"sheet A cell A1: shared string index 0 out of range"}));
}

// Each case copies the same one-sheet package and breaks one thing. Unlike bad values, these
// failures end the load, and the message comes back as written.
TEST(LoadWorkbook, FailuresEndTheLoad) {
    auto base = workbook_entries({{"Data", "<sheetData/>"}});
    auto without_workbook = base;
    without_workbook.erase(without_workbook.begin());
    EXPECT_EQ(error_of(without_workbook), "cannot read zip entry xl/workbook.xml: specified file not found in archive");

    auto no_sheets = base;
    no_sheets[0].data = "<workbook><sheets/></workbook>";
    EXPECT_EQ(error_of(no_sheets), "workbook has no sheets");

    auto bad_sheet = base;
    // The unclosed row makes the sheet XML malformed. Only the message prefix is checked; what
    // follows it is left unchecked.
    bad_sheet[2].data = "<worksheet><sheetData><row></sheetData></worksheet>";
    EXPECT_TRUE(error_of(bad_sheet).starts_with("XML parse error: ")) << error_of(bad_sheet);

    auto bad_strings = base;
    // &x; is not one of XML's five predefined entities. This error names no part.
    bad_strings.emplace_back("xl/sharedStrings.xml", "<sst><si><t>&x;</t></si></sst>");
    EXPECT_EQ(error_of(bad_strings), "unknown XML entity '&x;'");
}

// The program that saved the file decides CHAR's code page; a broken
// docProps/app.xml only leaves it unknown.
TEST(LoadWorkbook, TheSavingApplicationFromTheExtendedProperties) {
    // Adds docProps/app.xml with the given body to a one-sheet package and returns the loaded
    // application name. A failed load returns a "<failed: ...>" marker instead, so it can never
    // match the empty name expected for bad properties.
    auto app = [](const std::string& body) {
        auto parts = workbook_entries({{"Data", "<sheetData/>"}});
        parts.emplace_back("docProps/app.xml", body);
        Result<Workbook> wb = load_parts(parts);
        return wb ? wb->application : "<failed: " + wb.error() + ">";
    };
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
    EXPECT_EQ(app("<Properties xmlns=\"" + ns + "\"><Application>Microsoft Macintosh Excel</Application></Properties>"),
              "Microsoft Macintosh Excel");
    EXPECT_EQ(app("<p:Properties xmlns:p=\"" + ns + "\"><p:Application>Microsoft Excel</p:Application></p:Properties>"),
              "Microsoft Excel");
    // An Application element outside the extended-properties namespace is ignored. Truncated XML
    // on the next line also leaves the name empty and still loads.
    EXPECT_EQ(app("<Properties><Application>Microsoft Excel</Application></Properties>"), "");  // no namespace
    EXPECT_EQ(app("<Properties xmlns=\"" + ns + "\"><Application>x"), "");                      // no XML
    // A 300-character name is cut to its first 255 characters.
    EXPECT_EQ(app("<Properties xmlns=\"" + ns + "\"><Application>" + std::string(300, 'x') +
                  "</Application></Properties>"),
              std::string(255, 'x'));
    // Without any app.xml part the name is empty as well.
    auto parts = workbook_entries({{"Data", "<sheetData/>"}});
    Result<Workbook> without = load_parts(parts);
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->application, "");
}

TEST(LoadWorkbook, SheetsWithoutAWorksheetPartAreListedEmpty) {
    auto parts = workbook_entries({{"Data", R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"}});
    parts[0].data = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>)"
                    R"(<sheet name="Gone" sheetId="7" r:id="rId9"/><sheet name="Stub" sheetId="1" r:id=""/>)"
                    R"(<sheet name="Chart" sheetId="3" r:id="rId3"/><sheet name="Macro" sheetId="4" r:id="rId4"/>)"
                    R"(</sheets></workbook>)";
    // Gone's rId9 has a relationship but its target is not in the zip. Stub's empty r:id resolves
    // only to the folder "xl/". Chart and Macro are told apart by the relationship Type, not by
    // the target path.
    parts[1].data = R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
                    R"(<Relationship Id="rId9" Target="worksheets/sheet9.xml"/>)"
                    R"(<Relationship Id="rId3" Type="http://x/relationships/chartsheet" Target="chartsheets/c1.xml"/>)"
                    R"(<Relationship Id="rId4" Type="http://x/relationships/xlMacrosheet" Target="macro/m1.xml"/>)"
                    R"(</Relationships>)";
    // Stub was saved without a part; its sheetId names Data's part, which it
    // must not read as its own. A macro sheet's cells hold the old macro
    // language: never read.
    parts.emplace_back("xl/macro/m1.xml", R"(<worksheet><sheetData><row r="1"><c r="A1"><f>HALT()</f></c></row>)"
                                          R"(</sheetData></worksheet>)");
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    ASSERT_EQ(wb->sheets.size(), 5u);
    EXPECT_EQ(cell(wb->sheets[0], "A1")->value, CellValue::make_number(1));
    // Every sheet after Data comes back empty, including Macro, whose part exists and holds a
    // formula.
    for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(wb->sheets[i].cells.empty()) << wb->sheets[i].name;
    EXPECT_TRUE(wb->sheets[1].part_missing);
    EXPECT_TRUE(wb->sheets[2].part_missing);
    // Chart's target part is not in the package either, yet it gets neither the flag nor a
    // warning. So a chartsheet or macrosheet type is settled before any part is looked up.
    EXPECT_FALSE(wb->sheets[3].part_missing);
    EXPECT_FALSE(wb->sheets[4].part_missing);
    // Stub's warning shows an empty rId and the bare folder path. Its sheetId of 1 did not lead
    // the loader to sheet1.xml.
    EXPECT_EQ(wb->parse_warnings,
              (Strings{"sheet 'Gone' (rId rId9) points at missing part xl/worksheets/sheet9.xml; read as an empty sheet",
                       "sheet 'Stub' (rId ) points at missing part xl/; read as an empty sheet"}));
}

TEST(LoadWorkbook, WorkbookPartFoundThroughThePackageRelationships) {
    auto parts = workbook_entries({{"Data", "<sheetData/>"}});
    // Everything moved under book/, as the package's own relationships say.
    parts[0].name = "book/main.xml";
    parts[0].data = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/><sheets><sheet name="Data" sheetId="1" )"
                    R"(r:id="rId1"/></sheets></workbook>)";
    parts[1].name = "book/_rels/main.xml.rels";
    // Targets resolve against the workbook part's folder "book/": "../sheets/./one.xml" normalises
    // to sheets/one.xml. A leading slash makes "/strings.xml" relative to the package root
    // instead.
    parts[1].data = R"(<Relationships><Relationship Id="rId1" Target="../sheets/./one.xml"/>)"
                    R"(<Relationship Id="rId2" Type="http://x/relationships/sharedStrings" Target="/strings.xml"/>)"
                    R"(</Relationships>)";
    parts[2].name = "sheets/one.xml";
    parts[2].data = R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="d"><v>1904-01-03</v>)"
                    R"(</c></row></sheetData></worksheet>)";
    parts.emplace_back("strings.xml", "<sst><si><t>hello</t></si></sst>");
    parts.emplace_back("_rels/.rels", R"(<Relationships><Relationship Id="r" Target="/book/main.xml" )"
                                      R"(Type="http://x/officeDocument/2006/relationships/officeDocument"/></Relationships>)");
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    EXPECT_EQ(cell(wb->sheets[0], "A1")->value, CellValue::make_text("hello"));
    // A t="d" date becomes a serial number counted from the 1904 epoch, because workbookPr sets
    // date1904. 1904-01-01 is 0, so 1904-01-03 is 2.
    EXPECT_EQ(cell(wb->sheets[0], "B1")->value, CellValue::make_number(2));
    EXPECT_TRUE(wb->date1904);  // so the date functions count from 1904 too
    EXPECT_TRUE(wb->parse_warnings.empty());
}

TEST(LoadWorkbook, ExternalLinks) {
    auto parts = workbook_entries({{"S", R"(<sheetData><row r="1"><c r="A1"><v>x</v></c></row></sheetData>)"}});
    // Three references: rId5 resolves and its part exists, rId404 has no relationship at all, and
    // rId6 has an absolute target that is not in the zip.
    parts[0].data = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets>)"
                    R"(<externalReferences><externalReference r:id="rId5"/><externalReference r:id="rId404"/>)"
                    R"(<externalReference r:id="rId6"/></externalReferences></workbook>)";
    parts[1].data = R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
                    R"(<Relationship Id="rId5" Target="externalLinks/externalLink1.xml"/>)"
                    R"(<Relationship Id="rId6" Target="/xl/externalLinks/externalLink2.xml"/></Relationships>)";
    parts.emplace_back("xl/externalLinks/externalLink1.xml",
                     R"(<externalLink><externalBook><sheetNames><sheetName val="Q1"/><sheetName val="Q2"/></sheetNames>)"
                     R"(<sheetDataSet><sheetData sheetId="1"><row r="4"><cell r="B4" t="s"><v>5</v></cell><cell r="C4"><v>7</v></cell></row></sheetData></sheetDataSet>)"
                     R"(</externalBook></externalLink>)");
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    // Only rId5 yields a link. rId404 is dropped with no warning, as the exact warning list below
    // confirms.
    ASSERT_EQ(wb->external_links.size(), 1u);
    const ExternalLink& link = wb->external_links[0];
    // target keeps the relationship's relative text as written, not the resolved xl/ path.
    EXPECT_EQ(link.target, "externalLinks/externalLink1.xml");
    EXPECT_EQ(link.sheet_names, (Strings{"Q1", "Q2"}));
    // Cached values are keyed by the external sheetId (1 here), then by cell address.
    EXPECT_EQ(link.cached.at(1).at(*parse_cell_ref("C4")), CellValue::make_number(7));
    EXPECT_EQ(wb->parse_warnings,
              (Strings{"sheet S cell A1: unparsable numeric value 'x'",
                       "external link externalLinks/externalLink1.xml: shared string index 5 out of range",
                       "external link rId rId6 points at missing part xl/externalLinks/externalLink2.xml"}));
}

TEST(LoadWorkbook, Utf16AndNamespacedParts) {
    auto parts = workbook_entries({{"S", ""}});
    std::string sheet = R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
                        R"(<x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t>in&#xE9;</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>)";
    // FF FE is the UTF-16 little-endian byte-order mark. Putting a zero byte after each character
    // gives valid UTF-16LE only because every character here is ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + sheet) {
        utf16 += c;
        utf16 += '\0';
    }
    parts[2].data = utf16;
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    // The x: prefix is bound to the main namespace, so its elements read like unprefixed ones. The
    // character reference &#xE9; comes back as the UTF-8 pair C3 A9.
    EXPECT_EQ(cell(wb->sheets[0], "B2")->value, CellValue::make_text("in\xC3\xA9"));
}

// Spoofed spellings read as a namespace-aware reader reads them: a
// declaration is no cell type, a foreign attribute moves no cell, a formula
// in an ignorable namespace or a foreign default namespace is no formula.
TEST(LoadWorkbook, NamespaceSpoofsReadCanonically) {
    auto parts = workbook_entries({{"S", ""}});
    parts[2].data =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:q="urn:q" mc:Ignorable="q">)"
        R"(<sheetData><row r="1"><c xmlns:t="s" r="A1"><v>1</v></c><c xmlns:q="urn:q" q:r="Z9" r="B1"><v>2</v></c>)"
        R"(<c r="C1"><q:f>A1*100</q:f><v>3</v></c><c r="D1"><f xmlns="urn:evil">A1*100</f><v>4</v></c></row>)"
        R"(<s:row xmlns:s="http://schemas.openxmlformats.org/spreadsheetml/2006/main" r="2">)"
        R"(<s:c r="A2"><s:f>A1*2</s:f><s:v>2</s:v></s:c></s:row></sheetData></worksheet>)";
    Result<Workbook> wb = load_parts(parts);
    ASSERT_TRUE(wb) << wb.error();
    const Sheet& sheet = wb->sheets[0];
    // xmlns:t="s" declares a prefix rather than setting a t attribute, so A1 keeps its numeric
    // value.
    EXPECT_EQ(cell(sheet, "A1")->value, CellValue::make_number(1));
    ASSERT_NE(cell(sheet, "B1"), nullptr);
    // q:r is an attribute in another namespace, so B1 stays at B1 and nothing appears at Z9.
    EXPECT_EQ(cell(sheet, "Z9"), nullptr);
    EXPECT_FALSE(cell(sheet, "C1")->formula);
    // D1's f sits in the urn:evil default namespace, so D1 has no formula but keeps its cached
    // value of 4.
    EXPECT_FALSE(cell(sheet, "D1")->formula);
    EXPECT_EQ(cell(sheet, "D1")->value, CellValue::make_number(4));
    // The s: prefix is bound to the spreadsheet namespace, so this row and its formula count as
    // real.
    ASSERT_TRUE(cell(sheet, "A2")->formula);
    EXPECT_EQ(cell(sheet, "A2")->value, CellValue::make_number(2));
}

TEST(LoadWorkbook, WorkbookCellCapCountsEverySheet) {
    // Two full sheets are exactly at the workbook's cap; one more cell is over.
    std::string full = "<sheetData>";
    // Each empty cell "<c/>" is 4 bytes. The row tags, at most 15 + 6 characters for row 65536,
    // fit in 24 bytes per row.
    full.reserve(1048576 * 4 + 65536 * 24);
    // 65536 rows of 16 cells make 1048576 cells per sheet, so two full sheets total exactly the
    // 2097152 workbook cap.
    for (int row = 1; row <= 65536; ++row) {
        full += "<row r=\"" + std::to_string(row) + "\">";
        for (int i = 0; i < 16; ++i) full += "<c/>";
        full += "</row>";
    }
    full += "</sheetData>";
    EXPECT_EQ(error_of(workbook_entries({{"A", full}, {"B", full}, {"C", "<sheetData/>"}})), "<loaded>");
    // A full sheet plus one cell already makes 2097153 cells, so the load fails no matter what
    // sheet C holds.
    EXPECT_EQ(error_of(workbook_entries({{"A", full}, {"B", "<sheetData><row r=\"1\"><c/></row></sheetData>"}, {"C", full}})),
              "workbook has more than 2097152 cells");
}

TEST(LoadWorkbook, EveryCapComesFromTheLimitsGiven) {
    // Two sheets of three cells, two shared strings; each case lowers one cap
    // just below what this package needs.
    auto parts = workbook_entries({
        {"A", R"(<sheetData><row r="1"><c t="s"><v>0</v></c><c><v>1</v></c><c><v>2</v></c></row></sheetData>)"},
        {"B", R"(<sheetData><row r="1"><c t="s"><v>1</v></c><c><v>1</v></c><c><v>2</v></c></row></sheetData>)"},
    });
    // The two strings are the minimum needed: sheet A uses index 0 and sheet B uses index 1.
    parts.emplace_back("xl/sharedStrings.xml", "<sst><si><t>x</t></si><si><t>y</t></si></sst>", 0);
    TempFile file(make_zip(parts));
    struct Case {
        // A pointer to a LoadLimits member, so each case lowers exactly one field of an otherwise
        // default set of limits.
        uint64_t LoadLimits::*cap;
        uint64_t value;
        const char* error;  // its start
    };
    const Case cases[] = {
        {&LoadLimits::max_file_bytes, 100, "file "},
        {&LoadLimits::max_total_uncompressed, 100, "workbook uncompressed size over the 100-byte cap"},
        {&LoadLimits::max_entry_bytes, 50, "zip entry "},
        {&LoadLimits::max_sheets, 1, "workbook has more than 1 sheets"},
        {&LoadLimits::max_cells_per_sheet, 2, "sheet A has more than 2 cells"},
        {&LoadLimits::max_cells_per_workbook, 5, "workbook has more than 5 cells"},
        {&LoadLimits::max_shared_strings, 1, "shared strings over the 1-string cap"},
    };
    // The package loads under default limits, so each failure below comes only from the one
    // lowered cap.
    ASSERT_TRUE(load_workbook(file.path()));
    for (const Case& c : cases) {
        LoadLimits limits;
        limits.*c.cap = c.value;
        Result<Workbook> wb = load_workbook(file.path(), limits);
        ASSERT_FALSE(wb) << c.error;
        EXPECT_TRUE(wb.error().starts_with(c.error)) << wb.error();
        // The same cap raised as --large raises it lets the package through.
        limits.*c.cap = c.value * kLargeFactor * 1000;
        // This check raises the cap well past what the package needs, not to what large() gives.
        EXPECT_TRUE(load_workbook(file.path(), limits)) << c.error;
    }
    const LoadLimits large = LoadLimits::large(), normal;
    // large() multiplies the file-size and per-sheet cell caps by 8 but leaves max_formula_chars
    // unchanged.
    EXPECT_EQ(large.max_cells_per_sheet, 8 * normal.max_cells_per_sheet);
    EXPECT_EQ(large.max_file_bytes, 8 * normal.max_file_bytes);
    EXPECT_EQ(large.max_formula_chars, normal.max_formula_chars);  // a warning, not a cap on loading
}

// Everything a load gives, as text: the error, or every sheet's cells,
// the warnings and the tables in their order.
std::string load_picture(const std::string& path, LoadLimits limits) {
    Result<Workbook> wb = load_workbook(path, limits);
    if (!wb) return "error: " + wb.error();
    std::string out;
    for (const Sheet& sheet : wb->sheets) {
        // "(missing)" marks a sheet whose worksheet part was absent, so that case differs from an
        // ordinary empty sheet.
        out += "sheet " + sheet.name + (sheet.part_missing ? " (missing)\n" : "\n");
        // Cells, warnings and tables are written in the order the Workbook holds them. Any
        // difference in order between thread counts changes the text.
        for (const auto& [addr, c] : sheet.cells)
            out += a1_text(addr) + " " + display_text(c.value) + (c.formula ? " =" + std::string(*c.formula) : "") + "\n";
    }
    for (const std::string& warning : wb->parse_warnings) out += "warning: " + warning + "\n";
    for (const Table& table : wb->tables) out += "table " + table.name + " on " + std::to_string(table.sheet) + "\n";
    return out;
}

TEST(LoadWorkbook, ThreadCountNeverChangesTheLoad) {
    // Column A cycles through shared strings 0, 1 and 2, which the three-string table below
    // covers. Column B holds a formula.
    auto sheet_with = [](int row_count, const std::string& extra) {
        std::string xml = "<sheetData>";
        for (int r = 1; r <= row_count; ++r)
            xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
                   std::to_string(r % 3) + "</v></c><c r=\"B" + std::to_string(r) + "\"><f>A" + std::to_string(r) +
                   "&amp;\"!\"</f><v>x</v></c></row>";
        return xml + extra + "</sheetData>";
    };
    // A shared formula whose text is long: each member's translated copy is
    // new text, counted against the load's cap on texts.
    auto long_shared = [](int members) {
        std::string text = "A1";
        // The text is "A1" plus 100 copies of "+A1", which is 302 characters. Children past row 9
        // grow by one character per reference.
        for (int i = 0; i < 100; ++i) text += "+A1";
        std::string xml = "<sheetData><row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B" + std::to_string(members) +
                          "\" si=\"0\">" + text + "</f></c></row>";
        for (int r = 2; r <= members; ++r)
            xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><f t=\"shared\" si=\"0\"/></c></row>";
        return xml + "</sheetData>";
    };
    const std::string bad = "<sheetData><row></sheetData>";
    // Index 7 is beyond the three shared strings and '?' is not a number, so each sheet that gets
    // this row adds two warnings. These are S1, S5 and S9, where i % 4 == 1.
    const std::string warns = R"(<row r="900"><c r="A900" t="s"><v>7</v></c><c r="B900"><v>?</v></c></row>)";

    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 12; ++i) many.emplace_back("S" + std::to_string(i), sheet_with(20 + i, i % 4 == 1 ? warns : ""));
    auto with_strings = [](std::vector<ZipEntry> parts) {
        parts.emplace_back("xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><t>b</t></si><si><t>c</t></si></sst>", 0);
        return parts;
    };
    auto missing_part = with_strings(workbook_entries(many));
    // Index 5 is S3's worksheet part, since the sheet parts start at index 2.
    missing_part.erase(missing_part.begin() + 5);  // one sheet's part is gone: read as empty, with a warning

    std::vector<std::pair<std::string, std::string>> two_bad = many;
    two_bad[3].second = bad;
    // S9's cells sit directly under sheetData with no row. The expected result is still S3's XML
    // error, the earlier sheet, whichever thread finishes first.
    two_bad[9].second = "<sheetData><c/><c/><c/></sheetData>";
    std::vector<std::pair<std::string, std::string>> texts = {
        {"T0", long_shared(40)}, {"T1", long_shared(40)}, {"T2", long_shared(40)}, {"T3", bad}};

    LoadLimits text_cap;  // T0 and T1 fit, T2 crosses; T3's broken XML comes later
    // 40 members of about 302 characters is roughly 12080 per sheet. T0 and T1 (about 24160) fit
    // under the cap of 35240, and T2 (about 36240) crosses it before T3's broken XML is reached.
    text_cap.max_total_uncompressed = 3 * 40 * 302 - 1000;
    LoadLimits byte_cap;  // about halfway through the twelve sheets
    byte_cap.max_total_uncompressed = 12000;
    LoadLimits cell_cap;
    // Sheet i holds 2 × (20 + i) cells, plus 2 more on S1, S5 and S9. The running total goes 40,
    // 84, 128, 174, then S4's 48 cells pass 200.
    cell_cap.max_cells_per_workbook = 200;
    // Sheets that declare less than they hold outgrow their share of memory
    // and are read alone, in order; so is every sheet when the share is tiny.
    std::vector<std::pair<std::string, std::string>> some_big = many;
    some_big[2].second = sheet_with(2000, "");  // past the smallest share of 64 KiB
    some_big[7].second = sheet_with(2000, warns);
    auto lying = with_strings(workbook_entries(some_big));
    for (ZipEntry& part : lying)
        if (part.name.starts_with("xl/worksheets/")) part.declared_size = 10;
    LoadLimits tiny_share;  // the share of memory is below one sheet's grant
    tiny_share.max_entry_bytes = 50000;

    struct Case {
        const char* what;
        std::vector<ZipEntry> parts;
        LoadLimits limits;
        const char* expected_start;
    };
    const Case cases[] = {
        {"many sheets", with_strings(workbook_entries(many)), {}, "sheet S0"},
        {"a missing part", missing_part, {}, "sheet S0"},
        {"the first broken sheet fails", with_strings(workbook_entries(two_bad)), {}, "error: XML parse error"},
        {"text cap crossed before broken XML", workbook_entries(texts), text_cap, "error: cell texts from shared"},
        {"byte cap", with_strings(workbook_entries(many)), byte_cap, "error: workbook uncompressed size over"},
        {"cell cap", with_strings(workbook_entries(many)), cell_cap, "error: workbook has more than 200 cells"},
        {"sizes declared too small", lying, {}, "sheet S0"},
        {"memory shared by the threads below one sheet", with_strings(workbook_entries(many)), tiny_share,
         "sheet S0"},
    };
    for (const Case& c : cases) {
        TempFile file(make_zip(c.parts));
        LoadLimits limits = c.limits;
        // One thread gives the reference text. The loads on 2, 3 and 8 threads must match it
        // exactly, including which error wins and the order of warnings.
        limits.threads = 1;
        const std::string sequential = load_picture(file.path(), limits);
        EXPECT_TRUE(sequential.starts_with(c.expected_start)) << c.what << ": " << sequential.substr(0, 200);
        for (unsigned threads : {2u, 3u, 8u}) {
            limits.threads = threads;
            EXPECT_EQ(load_picture(file.path(), limits), sequential) << c.what << " on " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace cellvet
