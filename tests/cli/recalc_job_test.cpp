// The recalc subcommand end to end: the JSON report is written while the
// cells are checked, and must be exactly the report the library builds.
#include <gtest/gtest.h>

#include "cli/recalc_summary.h"
#include "recalc/recalc_json.h"
#include "support/run_binary.h"
#include "support/scratch_dir.h"
#include "support/xlsx_fixture.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

TEST(RecalcJob, WrittenReportsMatchTheBuiltReport) {
    test::ScratchDir dir;
    // ok, mismatch, an error against a number, unsupported, circular.
    const std::string mixed = R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c>)"
                              R"(<c r="C1"><f>A1+1</f><v>4</v></c><c r="D1"><f>1/0</f><v>1</v></c>)"
                              R"(<c r="E1"><f>NOSUCHFN(A1)</f><v>0</v></c><c r="F1"><f>F1+1</f><v>0</v></c></row>)";
    const std::string clean = R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c></row>)";
    struct Case {
        const char* name;
        std::string rows;
        int status;
    };
    // Exit status is 1 when any formula is not ok: in mixed, A1 = 2, so C1 recalculates to 3
    // against a cached 4.
    const Case cases[] = {{"mixed.xlsx", mixed, 1}, {"clean.xlsx", clean, 0}, {"empty.xlsx", "", 0}};
    for (const Case& c : cases) {
        test::write_file(c.name, test::minimal_xlsx({{"S", c.rows}}));
        const std::string path = dir.path() + "/" + c.name;
        Result<Workbook> workbook = load_workbook(path);
        ASSERT_TRUE(workbook) << workbook.error();
        // Built directly from the loaded workbook; each command form below must reproduce it
        // exactly.
        const RecalcReport built = run_recalc(*workbook, path, 1e-9);

        RunResult json = run_cellvet({"recalc", path, "--json"});
        EXPECT_EQ(json.status, c.status) << c.name << json.err;
        // The pretty JSON on stdout is byte for byte the library's rendering.
        EXPECT_EQ(json.out, recalc_report_json(built, JsonStyle::Pretty)) << c.name;

        RunResult to_file = run_cellvet({"recalc", path, "--json", "--output", "out.json"});
        EXPECT_EQ(to_file.status, c.status) << c.name << to_file.err;
        // out.json is relative and resolves in the scratch directory; the file gets the same bytes
        // as stdout.
        EXPECT_EQ(test::read_file("out.json"), json.out) << c.name;

        RunResult text = run_cellvet({"recalc", path});
        EXPECT_EQ(text.status, c.status) << c.name << text.err;
        // Without --json, the text is recalc_summary of the same report.
        EXPECT_EQ(text.out, recalc_summary(built)) << c.name;
    }
}

}  // namespace
}  // namespace cellvet
