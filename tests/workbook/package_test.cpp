/*
 * Tests the package layer between the zip reader and the workbook loader. open_package checks the
 * file, the archive's declared total size and its entry names before anything is inflated.
 * read_entry inflates one part, applies the per-entry caps and adds the bytes it reads to the
 * Package's actual_total, which persists across reads. Archives come from a temporary file, or
 * from memory through package_of with the default entry cap. zeros makes entries that are tiny
 * compressed but inflate to any size, with an independent declared size, so declared and actual
 * caps can be tripped separately.
 */
#include "workbook/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/zip_writer.h"
#include "zip/zip_archive.h"

namespace cellvet {
namespace {

using test::make_zip;
using test::TempFile;
using test::ZipEntry;

// The default caps. The messages below show them as 104857600 bytes per entry and 209715200 bytes
// in total.
constexpr uint64_t kEntryCap = LoadLimits{}.max_entry_bytes;
constexpr uint64_t kTotalCap = LoadLimits{}.max_total_uncompressed;

Package package_of(const std::string& zip) {
    // Builds the Package directly from an in-memory archive, bypassing open_package and its checks
    // on the file. A failure to open throws, so the test stops with the zip reader's message.
    auto archive = ZipArchive::open(memory_zip_source(zip), ZipLimits{LoadLimits{}.max_entry_bytes});
    if (!archive) throw std::runtime_error(archive.error());
    return Package(std::move(*archive));
}

// Deflated zeros: a tiny entry that decompresses to `size` bytes.
ZipEntry zeros(const std::string& name, uint64_t size, uint64_t declared) {
    ZipEntry e{name, ""};
    e.raw = test::deflate_zeros(size);
    // The CRC must describe the inflated zeros for a read to succeed. declared_size is set apart
    // from the real size.
    e.crc = test::crc32_of_zeros(size);
    e.declared_size = declared;
    return e;
}

TEST(OpenPackage, FileErrorsNameTheFailingStep) {
    TempFile text("just some text, not a zip\n", "x.xlsx");
    std::string dir = text.dir();
    std::string fifo = dir + "/pipe.xlsx";
    // The directory, the FIFO and /dev/null all exist but are refused as not regular files. The
    // empty file gets its own message, and the missing path fails at stat with the system's error
    // text.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string empty = dir + "/empty.xlsx";
    std::ofstream(empty).close();
    struct Case {
        std::string path, message;
    } cases[] = {
        {dir + "/missing.xlsx", "cannot stat " + dir + "/missing.xlsx: No such file or directory"},
        {text.path(), text.path() + " is not a readable zip/xlsx file: no end of central directory record"},
        {dir, dir + " is not a readable zip/xlsx file: not a regular file"},
        {empty, empty + " is not a readable zip/xlsx file: the file is empty"},
        {fifo, fifo + " is not a readable zip/xlsx file: not a regular file"},
        {"/dev/null", "/dev/null is not a readable zip/xlsx file: not a regular file"},
    };
    for (const auto& c : cases) {
        auto p = open_package(c.path);
        ASSERT_FALSE(p.ok()) << c.path;
        EXPECT_EQ(p.error(), c.message);
    }
}

TEST(OpenPackage, FileSizeCapIsInclusive) {
    TempFile file("", "x.xlsx");
    // Sparse files: the size check comes before any byte is read.
    ASSERT_EQ(truncate(file.path().c_str(), off_t(LoadLimits{}.max_file_bytes)), 0);
    // A file of exactly 52428800 bytes passes the size check and fails only as a non-zip.
    auto at_cap = open_package(file.path());
    ASSERT_FALSE(at_cap.ok());
    EXPECT_NE(at_cap.error().find("is not a readable zip/xlsx file"), std::string::npos) << at_cap.error();

    // One byte more is refused by size alone, with both numbers in the message.
    ASSERT_EQ(truncate(file.path().c_str(), off_t(LoadLimits{}.max_file_bytes + 1)), 0);
    auto over = open_package(file.path());
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "file " + file.path() + " is 52428801 bytes, over the 52428800-byte cap");
}

TEST(OpenPackage, DeclaredTotalCapIsCheckedBeforeAnyDecompression) {
    struct Case {
        uint64_t first, second;
        bool ok;
    } cases[] = {
        {kTotalCap / 2, kTotalCap / 2, true},
        {kTotalCap / 2, kTotalCap / 2 + 1, false},
        {UINT64_MAX, 5, false},  // saturates instead of wrapping round
    };
    for (const auto& c : cases) {
        // The data is tiny and its CRC is wrong: only the declared sizes count.
        ZipEntry a{"a.xml", "a"}, b{"b.xml", "b"};
        a.declared_size = c.first;
        b.declared_size = c.second;
        // zip64 lets a declared size go beyond 32 bits, which UINT64_MAX needs.
        a.zip64 = b.zip64 = true;
        a.crc = b.crc = 1;
        TempFile file(make_zip({a, b}));
        auto p = open_package(file.path());
        // Two halves sum to exactly the cap and are accepted; one byte more is refused. UINT64_MAX
        // plus 5 must not wrap to 4 and slip under the cap.
        EXPECT_EQ(p.ok(), c.ok) << c.second;
        if (!c.ok) {
            EXPECT_EQ(p.error(), "workbook uncompressed size over the 209715200-byte cap (zip bomb guard)");
        }
    }
}

TEST(OpenPackage, ReadsAWorkbookFromDisk) {
    TempFile file(make_zip({{"xl/workbook.xml", "<workbook/>"}, {"xl/styles.xml", "<styles/>", 0}}));
    auto p = open_package(file.path());
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(has_entry(*p, "xl/workbook.xml"));
    EXPECT_TRUE(has_entry(*p, "xl/Workbook.xml"));  // part names compare without ASCII case
    // A leading slash is not stripped, so "/xl/workbook.xml" names no part.
    EXPECT_FALSE(has_entry(*p, "/xl/workbook.xml"));
    auto bytes = read_entry(*p, "xl/workbook.xml");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, "<workbook/>");
    // "<workbook/>" is 11 bytes. styles.xml was never read, so it adds nothing to the total.
    EXPECT_EQ(p->actual_total, 11u);
    auto missing = read_entry(*p, "xl/sharedStrings.xml");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot read zip entry xl/sharedStrings.xml: specified file not found in archive");

    TempFile bare(make_zip({{"[Content_Types].xml", "<Types/>"}}));
    auto q = open_package(bare.path());
    ASSERT_TRUE(q.ok()) << q.error();
    // A package with no workbook part still opens; the gap shows only when the part is read.
    auto no_workbook = read_entry(*q, "xl/workbook.xml");
    ASSERT_FALSE(no_workbook.ok());
    EXPECT_EQ(no_workbook.error(), "cannot read zip entry xl/workbook.xml: specified file not found in archive");
}

TEST(OpenPackage, RefusesTwoEntriesForOnePart) {
    struct Case {
        std::vector<std::string> names;
        std::string message;  // empty: accepted
    } cases[] = {
        {{"xl/workbook.xml", "xl/styles.xml", "xl/workbook.xml"}, "duplicate zip entry xl/workbook.xml"},
        {{"xl/workbook.xml", "XL/Workbook.XML"},
         "duplicate zip entry XL/Workbook.XML (the same part as xl/workbook.xml: part names ignore ASCII case)"},
        // The pair met first in directory order is named, whatever the sort order.
        {{"z.xml", "a.xml", "Z.xml", "A.xml"}, "duplicate zip entry Z.xml (the same part as z.xml: part names ignore ASCII case)"},
        // Only ASCII letters fold: these are different parts.
        {{"xl/\xC3\xA9.xml", "xl/\xC3\x89.xml", "xl/a.xml", "xl/a.xml2"}, ""},
        // A reader stopping at the NUL sees a second sheet1.xml; no reader may.
        {{"xl/worksheets/sheet1.xml", std::string("xl/worksheets/sheet1.xml\0", 25)},
         "zip entry name xl/worksheets/sheet1.xml\\x00 holds a control character"},
        {{"xl/a\x1b[2J.xml"}, "zip entry name xl/a\\x1b[2J.xml holds a control character"},
        {{"xl/a\x7f.xml"}, "zip entry name xl/a\\x7f.xml holds a control character"},
    };
    // Each case is a separate archive. An empty message means the archive must open.
    for (const auto& c : cases) {
        std::vector<ZipEntry> entries;
        for (const std::string& name : c.names) entries.push_back({name, "<x/>"});
        TempFile file(make_zip(entries));
        auto p = open_package(file.path());
        if (c.message.empty()) {
            EXPECT_TRUE(p.ok()) << p.error();
        } else {
            ASSERT_FALSE(p.ok()) << c.message;
            // A refused entry name can surface behind the zip reader's prefix.
            EXPECT_NE(p.error().find(c.message), std::string::npos) << p.error();
        }
    }
}

TEST(ReadEntry, DeclaredEntryCapIsInclusive) {
    ZipEntry at{"at.xml", "tiny"}, over{"over.xml", "tiny"};
    at.declared_size = kEntryCap;
    over.declared_size = kEntryCap + 1;
    Package p = package_of(make_zip({at, over}));
    // The declared size is only a hint: the real, tiny data is returned.
    auto ok = read_entry(p, "at.xml");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok, "tiny");
    auto refused = read_entry(p, "over.xml");
    ASSERT_FALSE(refused.ok());
    // One byte over the declared cap is refused, and the message reports the declared size.
    EXPECT_EQ(refused.error(), "zip entry over.xml is 104857601 bytes, over the 104857600-byte cap");
}

TEST(ReadEntry, ActualEntryCapStopsALyingStream) {
    // Both declare 1000 bytes; the stream decides.
    Package p = package_of(make_zip({zeros("at.xml", kEntryCap, 1000), zeros("over.xml", kEntryCap + 1, 1000)}));
    auto ok = read_entry(p, "at.xml");
    ASSERT_TRUE(ok.ok()) << ok.error();
    // Exactly kEntryCap inflated bytes come back whole; one byte more is cut off during inflation.
    EXPECT_EQ(ok->size(), kEntryCap);
    auto refused = read_entry(p, "over.xml");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "zip entry over.xml exceeds the 104857600-byte cap while reading");
}

TEST(ReadEntry, ActualTotalCapCountsEveryRead) {
    struct Case {
        uint64_t before;
        bool ok;
    } cases[] = {
        {kTotalCap - 5, true},
        {kTotalCap - 4, false},
        {UINT64_MAX - 2, false},  // saturates instead of wrapping round
    };
    for (const auto& c : cases) {
        Package p = package_of(make_zip({{"five.xml", "12345"}}));
        // Preloads the running total so the 5-byte read lands just at or past the cap. kTotalCap -
        // 5 + 5 equals the cap and passes, while kTotalCap - 4 overshoots by one.
        p.actual_total = c.before;
        auto r = read_entry(p, "five.xml");
        EXPECT_EQ(r.ok(), c.ok) << c.before;
        if (!c.ok) {
            EXPECT_EQ(r.error(),
                      "workbook uncompressed size over the 209715200-byte cap (zip bomb guard: actual bytes read)");
            // A refused read still adds its 5 bytes to the total, pinned at UINT64_MAX when the
            // sum would overflow.
            EXPECT_EQ(p.actual_total, c.before > UINT64_MAX - 5 ? UINT64_MAX : c.before + 5);
        }
    }
}

TEST(ReadEntry, ThirdLargePartTripsTheActualTotal) {
    // Each declares little, so the archive passes the declared-size check.
    const uint64_t part = 80ull << 20;
    ZipEntry a = zeros("a.xml", part, 1000);
    ZipEntry b = a, c = a;
    b.name = "b.xml";
    c.name = "c.xml";
    TempFile file(make_zip({a, b, c}));
    auto p = open_package(file.path());
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(read_entry(*p, "a.xml").ok());
    EXPECT_TRUE(read_entry(*p, "b.xml").ok());
    auto third = read_entry(*p, "c.xml");
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error(), "workbook uncompressed size over the 209715200-byte cap (zip bomb guard: actual bytes read)");
}

TEST(ReadEntry, ReaderErrorsCarryTheEntryName) {
    ZipEntry bad_crc{"xl/workbook.xml", "<workbook/>"};
    bad_crc.crc = 0x12345678;
    ZipEntry encrypted{"enc.xml", "secret"};
    // Flag bit 0 in the zip general-purpose flags marks an encrypted entry.
    encrypted.flags = 1;
    ZipEntry imploded{"old.xml", "data", 6};
    imploded.raw = "data";
    Package p = package_of(make_zip({bad_crc, encrypted, imploded}));
    struct Case {
        std::string name, message;
    } cases[] = {
        {"xl/workbook.xml", "cannot read zip entry xl/workbook.xml: CRC-32 mismatch"},
        {"enc.xml", "cannot read zip entry enc.xml: entry is encrypted"},
        {"old.xml", "cannot read zip entry old.xml: unsupported compression method 6"},
    };
    for (const auto& c : cases) {
        auto r = read_entry(p, c.name);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.message);
    }
    // None of the failed reads add to actual_total, even the CRC case, whose data inflated fully.
    EXPECT_EQ(p.actual_total, 0u);
}

}  // namespace
}  // namespace cellvet
