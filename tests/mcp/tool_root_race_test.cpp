#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "mcp/tool_root.h"
#include "support/scratch_dir.h"

namespace cellvet {
namespace {

ino_t inode_of_fd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t inode_of(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

// A directory inside the root is swapped, as fast as another thread can,
// with a link to a directory outside while paths through it are opened. The
// checked route resolves the path and then opens it, so a swap between the
// two would open the outside file; whatever route an open takes (the
// kernel's confined lookup for paths spelled inside the root, the checked
// route for paths reaching it through a link), no descriptor may ever hold
// the outside file.
TEST(McpToolRoot, ADirectorySwappedDuringOpensNeverLetsTheOutsideFileThrough) {
    test::ScratchDir scratch;
    for (const char* dir : {"root", "root/d", "outside"}) ASSERT_EQ(::mkdir(dir, 0700), 0);
    for (const char* file : {"root/d/book.xlsx", "outside/book.xlsx"}) {
        FILE* f = std::fopen(file, "w");
        ASSERT_TRUE(f);
        std::fputs(file, f);
        std::fclose(f);
    }
    ASSERT_EQ(::symlink("root", "via_link"), 0);
    const ino_t outside = inode_of("outside/book.xlsx");
    const ino_t inside = inode_of("root/d/book.xlsx");

    auto root = ToolRoot::open("root");
    ASSERT_TRUE(root) << root.error();

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string outside_dir = scratch.path() + "/outside";
        while (!stop.load(std::memory_order_relaxed)) {
            if (::rename("root/d", "root/held") != 0) continue;
            (void)::symlink(outside_dir.c_str(), "root/d");
            ::unlink("root/d");
            (void)::rename("root/held", "root/d");
        }
    });
    int opened = 0, refused = 0, leaked = 0;
    for (int run = 0; run < 1000; ++run) {
        for (const char* path : {"root/d/book.xlsx", "via_link/d/book.xlsx"}) {
            Result<int> fd = root->open_file(path);
            if (!fd) {
                ++refused;
                continue;
            }
            ino_t got = inode_of_fd(*fd);
            ::close(*fd);
            ++opened;
            if (got == outside || got != inside) ++leaked;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(leaked, 0);
    EXPECT_EQ(opened + refused, 2000);
}

}  // namespace
}  // namespace cellvet
