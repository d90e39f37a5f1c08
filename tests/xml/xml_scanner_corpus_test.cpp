// The scanner against expat on every XML part of the real workbooks kept
// beside the repository (../shared/corpus, or $CELLVET_CORPUS_DIR); skipped
// where they are absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/xml_event_log.h"
#include "workbook/package.h"
#include "zip/zip_archive.h"

namespace cellvet {
namespace {

std::filesystem::path corpus_dir() {
    if (const char* dir = std::getenv("CELLVET_CORPUS_DIR")) return dir;
    return std::filesystem::path(CELLVET_SOURCE_DIR) / ".." / "shared" / "corpus" / "files";
}

bool is_xml_part(std::string_view name) {
    return name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml");
}

TEST(XmlScannerCorpus, EveryPartGivesExpatsEvents) {
    std::filesystem::path dir = corpus_dir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    size_t parts = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(dir)) {
        if (!file.is_regular_file()) continue;
        Result<Package> package = open_package(file.path().string(), LoadLimits::large());
        if (!package) continue;  // not a readable package; nothing to compare
        for (size_t i = 0; i < package->archive().entry_count(); ++i) {
            const std::string name = package->archive().entry(i).value()->name;
            if (!is_xml_part(name)) continue;
            Result<std::string> xml = read_entry(*package, name);
            if (!xml) continue;
            EXPECT_EQ(test::scanner_disagreement_by_digest(*xml), "") << file.path() << " " << name;
            ++parts;
        }
    }
    EXPECT_GT(parts, 0u);
}

}  // namespace
}  // namespace cellvet
