#include "util/report_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <cstdio>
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
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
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

// A new file in `dir`, named after `target` so that a user who finds one left
// behind knows where it came from.
struct TempFile {
    Fd fd;
    std::string name;
};

Result<TempFile> create_temp_beside(int dir, const std::string& target, mode_t mode) {
    std::random_device entropy;
    // A name must stay within NAME_MAX (255) with its prefix and suffix.
    const std::string stem = "." + target.substr(0, 200) + ".cellvet-";
    int err = EEXIST;
    for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(entropy()));
        std::string name = stem + suffix;
        Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        err = errno;
        if (!fd.valid()) continue;
        // The report keeps the permissions of the file it replaces.
        (void)::fchmod(fd.get(), mode);
        return TempFile{std::move(fd), std::move(name)};
    }
    return Error{os_error(err)};
}

// Whether `name` in `dir` is still the file that was checked.
bool still_names(int dir, const std::string& name, const FileIdentity& checked) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)} == checked && S_ISREG(st.st_mode) &&
           st.st_nlink == 1;
}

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
    const bool existed = ::fstatat(dir.get(), file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) return Error{"not a regular file: " + shown};
    // Non-blocking, so that a named pipe without a reader fails instead of
    // hanging. The target is opened only to be checked: nothing is written
    // to it, the report replaces it whole once it is complete.
    Fd file(::openat(dir.get(), file_name.c_str(),
                     O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666));
    int open_err = errno;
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
    file.reset();

    // The report goes to a new file beside the target and is renamed over
    // it once whole, so a failed write (a full disk) leaves the old report.
    const auto forget_created = [&] {
        if (!existed) (void)::unlinkat(dir.get(), file_name.c_str(), 0);
    };
    Result<TempFile> temp = create_temp_beside(dir.get(), file_name, st.st_mode & 07777);
    if (!temp) {
        forget_created();
        return Error{"cannot create a temporary file beside " + shown + ": " + temp.error()};
    }
    PieceWriter writer(temp->fd.get());
    produce([&writer](std::string_view piece) { writer(piece); });
    int err = writer.error();
    if (err == 0 && ::fsync(temp->fd.get()) != 0) err = errno;
    if (err == 0 && !still_names(dir.get(), file_name, opened)) {
        (void)::unlinkat(dir.get(), temp->name.c_str(), 0);
        return Error{"refusing to write " + shown + ": the output path changed while the report was written"};
    }
    if (err == 0 && ::renameat(dir.get(), temp->name.c_str(), dir.get(), file_name.c_str()) != 0) err = errno;
    if (err != 0) {
        (void)::unlinkat(dir.get(), temp->name.c_str(), 0);
        forget_created();
        return Error{"cannot write " + shown + ": " + error_text(err)};
    }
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
