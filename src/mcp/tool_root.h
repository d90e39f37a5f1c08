// The directory that `cellvet mcp --root DIR` confines tool paths to. Paths
// keep their usual meaning (relative ones start from the current directory);
// the file they name, after every link is followed, must lie inside DIR.
#pragma once

#include <string>

#include "util/result.h"

namespace cellvet {

class ToolRoot {
public:
    // Resolves `dir` and keeps a descriptor of it for the server's life.
    static Result<ToolRoot> open(const std::string& dir);
    ToolRoot(ToolRoot&& other) noexcept;
    ToolRoot& operator=(ToolRoot&& other) noexcept;
    ToolRoot(const ToolRoot&) = delete;
    ToolRoot& operator=(const ToolRoot&) = delete;
    ~ToolRoot();

    // A read-only, non-blocking descriptor of `path`, or an error when the
    // path cannot be opened or resolves outside the root. The kernel confines
    // the lookup where it can (openat2 with RESOLVE_BENEATH); otherwise the
    // resolved path is checked before opening and the opened descriptor's own
    // path after, so swapping a link in between cannot lead outside.
    Result<int> open_file(const std::string& path) const;

    const std::string& path() const { return real_; }

private:
    ToolRoot(int fd, std::string real) : fd_(fd), real_(std::move(real)) {}
    bool contains(const std::string& real_path) const;
    Result<int> open_checked(const std::string& path) const;

    int fd_ = -1;
    std::string real_;  // the root with every link resolved
};

}  // namespace cellvet
