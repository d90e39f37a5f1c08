// libFuzzer target for the report writer: any bytes as a relative output path
// inside a scratch tree that holds two input workbooks, a directory, a
// symbolic link and a hard link. Whatever the path, the inputs keep their
// bytes and the write never leaves the tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "util/file_identity.h"
#include "util/report_output.h"

namespace {

namespace fs = std::filesystem;

const std::string kBook = "PK book bytes";
const std::string kOther = "PK other bytes";
const std::set<std::string> kKept = {"book.xlsx", "other.xlsx", "sub", "link", "hard"};

std::string read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

cellvet::FileIdentity identity(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) std::abort();
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

char g_tree[] = "/tmp/cellvet-output-fuzz-XXXXXX";

void remove_tree() {
    std::error_code ignored;
    fs::remove_all(g_tree, ignored);
}

// The scratch tree, made once per process, entered as the current directory
// and removed at exit.
const std::vector<cellvet::FileIdentity>& scratch_tree() {
    static const std::vector<cellvet::FileIdentity> inputs = [] {
        if (!::mkdtemp(g_tree) || ::chdir(g_tree) != 0) std::abort();
        std::atexit(remove_tree);
        std::ofstream("book.xlsx", std::ios::binary) << kBook;
        std::ofstream("other.xlsx", std::ios::binary) << kOther;
        fs::create_directory("sub");
        fs::create_symlink("book.xlsx", "link");
        fs::create_hard_link("other.xlsx", "hard");
        return std::vector<cellvet::FileIdentity>{identity("book.xlsx"), identity("other.xlsx")};
    }();
    return inputs;
}

// Absolute paths and ".." could leave the tree, and the fuzzer runs as
// whoever starts it: those inputs are not tried.
bool stays_inside(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    return path.find("..") == std::string::npos;
}

void clean_tree() {
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (!kKept.count(name)) fs::remove_all(entry.path());
    }
    for (const auto& entry : fs::directory_iterator("sub")) fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& inputs = scratch_tree();
    std::string path(reinterpret_cast<const char*>(data), size);
    if (!stays_inside(path)) return 0;
    auto result = cellvet::write_report("REPORT\n", path, {"book.xlsx", "./sub/../other.xlsx"}, inputs);
    (void)result;
    if (read_all("book.xlsx") != kBook || read_all("other.xlsx") != kOther) std::abort();
    if (!fs::is_symlink("link") || fs::read_symlink("link") != "book.xlsx") std::abort();
    clean_tree();
    return 0;
}
