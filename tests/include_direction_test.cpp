// The rooms under src/ depend on each other in one direction only. This test
// reads every source file and fails on an include that goes against it, so the
// layout the README describes cannot drift unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace cellvet {
namespace {

namespace fs = std::filesystem;

// Each room and the rooms it may include (besides itself). Keep in step with
// the README's "Layout" paragraph.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"util", {}},
    {"zip", {"util"}},
    {"xml", {"util"}},
    {"model", {"util"}},
    {"formula", {"model", "util"}},
    {"workbook", {"formula", "model", "xml", "zip", "util"}},
    {"bind", {"formula", "model", "util"}},
    {"recalc", {"bind", "formula", "model", "util"}},
    {"audit", {"recalc", "bind", "formula", "model", "util"}},
    {"diff", {"bind", "formula", "model", "util"}},
    {"report", {"audit", "diff", "recalc", "bind", "formula", "model", "util"}},
    {"mcp", {"report", "audit", "diff", "recalc", "bind", "workbook", "formula", "model", "util"}},
    {"cli", {"mcp", "report", "audit", "diff", "recalc", "bind", "workbook", "formula", "model", "util"}},
};

// The room named by a line `#include "room/file.h"`; empty for any other line.
std::string included_room(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return "";
    size_t slash = line.find('/', at + 1);
    size_t quote = line.find('"', at + 1);
    if (slash == std::string::npos || slash > quote) return "";
    return line.substr(at + 1, slash - at - 1);
}

TEST(IncludeDirection, EveryRoomIncludesOnlyTheRoomsBelowIt) {
    const fs::path src = fs::path(CELLVET_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string room = fs::relative(entry.path(), src).begin()->string();
        SCOPED_TRACE(fs::relative(entry.path(), src).string());
        auto allowed = kMayInclude.find(room);
        ASSERT_NE(allowed, kMayInclude.end()) << "a new room must be added to the table and the README";
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string target = included_room(line);
            if (target.empty()) continue;
            EXPECT_TRUE(target == room || allowed->second.count(target))
                << "line " << number << ": " << room << " may not include " << target << "/";
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace cellvet
