// A fresh temporary directory that a test works in: created under $TMPDIR (or
// /tmp), made the current directory, and removed with everything in it when the
// test ends, with the previous current directory restored.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cellvet::test {

class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cellvet-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(path_.c_str()) != 0) std::abort();
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        if (previous_ >= 0) {
            (void)::fchdir(previous_);
            ::close(previous_);
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    // Absolute path of the directory.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int previous_ = -1;
};

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace cellvet::test
