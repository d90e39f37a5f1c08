// The XML layer and the part readers against expat alone over the same bytes.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>
#include <vector>

#include "support/xlsx_package.h"
#include "support/zip_writer.h"
#include "workbook/load.h"
#include "workbook/package.h"
#include "workbook/shared_strings.h"
#include "workbook/worksheet.h"
#include "xml/xml_reader.h"

namespace cellvet {
namespace {

// About 50 MB of shared strings: a million entries, some of them rich text.
const std::string& shared_strings_xml() {
    // Built once on first use. Every tenth entry is rich text with a bold run and a run whose
    // leading space needs xml:space="preserve"; the rest are plain and contain an escaped
    // ampersand.
    static const std::string xml = [] {
        std::string s = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1000000" uniqueCount="1000000">)";
        for (int i = 0; i < 1000000; ++i) {
            if (i % 10 == 0)
                s += "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>bold " + std::to_string(i) +
                     "</t></r><r><t xml:space=\"preserve\"> plain</t></r></si>";
            else
                s += "<si><t>a shared text with number " + std::to_string(i) + " &amp; more</t></si>";
        }
        return s + "</sst>";
    }();
    return xml;
}

// 200,000 rows of five cells: numbers and short shared strings, or formulas.
std::string sheet_xml(bool formulas) {
    // Not cached here; value_sheet and formula_sheet keep one copy of each variant.
    std::string s = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:E200000"/><sheetData>)";
    for (int row = 1; row <= 200000; ++row) {
        std::string r = std::to_string(row);
        s += "<row r=\"" + r + "\" spans=\"1:5\">";
        for (char col = 'A'; col <= 'E'; ++col) {
            std::string ref = std::string(1, col) + r;
            // In the formula variant, each cell points at the next column of its row plus a range
            // that grows down column A. For example, A7 is B7*2+SUM($A$1:A7) and E7 points at F7.
            // The cached value is row × 3.
            if (formulas)
                s += "<c r=\"" + ref + "\"><f>" + std::string(1, char(col + 1)) + r + "*2+SUM($A$1:A" + r +
                     ")</f><v>" + std::to_string(row * 3) + "</v></c>";
            else if (col == 'B' || col == 'D')
                s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(row % 1000) + "</v></c>";
            else
                s += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(row * 1.25) + "</v></c>";
        }
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

// Hostile shapes: one shared group with a million children, and a million
// cells in descending order.
std::string shared_children_sheet() {
    // A1 is the master, with a ref covering A1:E200000. The other 999,999 cells join group 0 with
    // an empty f element and no formula text of their own.
    std::string s = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\" ref=\"A1:E200000\">F1*2+$G$1</f></c>";
    for (int row = 1; row <= 200000; ++row) {
        // Row 1 is opened in the initial string together with A1, so only later rows open here,
        // and row 1 continues from B.
        if (row > 1) s += "<row r=\"" + std::to_string(row) + "\">";
        for (char col = row == 1 ? 'B' : 'A'; col <= 'E'; ++col)
            s += "<c r=\"" + std::string(1, col) + std::to_string(row) + "\"><f t=\"shared\" si=\"0\"/></c>";
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

std::string descending_sheet() {
    std::string s = "<worksheet><sheetData>";
    // Rows and columns are both written in reverse, so each cell comes before every cell that
    // precedes it in sheet order.
    for (int row = 200000; row >= 1; --row) {
        s += "<row r=\"" + std::to_string(row) + "\">";
        for (char col = 'E'; col >= 'A'; --col)
            s += "<c r=\"" + std::string(1, col) + std::to_string(row) + "\"><v>1</v></c>";
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

const std::string& value_sheet() {
    // Static, so the 200,000-row text is built once and reused by the expat, event-layer,
    // worksheet and whole-load benchmarks.
    static const std::string xml = sheet_xml(false);
    return xml;
}
const std::string& formula_sheet() {
    static const std::string xml = sheet_xml(true);
    return xml;
}

// Empty handlers keep the callback cost near zero, so the time is mostly expat's own tokenising.
void XMLCALL no_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL no_end(void*, const XML_Char*) {}
void XMLCALL no_text(void*, const XML_Char*, int) {}

// The floor: expat with empty callbacks, fed the whole part at once as the
// event layer does.
bool run_expat_alone(std::string_view xml) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, no_start, no_end);
    XML_SetCharacterDataHandler(p, no_text);
    // The whole part goes into one XML_Parse call with the final flag set, matching how the event
    // layer feeds it.
    bool ok = XML_Parse(p, xml.data(), int(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

void expat_alone(benchmark::State& state, const std::string& xml) {
    for (auto _ : state)
        if (!run_expat_alone(xml)) state.SkipWithError("expat failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_ExpatAlone_SharedStrings(benchmark::State& state) { expat_alone(state, shared_strings_xml()); }
void BM_ExpatAlone_ValueSheet(benchmark::State& state) { expat_alone(state, value_sheet()); }
void BM_ExpatAlone_FormulaSheet(benchmark::State& state) { expat_alone(state, formula_sheet()); }

// Counts the events of `xml` read by `read` (read_xml, or scan_xml with its
// expat fallback).
template <class Read>
void count_events(benchmark::State& state, const std::string& xml, Read read) {
    for (auto _ : state) {
        size_t events = 0;
        // The callback only counts and returns success; passing the count to DoNotOptimize keeps
        // the work from being optimised away.
        auto r = read(xml, [&](const XmlEvent&, const XmlReader&) -> Result<void> {
            ++events;
            return {};
        });
        benchmark::DoNotOptimize(events);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

// These lambdas give read_xml and scan_xml the same call shape, so count_events can take either
// one.
const auto kExpatLayer = [](std::string_view xml, auto&& f) { return read_xml(xml, f); };
const auto kScannedLayer = [](std::string_view xml, auto&& f) { return scan_xml(xml, f); };

void BM_EventLayer_SharedStrings(benchmark::State& state) { count_events(state, shared_strings_xml(), kExpatLayer); }
void BM_ScannedLayer_SharedStrings(benchmark::State& state) {
    count_events(state, shared_strings_xml(), kScannedLayer);
}
void BM_EventLayer_FormulaSheet(benchmark::State& state) { count_events(state, formula_sheet(), kExpatLayer); }
void BM_ScannedLayer_FormulaSheet(benchmark::State& state) { count_events(state, formula_sheet(), kScannedLayer); }

void BM_ParseSharedStrings(benchmark::State& state) {
    const std::string& xml = shared_strings_xml();
    for (auto _ : state) {
        auto table = parse_shared_strings(xml);
        if (!table) state.SkipWithError(table.error().c_str());
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void read_sheet(benchmark::State& state, const std::string& xml) {
    SharedStrings strings;
    // These 1000 entries cover every index the value sheet uses.
    for (int i = 0; i < 1000; ++i) strings.push_back("text " + std::to_string(i));
    for (auto _ : state) {
        // Fresh warnings and budget each iteration, so nothing builds up from earlier reads.
        std::vector<std::string> warnings;
        TextBudget budget;
        auto sheet = read_worksheet(xml, "Sheet1", false, strings, warnings, budget);
        if (!sheet) state.SkipWithError(sheet.error().c_str());
        benchmark::DoNotOptimize(sheet);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_ReadWorksheet_Values(benchmark::State& state) { read_sheet(state, value_sheet()); }
void BM_ReadWorksheet_Formulas(benchmark::State& state) { read_sheet(state, formula_sheet()); }
void BM_ReadWorksheet_SharedChildren(benchmark::State& state) {
    static const std::string xml = shared_children_sheet();
    read_sheet(state, xml);
}
void BM_ReadWorksheet_Descending(benchmark::State& state) {
    static const std::string xml = descending_sheet();
    read_sheet(state, xml);
}

// Whole loads of generated one-sheet workbooks, against the floor of
// inflating the sheet part and running expat over it.
const test::TempFile& workbook_file(bool formulas) {
    // Cuts the sheet text from its dimension element up to the closing worksheet tag and hands
    // that body to workbook_entries. It then adds a 1000-entry sharedStrings part that matches the
    // indices in the value sheet.
    auto make = [](bool f) {
        std::string sheet = f ? formula_sheet() : value_sheet();
        size_t body = sheet.find("<dimension");
        auto entries = test::workbook_entries({{"Sheet1", sheet.substr(body, sheet.rfind("</worksheet>") - body)}});
        std::string sst = "<sst>";
        for (int i = 0; i < 1000; ++i) sst += "<si><t>text " + std::to_string(i) + "</t></si>";
        entries.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
        // Held by a pointer that is never deleted, so the file stays on disk for the rest of the
        // run.
        return new test::TempFile(test::make_zip(entries));
    };
    static const test::TempFile* values = make(false);
    static const test::TempFile* formulas_file = make(true);
    return formulas ? *formulas_file : *values;
}

void floor_inflate_and_expat(benchmark::State& state, bool formulas) {
    const std::string& path = workbook_file(formulas).path();
    // The floor opens the package and inflates the sheet part every iteration, just as a full load
    // must, so the two compare like for like.
    for (auto _ : state) {
        auto package = open_package(path);
        if (!package) state.SkipWithError(package.error().c_str());
        auto bytes = read_entry(*package, "xl/worksheets/sheet1.xml");
        if (!bytes) state.SkipWithError(bytes.error().c_str());
        if (!run_expat_alone(*bytes)) state.SkipWithError("expat failed");
    }
}

void load(benchmark::State& state, bool formulas) {
    const std::string& path = workbook_file(formulas).path();
    for (auto _ : state) {
        // A full load_workbook, including the shared-strings part added to the package.
        auto wb = load_workbook(path);
        if (!wb) state.SkipWithError(wb.error().c_str());
        benchmark::DoNotOptimize(wb);
    }
}

void BM_Floor_Values(benchmark::State& state) { floor_inflate_and_expat(state, false); }
void BM_LoadWorkbook_Values(benchmark::State& state) { load(state, false); }
void BM_Floor_Formulas(benchmark::State& state) { floor_inflate_and_expat(state, true); }
void BM_LoadWorkbook_Formulas(benchmark::State& state) { load(state, true); }

// Registration order is run order: each floor sits beside its load, and expat sits beside the
// layers built on it.
BENCHMARK(BM_Floor_Values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorkbook_Values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Formulas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorkbook_Formulas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAlone_SharedStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventLayer_SharedStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedLayer_SharedStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSharedStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAlone_ValueSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorksheet_Values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAlone_FormulaSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventLayer_FormulaSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedLayer_FormulaSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorksheet_Formulas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorksheet_SharedChildren)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorksheet_Descending)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cellvet

// Defines main for this benchmark binary.
BENCHMARK_MAIN();
