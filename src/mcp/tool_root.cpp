/*
 * Opens the workbooks the tools read, but only when they resolve inside one root directory. open
 * resolves the root with realpath and keeps an O_PATH descriptor on it along with that real path.
 * open_file tries the kernel's confined openat2 lookup beneath that descriptor for paths spelled
 * under the root. Otherwise it falls back to open_checked, which resolves the path, checks it
 * against the root, opens it and checks the opened descriptor's kernel path again.
 */
#include "mcp/tool_root.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cellvet {
namespace {

// O_NONBLOCK keeps an open of a FIFO from waiting for a writer.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

std::string real_path_of(const std::string& path, int& err) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        err = errno;
        return {};
    }
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The path the kernel holds for an open descriptor: what was really opened.
std::string descriptor_path(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink(link.c_str(), buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}

std::string absolute(const std::string& path) {
    if (path.starts_with('/')) return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return path;
    std::string out = std::string(cwd) + "/" + path;
    std::free(cwd);
    return out;
}

long try_openat2(int dir_fd, const std::string& relative) {
    struct open_how how {};
    how.flags = kFileFlags;
    // RESOLVE_BENEATH fails any lookup that would step above the root, through ".." or an absolute
    // link; RESOLVE_NO_MAGICLINKS refuses /proc-style links.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return ::syscall(SYS_openat2, dir_fd, relative.c_str(), &how, sizeof how);
}

}  // namespace

Result<ToolRoot> ToolRoot::open(const std::string& dir) {
    if (dir.find('\0') != std::string::npos) return Error{"the root directory path contains a NUL byte"};
    int err = 0;
    std::string real = real_path_of(dir, err);
    if (real.empty()) return Error{fmt::format("cannot use root directory {}: {}", dir, std::strerror(err))};
    int fd = ::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error{fmt::format("cannot use root directory {}: {}", dir, std::strerror(errno))};
    return ToolRoot(fd, std::move(real));
}

// The moved-from root gets -1, so its destructor closes nothing.
ToolRoot::ToolRoot(ToolRoot&& other) noexcept : fd_(other.fd_), real_(std::move(other.real_)) { other.fd_ = -1; }

ToolRoot& ToolRoot::operator=(ToolRoot&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        real_ = std::move(other.real_);
        other.fd_ = -1;
    }
    return *this;
}

ToolRoot::~ToolRoot() {
    if (fd_ >= 0) ::close(fd_);
}

bool ToolRoot::contains(const std::string& real_path) const {
    if (real_ == "/") return real_path.starts_with('/');
    // The byte after the prefix must be a slash: with root /data, /data/a.xlsx is inside, while
    // /data2/a.xlsx and /data itself are not.
    return real_path.size() > real_.size() && real_path.starts_with(real_) && real_path[real_.size()] == '/';
}

Result<int> ToolRoot::open_file(const std::string& path) const {
    if (path.find('\0') != std::string::npos) return Error{"path contains a NUL byte"};
    std::string full = absolute(path);
    // The kernel's confined lookup, for paths spelled inside the root. Other
    // spellings (through a link to the root, with "..", or meeting an
    // absolute link) take the checked route below, which accepts them when
    // they do land inside.
    std::string prefix = real_ == "/" ? real_ : real_ + "/";
    if (full.size() > prefix.size() && full.starts_with(prefix)) {
        // With root /data and path /data/q/a.xlsx, openat2 gets q/a.xlsx relative to the root
        // descriptor.
        long fd = try_openat2(fd_, full.substr(prefix.size()));
        if (fd >= 0) return int(fd);
        int err = errno;
        // These errors mean the confined lookup could not be used or refused the path, so the
        // checked route decides; any other error, such as a missing file, ends the open here.
        if (err != ENOSYS && err != EXDEV && err != EPERM && err != EAGAIN && err != ELOOP)
            return Error{fmt::format("cannot open {}: {}", path, std::strerror(err))};
    }
    return open_checked(path);
}

Result<int> ToolRoot::open_checked(const std::string& path) const {
    int err = 0;
    std::string real = real_path_of(path, err);
    if (real.empty()) return Error{fmt::format("cannot open {}: {}", path, std::strerror(err))};
    std::string outside = fmt::format("{} is outside the root directory {}", path, real_);
    if (!contains(real)) return Error{outside};
    // realpath has already resolved every link, so O_NOFOLLOW makes the open fail if the last
    // component has become a link since.
    int fd = ::open(real.c_str(), kFileFlags | O_NOFOLLOW);
    if (fd < 0) return Error{fmt::format("cannot open {}: {}", path, std::strerror(errno))};
    // The path may have been swapped between the check and the open: what
    // counts is the file the descriptor really holds.
    if (!contains(descriptor_path(fd))) {
        ::close(fd);
        return Error{outside};
    }
    return fd;
}

}  // namespace cellvet
