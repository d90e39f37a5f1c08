// The security pack: functions that fetch or call out, DDE formulas and
// names, links out of the workbook and INDIRECT steered by an input cell,
// found whatever their case or prefix and through defined names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"
#include "support/xlsx_package.h"
#include "support/zip_writer.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One formula to place at Sheet1!B1, with the security findings it must raise in the order the
// audit reports them; an empty list means it must raise none.
struct FormulaCase {
    const char* formula;
    std::vector<std::string> expected;  // security findings at Sheet1!B1
};

// Each case gets a fresh workbook, so findings from one formula cannot carry over into the next.
// The surrounding cells give the formulas something to refer to: A1 holds text, A3 a number, C1 a
// web fetch and Inputs!A2 typed text.
TEST(SecurityChecks, FormulasThatFetchCallOutOrLetAnInputSteerAReference) {
    const FormulaCase cases[] = {
        {"WEBSERVICE(\"https://x.example/q\")",
         {"warning security Sheet1!B1: calls WEBSERVICE, which fetches 'https://x.example/q' when recalculated"}},
        // Lower case as a library writes it, with the prefix newer functions are saved with.
        {"_xlfn.webservice(A1)",
         {"warning security Sheet1!B1: calls WEBSERVICE, which fetches a web address when recalculated"}},
        {"FILTERXML(_XLFN.WEBSERVICE(A1),\"//a\")",
         {"warning security Sheet1!B1: calls WEBSERVICE, which fetches a web address when recalculated"}},
        // The web content arrives through another cell.
        {"filterxml(C1,\"//a\")",
         {"warning security Sheet1!B1: calls FILTERXML on content fetched from the web by WEBSERVICE"}},
        {"FILTERXML(A1,\"//a\")", {}},
        {"RTD(\"tos.rtd\",,\"LAST\",\"AAPL\")",
         {"warning security Sheet1!B1: calls RTD, which takes live values from the real-time data server "
          "'tos.rtd'"}},
        {"call(\"kernel32\",\"WinExec\",\"JCJ\",\"calc\",0)",
         {"warning security Sheet1!B1: calls CALL, which runs code from outside the workbook"}},
        {"REGISTER.ID(\"user32\",\"MessageBoxA\")+Register(\"a\",\"b\")",
         {"warning security Sheet1!B1: calls REGISTER.ID, which runs code from outside the workbook",
          "warning security Sheet1!B1: calls REGISTER, which runs code from outside the workbook"}},
        {"HYPERLINK(\"https://example.com/report\",\"report\")",
         {"info security Sheet1!B1: HYPERLINK to 'https://example.com/report' leaves the workbook when clicked"}},
        {"hyperlink(\"ms-excel:ofe|u|http://x/y.xlsx\")",
         {"warning security Sheet1!B1: HYPERLINK with the 'ms-excel:' scheme ('ms-excel:ofe|u|http://x/y.xlsx') "
          "hands the click to another program"}},
        {"HYPERLINK(\"\\\\fileserver\\share\\a.xlsx\")",
         {"warning security Sheet1!B1: HYPERLINK to the network path '\\\\fileserver\\share\\a.xlsx': opening it "
          "connects to that server"}},
        // Places in the workbook, local files and computed targets are left alone.
        {"HYPERLINK(\"#Sheet1!A1\")+HYPERLINK(\"C:\\docs\\a.xlsx\")+HYPERLINK(\"file:///C:/a.xlsx\")", {}},
        {"HYPERLINK(A1)", {}},
        {"INDIRECT(A1&\"!B2\")",
         {"info security Sheet1!B1: INDIRECT builds its reference from the text typed in A1: whoever edits that "
          "cell can point it anywhere"}},
        {"SUM(INDIRECT(\"Inputs!A\"&Inputs!A2))",
         {"info security Sheet1!B1: INDIRECT builds its reference from the text typed in Inputs!A2: whoever "
          "edits that cell can point it anywhere"}},
        // A number or a formula result steers nothing a user typed as text.
        {"INDIRECT(\"A\"&A3)+INDIRECT(C1)", {}},
        {"SUM(A3,OFFSET(A3,1,1))", {}},
        // DDE: the formula text is what matters, parsed or not.
        {"cmd|' /C calc'!A0",
         {"warning security Sheet1!B1: formula is a DDE link to 'cmd|' /C calc'': updating it starts or talks to "
          "another program"}},
        {"\"a|b\"&'x|y'!A1", {}},
    };
    for (const FormulaCase& c : cases) {
        WorkbookBuilder b;
        // A1 holds text and A3 a number. That is why INDIRECT built from A1 is flagged, while
        // INDIRECT built from A3 is expected to raise nothing.
        b.sheet("Sheet1").text("A1", "Sheet2").number("A3", 4).formula("B1", c.formula);
        // C1 fetches from the web, so a FILTERXML that reads C1 is traced back to WEBSERVICE. C1's
        // own finding is dropped below so that only B1's findings are compared.
        b.formula("C1", "WEBSERVICE(\"http://x\")");
        // The digit is stored as text, not as a number, so INDIRECT built from Inputs!A2 counts as
        // steered by typed text.
        b.sheet("Inputs").text("A2", "7");
        // Sheet x|y exists, so the last case's 'x|y'!A1 names a real sheet. That case expects no
        // DDE finding, even though both pieces of text contain a pipe.
        b.sheet("x|y");
        std::vector<std::string> got;
        // Every case also carries C1's WEBSERVICE warning. Dropping each text that mentions
        // Sheet1!C1 leaves only what B1 raises, so a case expecting nothing compares against an
        // empty list.
        for (const std::string& f : finding_texts(run_audit(b.book(), "f.xlsx"), "security"))
            if (f.find("Sheet1!C1") == std::string::npos) got.push_back(f);
        // Streaming the formula into the failure message names the failing case among the many run
        // by this loop.
        EXPECT_THAT(got, ElementsAreArray(c.expected)) << c.formula;
    }
}

// Names are checked like formulas and reported with '-' as their place, in the order they were
// defined. A1 only uses Feed, and no finding at Sheet1!A1 is expected, so the fetch is reported
// once, on the name. The leading '=' on Auto_Open is accepted, and Plain, a bare cell reference,
// raises nothing.
TEST(SecurityChecks, DefinedNamesAreCheckedLikeFormulas) {
    WorkbookBuilder b;
    b.sheet("Sheet1").formula("A1", "Feed");
    b.name("Feed", "_xlfn.WEBSERVICE(\"http://x.example\")");
    b.name("Auto_Open", "=EXEC(\"calc.exe\")");
    b.name("Link", "cmd|'/c calc'!A0");
    b.name("Plain", "Sheet1!$A$1");
    std::vector<std::string> got = finding_texts(run_audit(b.book(), "f.xlsx"), "security");
    EXPECT_THAT(got, ElementsAre("warning security -: defined name 'Feed': calls WEBSERVICE, which fetches "
                                 "'http://x.example' when recalculated",
                                 "warning security -: defined name 'Auto_Open': calls EXEC, which runs code from "
                                 "outside the workbook",
                                 "warning security -: defined name 'Link' is a DDE link to 'cmd|'/c calc'': using it "
                                 "starts or talks to another program"));
}

// Near misses that must stay silent: INDIRECT with a literal address, HYPERLINK to a place inside
// the workbook, a hidden sheet whose formula points back, and a name for a single cell.
TEST(SecurityChecks, AnOrdinaryWorkbookHasNone) {
    WorkbookBuilder b;
    b.sheet("Sheet1").number("A1", 2).formula("B1", "SUM(A1,INDIRECT(\"A1\"))").formula("C1", "HYPERLINK(\"#B1\")");
    b.sheet("Back", true).formula("A1", "Sheet1!A1");
    b.name("Rate", "Sheet1!$A$1");
    EXPECT_THAT(finding_texts(run_audit(b.book(), "f.xlsx"), "security"), IsEmpty());
}

// The security findings of a package made of `parts`, loaded as a file.
std::vector<std::string> package_security(const std::vector<test::ZipEntry>& parts) {
    // The parts are zipped into a temporary file and loaded with load_workbook. The checks
    // therefore see what the loader builds from a real package, not a Workbook assembled in
    // memory.
    test::TempFile file(test::make_zip(parts));
    Result<Workbook> wb = load_workbook(file.path());
    // EXPECT_TRUE records the load error but lets the test continue. The empty result returned
    // next then makes the caller's expectation fail too, instead of dereferencing a failed Result.
    EXPECT_TRUE(wb) << wb.error();
    if (!wb) return {};
    return finding_texts(run_audit(*wb, "f"), "security");
}

TEST(SecurityChecks, PartsThatRunCodeOrReachOutsideTheFile) {
    // workbook_entries yields the package for one sheet named Data. parts[0] must be the workbook
    // part, because the names are spliced in just before its closing tag.
    auto parts = test::workbook_entries({{"Data", "<sheetData/>"}});
    // Names hidden by a user, and the ones the application hides for itself.
    const std::string names =
        R"(<definedNames><definedName name="Secret" hidden="1">Data!$A$1</definedName>)"
        R"(<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">Data!$A$1:$B$2</definedName>)"
        R"(<definedName name="Z_1_.wvu.FilterData" hidden="true">Data!$A$1</definedName>)"
        R"(<definedName name="Shown">Data!$B$1</definedName></definedNames>)";
    // Of these four names only Secret is expected in the hidden-name finding. The _xlnm. and
    // Z_…wvu. names are skipped even though they are hidden, and both forms of hidden ("1" and
    // "true") are exercised.
    parts[0].data.insert(parts[0].data.find("</workbook>"), names);
    // The VBA project part is recognised by its presence alone; its bytes are arbitrary.
    parts.emplace_back("xl/VBAProject.bin", "macro bytes");
    // Of the three connections, only Sales DB is expected to count as external. The data-model
    // connection and the type 102 worksheet connection are left out, which gives "1 external data
    // connection(s) 'Sales DB'".
    parts.emplace_back("xl/connections.xml",
                       R"(<connections xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                       R"(<connection id="1" name="Sales DB" type="5"><dbPr connection="Provider=SQLOLEDB"/></connection>)"
                       R"(<connection id="2" name="ThisWorkbookDataModel" type="5"><dbPr connection="Data Model Connection"/></connection>)"
                       R"(<connection id="3" name="WorksheetConnection_Data!$A$1:$B$2" type="102"/></connections>)");
    parts.emplace_back("xl/queryTables/queryTable1.xml", "<queryTable/>");
    // This OLE binary and the .docx on the next line are counted together as 2 embedded objects.
    parts.emplace_back("xl/embeddings/oleObject1.bin", "ole");
    parts.emplace_back("xl/embeddings/Microsoft_Word_Document.docx", "docx");
    // These three ActiveX parts (xml, bin and rels) are expected to add up to 1 control, not 3.
    parts.emplace_back("xl/activeX/activeX1.xml", "<ax/>");
    parts.emplace_back("xl/activeX/activeX1.bin", "ax");
    parts.emplace_back("xl/activeX/_rels/activeX1.xml.rels", "<Relationships/>");
    // The package findings come in a fixed order: macros, connections, query tables, embeddings,
    // ActiveX, then hidden names.
    EXPECT_THAT(package_security(parts),
                ElementsAre("warning security -: workbook contains a VBA project: its macros run once a user enables "
                            "them",
                            "warning security -: workbook has 1 external data connection(s) 'Sales DB': refreshing "
                            "reads data from outside the file",
                            "info security -: workbook has 1 query table(s) filled from a data connection",
                            "warning security -: workbook embeds 2 object(s): opening one starts the program that "
                            "made it",
                            "warning security -: workbook holds 1 ActiveX control(s): their code runs once a user "
                            "enables it",
                            "info security -: 1 defined name(s) hidden from the user: 'Secret'"));

    // A connections part that is no XML is still a connection.
    auto broken = test::workbook_entries({{"Data", "<sheetData/>"}});
    // The part is cut off mid-tag, so no name can be read. It still counts as one connection, and
    // the message then carries no quoted list of names.
    broken.emplace_back("xl/connections.xml", "<connections><connection");
    EXPECT_THAT(package_security(broken),
                ElementsAre("warning security -: workbook has 1 external data connection(s): refreshing reads data "
                            "from outside the file"));
}

}  // namespace
}  // namespace cellvet
