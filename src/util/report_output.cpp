#include "util/report_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/text.h"

namespace cellvet {
namespace {

// The operating system's text for an error number: "No such file or directory (os error 2)".
std::string os_error(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Pseudo error number for a write that accepted no bytes.
constexpr int kWriteZero = -1;

std::string error_text(int err) {
    return err == kWriteZero ? std::string("failed to write whole buffer") : os_error(err);
}

// Owns one descriptor and closes it on every path out of a scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Writes every byte of `text` to `fd`, retrying interrupted calls. Returns 0,
// or the error number of the first failure (kWriteZero for a zero-byte write).
int write_all(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return kWriteZero;
        done += size_t(n);
    }
    return 0;
}

bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// Path lookups that cannot carry a NUL byte simply fail.
bool lstat_path(const std::string& path, struct stat& st) {
    return !has_nul(path) && ::lstat(path.c_str(), &st) == 0;
}

bool stat_path(const std::string& path, struct stat& st) {
    return !has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> canonical(const std::string& path) {
    if (has_nul(path)) return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

enum class Part { Root, Current, Parent, Normal };

struct Component {
    Part part;
    std::string_view name;
};

// Splits at '/': a leading '/' is the root, empty parts vanish, and "." only
// counts when it comes first.
std::vector<Component> split_path(std::string_view path) {
    std::vector<Component> out;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        out.push_back({Part::Root, "/"});
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(pos, end - pos);
        if (name == "..")
            out.push_back({Part::Parent, name});
        else if (name == ".") {
            if (out.empty()) out.push_back({Part::Current, name});
        } else if (!name.empty())
            out.push_back({Part::Normal, name});
        pos = end + 1;
    }
    return out;
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool same_file(const std::string& output, const std::string& input) {
    auto out_path = canonical(output);
    auto in_path = canonical(input);
    if (out_path && in_path && *out_path == *in_path) return true;
    struct stat out_st {}, in_st {};
    return stat_path(output, out_st) && stat_path(input, in_st) && out_st.st_dev == in_st.st_dev &&
           out_st.st_ino == in_st.st_ino;
}

// "out/" and "out/." can only name a directory; the kernel would refuse to
// open them as files, so they must not quietly become "out".
bool names_directory(std::string_view path) { return path.ends_with('/') || path.ends_with("/."); }

// Writes the pieces `produce` hands out; the first failure is kept and
// the pieces after it are dropped.
class PieceWriter {
public:
    explicit PieceWriter(int fd) : fd_(fd) {}
    void operator()(std::string_view piece) {
        if (err_ == 0) err_ = write_all(fd_, piece);
    }
    int error() const { return err_; }

private:
    int fd_;
    int err_ = 0;
};

Result<void> write_file(const ReportText& produce, const std::string& output,
                        const std::vector<std::string>& inputs,
                        const std::vector<FileIdentity>& opened_inputs) {
    const std::string shown = utf8_lossy(output);

    struct stat st {};
    if (lstat_path(output, st) && S_ISLNK(st.st_mode))
        return Error{"refusing to write " + shown + ": output path is a symlink"};

    for (const std::string& input : inputs)
        if (same_file(output, input))
            return Error{"refusing to write " + shown + ": output path is the input file"};

    std::vector<Component> parts = split_path(output);
    if (parts.empty() || parts.back().part != Part::Normal)
        return Error{"output path has no file name: " + shown};

    const bool absolute = parts.front().part == Part::Root;
    std::string walked = absolute ? "/" : ".";
    Fd dir(::open(walked.c_str(), kDirFlags));
    if (!dir.valid()) return Error{"cannot open parent directory of " + shown + ": " + os_error(errno)};

    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const Component& c = parts[i];
        if (c.part == Part::Root || c.part == Part::Current) continue;
        if (has_nul(c.name)) return Error{"path contains NUL: " + shown};
        std::string name(c.name);
        int fd = ::openat(dir.get(), name.c_str(), kDirFlags);
        int err = errno;
        dir.reset(fd);
        if (walked.back() != '/') walked += '/';
        walked += name;
        if (!dir.valid()) {
            struct stat link_st {};
            if (err == ELOOP || (lstat_path(walked, link_st) && S_ISLNK(link_st.st_mode)))
                return Error{"parent directory is a symlink \u2014 refusing to follow it: " + shown};
            return Error{"cannot open parent directory of " + shown + ": " + os_error(err)};
        }
    }

    if (has_nul(parts.back().name)) return Error{"path contains NUL: " + shown};
    std::string file_name(parts.back().name);
    if (names_directory(output)) {
        // What open(2) says for such a path: a non-directory is "not a
        // directory", anything else (missing, or a directory) "is a directory".
        bool exists = ::fstatat(dir.get(), file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(st.st_mode))
            return Error{"output path is a symlink \u2014 refusing to follow it: " + shown};
        return Error{"cannot open " + shown + ": " + os_error(exists && !S_ISDIR(st.st_mode) ? ENOTDIR : EISDIR)};
    }
    // Opening a device node can act by itself (a watchdog starts, a tape
    // rewinds) before the regular-file check below could refuse it, so an
    // existing device is refused without being opened.
    if (::fstatat(dir.get(), file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        return Error{"not a regular file: " + shown};
    // Non-blocking, so that a named pipe without a reader fails instead of
    // hanging; no O_TRUNC, because nothing may change before the checks below.
    Fd file(::openat(dir.get(), file_name.c_str(),
                     O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666));
    int open_err = errno;
    dir.reset();
    if (!file.valid()) {
        if (open_err == ELOOP) return Error{"output path is a symlink \u2014 refusing to follow it: " + shown};
        return Error{"cannot open " + shown + ": " + os_error(open_err)};
    }

    if (::fstat(file.get(), &st) != 0) return Error{"cannot stat " + shown + ": " + os_error(errno)};
    const FileIdentity opened{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    for (const FileIdentity& input : opened_inputs)
        if (input == opened) return Error{"refusing to write " + shown + ": output path is the input file"};
    if (!S_ISREG(st.st_mode)) return Error{"not a regular file: " + shown};
    if (st.st_nlink > 1)
        return Error{"output path has " + std::to_string(st.st_nlink) +
                     " hard links \u2014 refusing to truncate it: " + shown};

    while (::ftruncate(file.get(), 0) != 0) {
        if (errno != EINTR) return Error{"cannot truncate " + shown + ": " + os_error(errno)};
    }

    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    PieceWriter writer(file.get());
    produce([&writer](std::string_view piece) { writer(piece); });
    if (int err = writer.error()) return Error{"cannot write " + shown + ": " + error_text(err)};
    return {};
}

}  // namespace

Result<void> write_stdout(std::string_view text) {
    return stream_stdout([text](const auto& emit) { emit(text); });
}

Result<void> stream_stdout(const ReportText& produce) {
    PieceWriter writer(STDOUT_FILENO);
    produce([&writer](std::string_view piece) { writer(piece); });
    // A reader that went away is not our failure; SIGPIPE is ignored, so it
    // shows up here as EPIPE.
    const int err = writer.error();
    if (err != 0 && err != EPIPE) return Error{"cannot write to stdout: " + error_text(err)};
    return {};
}

Result<void> stream_report(const ReportText& produce, const std::optional<std::string>& output,
                           const std::vector<std::string>& inputs, const std::vector<FileIdentity>& opened_inputs) {
    if (!output) return stream_stdout(produce);
    return write_file(produce, *output, inputs, opened_inputs);
}

Result<void> write_report(std::string_view text, const std::optional<std::string>& output,
                          const std::vector<std::string>& inputs,
                          const std::vector<FileIdentity>& opened_inputs) {
    return stream_report([text](const auto& emit) { emit(text); }, output, inputs, opened_inputs);
}

Result<void> write_json_report(const std::function<void(JsonWriter&)>& write, const std::optional<std::string>& output,
                               const std::vector<std::string>& inputs,
                               const std::vector<FileIdentity>& opened_inputs) {
    return stream_report([&write](const auto& emit) { json_pieces(JsonStyle::Pretty, emit, write); }, output, inputs,
                         opened_inputs);
}

}  // namespace cellvet
