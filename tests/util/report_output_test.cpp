/*
 * Tests write_report, which takes a report text, an output path, the input workbook paths and
 * optionally input identities. Every refused case must return its exact error and leave the tree
 * under the current directory unchanged, which is checked with a snapshot taken before and after
 * the call. Other tests check the mode of a created file, exact bytes written through several
 * accepted spellings, and that concurrent renameat2 RENAME_EXCHANGE swaps never redirect a write
 * through a symlink or onto the input. write_stdout runs in a forked child, so its standard output
 * and SIGPIPE handling can be changed without touching the test process.
 */
#include "util/report_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace cellvet {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDir;
using test::write_file;

// Everything observable about the tree below the current directory: entry
// kinds, file contents, link targets, link counts and modes.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    // recursive_directory_iterator does not follow directory symlinks by default, so a link to
    // realdir is listed once as a link, and realdir's contents are not listed a second time.
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        std::string path = entry.path().string();
        // lstat describes a symlink itself rather than its target, so a dangling link still gets a
        // mode and link count.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // Mode and link count are part of each description, so a changed mode or a new hard link
        // counts as a change even when contents stay the same.
        std::string desc = std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink) + " ";
        if (S_ISLNK(st.st_mode))
            desc += "-> " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(st.st_mode))
            desc += read_file(path);
        out[path] = desc;
    }
    return out;
}

mode_t file_mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits, which is what the umask test compares against 0666 & ~mask.
    return st.st_mode & 07777;
}

// Each test starts with two workbook-like files, a plain target file, an empty directory sub, and
// a directory realdir that holds an old report, all under relative paths.
class ReportOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file("book.xlsx", "PK workbook bytes");
        write_file("other.xlsx", "PK second workbook");
        write_file("target.txt", "the link's target");
        fs::create_directory("sub");
        fs::create_directory("realdir");
        write_file("realdir/r.json", "old report");
    }
    void TearDown() override {
        if (reader_ >= 0) ::close(reader_);
    }

    // Its path() is the directory that the relative fixture paths land in, as the absolute-path
    // case in WritesTheExactTextThroughAcceptedSpellings relies on.
    ScratchDir dir_;
    int reader_ = -1;
};

// Replaces "{cwd}" by the absolute current directory.
std::string with_cwd(std::string text) {
    // Only the first "{cwd}" is replaced, and 5 is its length; text without the marker comes back
    // unchanged.
    auto at = text.find("{cwd}");
    if (at != std::string::npos) text.replace(at, 5, fs::current_path().string());
    return text;
}

// One refused output. setup builds extra tree state before the first snapshot and may open a FIFO
// reader through its int& argument. output and inputs go to write_report. message is the expected
// error, with any {cwd} not yet expanded.
struct Refusal {
    const char* label;
    std::function<void(int& reader)> setup;
    std::string output;
    std::vector<std::string> inputs;
    std::string message;
};

TEST_F(ReportOutputTest, RefusalsLeaveTheFileSystemUnchanged) {
    // Outputs that name no file expect this prefix followed by the output itself, so the empty
    // output expects the prefix alone.
    const std::string no_name = "output path has no file name: ";
    const std::vector<Refusal> cases = {
        {"symlink to a file", [](int&) { fs::create_symlink("target.txt", "link.json"); }, "link.json", {},
         "refusing to write link.json: output path is a symlink"},
        {"dangling symlink", [](int&) { fs::create_symlink("missing.txt", "link.json"); }, "link.json", {},
         "refusing to write link.json: output path is a symlink"},
        {"symlink to a directory, named with a slash",
         [](int&) { fs::create_directory_symlink("realdir", "dirlink"); }, "dirlink/", {},
         "output path is a symlink \u2014 refusing to follow it: dirlink/"},
        {"symlinked parent", [](int&) { fs::create_directory_symlink("realdir", "dirlink"); }, "dirlink/r.json",
         {}, "parent directory is a symlink \u2014 refusing to follow it: dirlink/r.json"},
        {"symlinked grandparent",
         [](int&) {
             // deep is a real directory inside realdir, so the path resolves once dirlink is
             // followed; the case checks that a symlink two levels above the file is caught even
             // after a ".." step.
             fs::create_directory("realdir/deep");
             fs::create_directory_symlink("realdir", "dirlink");
         },
         "sub/../dirlink/deep/r.json", {},
         "parent directory is a symlink \u2014 refusing to follow it: sub/../dirlink/deep/r.json"},
        {"the input itself", [](int&) {}, "book.xlsx", {"book.xlsx"},
         "refusing to write book.xlsx: output path is the input file"},
        {"the input by another spelling", [](int&) {}, "./sub/../book.xlsx", {"book.xlsx"},
         "refusing to write ./sub/../book.xlsx: output path is the input file"},
        {"the input by an absolute path", [](int&) {}, "{cwd}/book.xlsx", {"./book.xlsx"},
         "refusing to write {cwd}/book.xlsx: output path is the input file"},
        {"the input through a hard link", [](int&) { fs::create_hard_link("book.xlsx", "hard.xlsx"); },
         "hard.xlsx", {"book.xlsx"}, "refusing to write hard.xlsx: output path is the input file"},
        {"the second input of a diff", [](int&) {}, "other.xlsx", {"book.xlsx", "other.xlsx"},
         "refusing to write other.xlsx: output path is the input file"},
        // A trailing slash or "/." can only name a directory, never the workbook.
        {"the input with a trailing slash", [](int&) {}, "book.xlsx/", {"book.xlsx"},
         "cannot open book.xlsx/: Not a directory (os error 20)"},
        {"the input with a trailing /.", [](int&) {}, "book.xlsx/.", {"book.xlsx"},
         "cannot open book.xlsx/.: Not a directory (os error 20)"},
        {"the input with two slashes", [](int&) {}, "book.xlsx//", {"book.xlsx"},
         "cannot open book.xlsx//: Not a directory (os error 20)"},
        {"the input as ./x/./", [](int&) {}, "./book.xlsx/./", {"book.xlsx"},
         "cannot open ./book.xlsx/./: Not a directory (os error 20)"},
        {"the input absolute with a slash", [](int&) {}, "{cwd}/book.xlsx/", {"./book.xlsx"},
         "cannot open {cwd}/book.xlsx/: Not a directory (os error 20)"},
        {"another file with /.", [](int&) {}, "realdir/r.json/.", {},
         "cannot open realdir/r.json/.: Not a directory (os error 20)"},
        {"a missing file with a slash", [](int&) {}, "fresh.json/", {},
         "cannot open fresh.json/: Is a directory (os error 21)"},
        {"a hard-linked file", [](int&) { fs::create_hard_link("target.txt", "second.txt"); }, "second.txt",
         {"book.xlsx"}, "output path has 2 hard links \u2014 refusing to truncate it: second.txt"},
        {"a directory", [](int&) {}, "sub", {}, "cannot open sub: Is a directory (os error 21)"},
        {"a directory named with a slash", [](int&) {}, "sub/", {},
         "cannot open sub/: Is a directory (os error 21)"},
        {"a FIFO without reader", [](int&) { ::mkfifo("fifo", 0644); }, "fifo", {},
         "cannot open fifo: No such device or address (os error 6)"},
        {"a FIFO with a reader",
         [](int& reader) {
             ::mkfifo("fifo", 0644);
             // O_NONBLOCK lets this open return at once instead of waiting for a writer. While the
             // reader is open, a writer's open on the FIFO can succeed, so the refusal here has to
             // come from a file-type check, unlike the case without a reader, which expects "No
             // such device or address".
             reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
         },
         "fifo", {}, "not a regular file: fifo"},
        {"..", [](int&) {}, "..", {}, no_name + ".."},
        {".", [](int&) {}, ".", {}, no_name + "."},
        {"/", [](int&) {}, "/", {}, no_name + "/"},
        {"a/..", [](int&) {}, "sub/..", {}, no_name + "sub/.."},
        {"empty", [](int&) {}, "", {}, no_name},
        {"missing parent", [](int&) {}, "nodir/r.json", {},
         "cannot open parent directory of nodir/r.json: No such file or directory (os error 2)"},
        {"parent is a file", [](int&) {}, "book.xlsx/r.json", {},
         "cannot open parent directory of book.xlsx/r.json: Not a directory (os error 20)"},
        {"NUL in a directory", [](int&) {}, std::string("su\0b/r.json", 11), {},
         std::string("path contains NUL: su\0b/r.json", 30)},
        {"NUL in the file name", [](int&) {}, std::string("sub/r\0.json", 11), {},
         std::string("path contains NUL: sub/r\0.json", 30)},
        {"invalid UTF-8 in the path", [](int&) {}, "\xff/r.json", {},
         "cannot open parent directory of \uFFFD/r.json: No such file or directory (os error 2)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir inner;  // each case starts from the same tree
        // SetUp is called again by hand, which rewrites the base files under relative paths, so
        // each case gets them next to its own changes.
        SetUp();
        // A local reader, not reader_, is closed right after the second snapshot, so a failed
        // ASSERT below cannot keep the FIFO open into a later case.
        int reader = -1;
        c.setup(reader);
        // The snapshots bracket only the write_report call, so state built by setup is not counted
        // as a change.
        auto before = snapshot();
        auto result = write_report("NEW REPORT\n", with_cwd(c.output), c.inputs);
        auto after = snapshot();
        if (reader >= 0) ::close(reader);
        ASSERT_FALSE(result.ok());
        // The expected message has {cwd} expanded the same way as the output, so the absolute-path
        // cases compare exactly.
        EXPECT_EQ(result.error(), with_cwd(c.message));
        EXPECT_EQ(before, after);
    }
}

// A device node is refused before it is opened: this one has no driver, so an
// open would fail with "No such device or address" instead.
TEST_F(ReportOutputTest, DeviceNodesAreNeverOpened) {
    // Creating device nodes commonly needs privilege, so the test is skipped, not failed, where
    // mknod is refused.
    if (::mknod("chr", S_IFCHR | 0666, makedev(240, 0)) != 0 || ::mknod("blk", S_IFBLK | 0666, makedev(240, 0)) != 0)
        GTEST_SKIP() << "cannot create device nodes here";
    for (const char* output : {"chr", "blk"}) {
        auto result = write_report("text", std::string(output), {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), std::string("not a regular file: ") + output);
    }
    // /dev/null does have a driver, and it must still be refused as not a regular file.
    auto null_device = write_report("text", std::string("/dev/null"), {});
    EXPECT_EQ(null_device.error(), "not a regular file: /dev/null");
}

TEST_F(ReportOutputTest, MissingFileIsCreatedWithTheUmaskApplied) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        // umask is process-wide and returns the previous mask, which is restored right after the
        // write. For 022 the file is expected at 0644, for 077 at 0600, and for 0 at 0666.
        mode_t old = ::umask(mask);
        // Each mask gets its own name, for example new18.json for 022, because to_string prints
        // decimal; an existing file would keep its old mode.
        std::string name = "new" + std::to_string(mask) + ".json";
        auto result = write_report("{\n  \"a\": 1\n}\n", name, {"book.xlsx"});
        ::umask(old);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(read_file(name), "{\n  \"a\": 1\n}\n");
        EXPECT_EQ(file_mode(name), 0666 & ~mask);
    }
}

TEST_F(ReportOutputTest, WritesTheExactTextThroughAcceptedSpellings) {
    // The explicit length 18 keeps the embedded NUL and the 0xff byte, so a write that stops at
    // NUL or re-encodes invalid UTF-8 changes the result; 200000 more bytes make the text large.
    const std::string text = std::string("line one\n\0binary\xff\n", 18) + std::string(200000, 'x');
    // Each pair maps an accepted spelling of the output to the file that should receive the text.
    // Redundant slashes, "." and ".." through a real directory are all allowed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"realdir/r.json", "realdir/r.json"},
        {"sub/r.json", "sub/r.json"},
        {"sub//./r.json", "sub/r.json"},
        {"./sub/../realdir/r.json", "realdir/r.json"},
        {dir_.path() + "/realdir/r.json", "realdir/r.json"},
    };
    for (const auto& [output, written] : cases) {
        SCOPED_TRACE(output);
        // Both report files are reset before each case, so a case never passes on bytes left by an
        // earlier one.
        write_file("realdir/r.json", std::string(300000, 'o'));  // longer than the text: must be cut
        write_file("sub/r.json", "stale");
        // Both workbooks are given as inputs, and no spelling in the table names either of them.
        auto result = write_report(text, output, {"book.xlsx", "other.xlsx"});
        ASSERT_TRUE(result.ok()) << result.error();
        std::string got = read_file(written);
        EXPECT_EQ(got.size(), text.size());
        // Comparing with EXPECT_TRUE keeps gtest from printing two strings of about 200 KB on a
        // mismatch; the size check above already shows a length difference.
        EXPECT_TRUE(got == text);
    }
    // The input workbook must be untouched after all five writes.
    EXPECT_EQ(read_file("book.xlsx"), "PK workbook bytes");
}

TEST_F(ReportOutputTest, SwappingAParentForASymlinkNeverRedirectsAWrite) {
    fs::create_directory("victim");
    fs::create_directory("swap");
    fs::create_directory_symlink("victim", "alt");
    std::atomic<bool> stop{false};
    // The swapper keeps exchanging the real directory swap with alt, a symlink to victim, so at
    // any moment the name swap may be that symlink.
    std::thread swapper([&] {
        while (!stop.load()) ::renameat2(AT_FDCWD, "swap", AT_FDCWD, "alt", RENAME_EXCHANGE);
    });
    int written = 0, refused = 0;
    // Up to 3000 tries, stopping early once anything lands in victim. Writing into the real
    // directory and refusing are both accepted outcomes.
    for (int i = 0; i < 3000; ++i) {
        auto result = write_report("through the link?\n", std::string("swap/r.json"), {});
        result.ok() ? ++written : ++refused;
        if (fs::exists("victim/r.json")) break;
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(fs::exists("victim/r.json")) << written << " written, " << refused << " refused";
    EXPECT_GT(written + refused, 0);
}

// The workbook that was read is known by its identity, so swapping names
// between the checks and the open can never put it under the report.
TEST_F(ReportOutputTest, SwappingTheInputAndTheOutputNeverOverwritesTheInput) {
    write_file("report.json", "old report");
    struct stat st {};
    ASSERT_EQ(::stat("book.xlsx", &st), 0);
    // The identity is taken before the swapping starts, so it follows the workbook's inode under
    // whichever name it has.
    const FileIdentity book{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) ::renameat2(AT_FDCWD, "book.xlsx", AT_FDCWD, "report.json", RENAME_EXCHANGE);
    });
    int written = 0, refused = 0;
    for (int i = 0; i < 1000; ++i) {
        auto result = write_report("REPORT\n", std::string("report.json"), {"book.xlsx"}, {book});
        result.ok() ? ++written : ++refused;
    }
    stop = true;
    swapper.join();
    // After the swapper stops, the workbook may sit under either name; the inode check picks the
    // name that holds it now.
    std::string book_now = ::stat("book.xlsx", &st) == 0 && uint64_t(st.st_ino) == book.inode
                               ? read_file("book.xlsx")
                               : read_file("report.json");
    EXPECT_EQ(book_now, "PK workbook bytes") << written << " written, " << refused << " refused";
    // At least one attempt must have met the workbook under the name report.json and been refused.
    EXPECT_GT(refused, 0);
}

// Runs write_stdout in a child whose standard output is `fd`.
int write_stdout_in_child(int fd, const std::string& text) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // SIGPIPE is ignored so that writing to a pipe with no reader makes write fail with EPIPE
        // instead of killing the child. The return value is 0 for success, 1 for a reported error,
        // and -1 if the child did not exit normally.
        std::signal(SIGPIPE, SIG_IGN);
        ::dup2(fd, STDOUT_FILENO);
        auto result = write_stdout(text);
        if (!result.ok()) {
            // The error text goes to stderr, which OtherFailuresAreReported points at a pipe so it
            // can read the text back.
            std::fputs(result.error().c_str(), stderr);
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteStdoutTest, AClosedPipeCountsAsSuccess) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);
    // Bigger than a pipe buffer, so even a partial first write would fail.
    EXPECT_EQ(write_stdout_in_child(p[1], std::string(1 << 20, 'x')), 0);
    ::close(p[1]);
}

TEST(WriteStdoutTest, WritesTheWholeTextToAPipe) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The em dash checks that multi-byte text passes through unchanged. The text is far smaller
    // than a pipe buffer, so the child finishes before anything reads the pipe.
    const std::string text = "header \u2014 line\n" + std::string(100, 'y') + "\n";
    EXPECT_EQ(write_stdout_in_child(p[1], text), 0);
    ::close(p[1]);
    // The buffer is 10 bytes longer than the text, so extra output would show as a mismatch. One
    // read is enough because the child has exited and the write end is closed.
    std::string got(text.size() + 10, '\0');
    ssize_t n = ::read(p[0], got.data(), got.size());
    ::close(p[0]);
    got.resize(n < 0 ? 0 : size_t(n));
    EXPECT_EQ(got, text);
}

TEST(WriteStdoutTest, OtherFailuresAreReported) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // stderr is redirected before the fork so that the child inherits the pipe, and restored right
    // after so the test's own output is unaffected.
    int saved_stderr = ::dup(STDERR_FILENO);
    ::dup2(p[1], STDERR_FILENO);
    // A read-only descriptor makes the child's write fail with EBADF, a failure other than a
    // closed pipe, which must give exit status 1 and the message below.
    int read_only = ::open("/dev/null", O_RDONLY);
    int status = write_stdout_in_child(read_only, "text");
    ::dup2(saved_stderr, STDERR_FILENO);
    ::close(saved_stderr);
    ::close(read_only);
    ::close(p[1]);
    char buf[200] = {};
    ssize_t n = ::read(p[0], buf, sizeof buf - 1);
    ::close(p[0]);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(buf, n < 0 ? 0 : size_t(n)), "cannot write to stdout: Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace cellvet
