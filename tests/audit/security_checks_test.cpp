// The security pack: functions that fetch or call out, DDE formulas and
// names, links out of the workbook and INDIRECT steered by an input cell,
// found whatever their case or prefix and through defined names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "support/finding_text.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct FormulaCase {
    const char* formula;
    std::vector<std::string> expected;  // security findings at Sheet1!B1
};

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
        b.sheet("Sheet1").text("A1", "Sheet2").number("A3", 4).formula("B1", c.formula);
        b.formula("C1", "WEBSERVICE(\"http://x\")");
        b.sheet("Inputs").text("A2", "7");
        b.sheet("x|y");
        std::vector<std::string> got;
        for (const std::string& f : finding_texts(run_audit(b.book(), "f.xlsx"), "security"))
            if (f.find("Sheet1!C1") == std::string::npos) got.push_back(f);
        EXPECT_THAT(got, ElementsAreArray(c.expected)) << c.formula;
    }
}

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

TEST(SecurityChecks, AnOrdinaryWorkbookHasNone) {
    WorkbookBuilder b;
    b.sheet("Sheet1").number("A1", 2).formula("B1", "SUM(A1,INDIRECT(\"A1\"))").formula("C1", "HYPERLINK(\"#B1\")");
    b.sheet("Back", true).formula("A1", "Sheet1!A1");
    b.name("Rate", "Sheet1!$A$1");
    EXPECT_THAT(finding_texts(run_audit(b.book(), "f.xlsx"), "security"), IsEmpty());
}

}  // namespace
}  // namespace cellvet
