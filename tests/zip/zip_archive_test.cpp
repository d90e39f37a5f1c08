/*
 * Exercises the zip reader on fixture archives of each compression method and on archives
 * assembled in memory by make_zip, then checks that damaged input ends in a specific error or at
 * least does not crash. open_bytes opens bytes held in memory with the entry size cap of a default
 * LoadLimits. read_in_pieces pulls an entry through its reader in chunks, so decoders must resume
 * across calls. Broken archives come from patching little-endian fields of a good archive with
 * poke, at offsets set by the zip layout of the end record and the local header.
 */
#include "zip/zip_archive.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <fstream>
#include <sstream>

#include "support/zip_writer.h"
#include "workbook/package.h"

namespace cellvet {
namespace {

using test::make_zip;
using test::ZipEntry;

std::string fixture_path(const std::string& name) {
    return std::string(CELLVET_SOURCE_DIR) + "/tests/data/zip/" + name;
}

std::string slurp(const std::string& path) {
    // A missing file yields an empty string rather than an error; for content.txt, the size
    // assertion in ReadsEveryCompressionMethod catches that.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Result<std::unique_ptr<ZipArchive>> open_bytes(const std::string& zip) {
    // Every test opens archives through this helper, so all of them run under the same entry size
    // cap.
    return ZipArchive::open(memory_zip_source(zip), ZipLimits{LoadLimits{}.max_entry_bytes});
}

// Reads an entry through `read` in pieces of `piece` bytes.
Result<std::string> read_in_pieces(ZipArchive& archive, size_t index, size_t piece) {
    auto reader = archive.open_entry(index);
    if (!reader) return Error{reader.error()};
    std::string out, buf(piece, '\0');
    for (;;) {
        auto n = (*reader)->read(buf.data(), buf.size());
        if (!n) return Error{n.error()};
        if (*n == 0) return out;
        out.append(buf, 0, *n);
    }
}

// Raw LZMA1 without an end marker behind the zip LZMA header: the declared
// size alone ends the stream.
std::string lzma_without_end_marker(const std::string& data) {
    lzma_options_lzma opts;
    lzma_lzma_preset(&opts, 6);
    opts.ext_flags = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint32_t props_size = 0;
    lzma_properties_size(&props_size, filters);
    // Four header bytes, then the encoded filter properties, then the raw stream.
    std::string header = {9, 20, 5, 0};
    std::string props(props_size, '\0');
    lzma_properties_encode(filters, reinterpret_cast<uint8_t*>(props.data()));
    // The buffer is half again the input plus 1024 bytes, which leaves room for data that does not
    // compress, so a single LZMA_FINISH call can complete the stream.
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    size_t pos = 0;
    lzma_stream ls = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&ls, filters), LZMA_OK);
    ls.next_in = reinterpret_cast<const uint8_t*>(data.data());
    ls.avail_in = data.size();
    ls.next_out = reinterpret_cast<uint8_t*>(out.data());
    ls.avail_out = out.size();
    EXPECT_EQ(lzma_code(&ls, LZMA_FINISH), LZMA_STREAM_END);
    // total_out is the encoded length; the unused tail of the buffer is cut off below.
    pos = ls.total_out;
    lzma_end(&ls);
    return header + props + out.substr(0, pos);
}

TEST(ZipArchive, ReadsEveryCompressionMethod) {
    const std::string content = slurp(fixture_path("content.txt"));
    ASSERT_GT(content.size(), 34000u);

    std::vector<std::string> archives;
    for (const char* name : {"deflate64.zip", "ppmd.zip", "bzip2.zip", "lzma.zip", "xz.zip"})
        archives.push_back(slurp(fixture_path(name)));
    // The LZMA entry carries the raw bytes built above instead of letting make_zip compress it, so
    // the archive holds the stream without an end marker.
    ZipEntry lzma{"content.txt", content, 14};
    lzma.raw = lzma_without_end_marker(content);
    archives.push_back(make_zip({lzma}));
    // Stored, deflate and method 93 entries are built by make_zip from the same content.
    for (uint16_t method : {0, 8, 93}) archives.push_back(make_zip({{"content.txt", content, method}}));

    for (size_t i = 0; i < archives.size(); ++i) {
        auto archive = open_bytes(archives[i]);
        ASSERT_TRUE(archive.ok()) << i << ": " << archive.error();
        auto index = (*archive)->find("content.txt");
        ASSERT_TRUE(index.has_value()) << i;
        // The method is used only to label failure messages.
        uint16_t method = (*archive)->entry(*index).value()->method;
        // Whole reads and tiny pieces must agree, so every decoder resumes
        // correctly when the output buffer runs out.
        for (size_t piece : {size_t(7), size_t(1) << 20}) {
            auto out = read_in_pieces(**archive, *index, piece);
            ASSERT_TRUE(out.ok()) << "method " << method << ": " << out.error();
            EXPECT_EQ(*out, content) << "method " << method << ", pieces of " << piece;
        }
        // The same bytes with one flipped: the CRC-32 or the decoder objects.
        std::string corrupt = archives[i];
        // A local header's fixed part is 30 bytes and "content.txt" is 11, so this aims 600 bytes
        // into the first entry's data when that header has no extra field.
        corrupt[30 + 11 + 600] ^= 0x20;
        auto broken = open_bytes(corrupt);
        ASSERT_TRUE(broken.ok());
        // The flip lies past the directory the open step reads, so open is expected to succeed and
        // only reading entry 0 fails.
        EXPECT_FALSE(read_in_pieces(**broken, 0, 4096).ok()) << "method " << method;
    }
}

TEST(ZipArchive, EncryptedEntriesAreRefused) {
    for (const char* name : {"zipcrypto.zip", "aes.zip"}) {
        // These go through the package layer, whose error puts the entry name ahead of the reason.
        auto p = open_package(fixture_path(name));
        ASSERT_TRUE(p.ok()) << p.error();
        auto r = read_entry(*p, "hello.txt");
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error(), "cannot read zip entry hello.txt: entry is encrypted");
    }
}

TEST(ZipArchive, Zip64RecordsAndCommentsAreRead) {
    ZipEntry big{"xl/workbook.xml", "<workbook/>", 8};
    big.zip64 = true;
    test::ZipOptions options;
    // The reader has to find the directory through the ZIP64 end record, which sits in front of a
    // trailing comment.
    options.zip64_end = true;
    options.comment = "made by a test";
    auto archive = open_bytes(make_zip({{"a.txt", "first"}, big}, options));
    ASSERT_TRUE(archive.ok()) << archive.error();
    ASSERT_EQ((*archive)->entry_count(), 2u);
    // Entry 1 keeps its sizes in the ZIP64 extra field; a piece of 100 exceeds its 11 bytes, so
    // the first read returns it whole.
    auto out = read_in_pieces(**archive, 1, 100);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, "<workbook/>");
}

TEST(ZipArchive, FirstOfDuplicateNamesWins) {
    auto archive = open_bytes(make_zip({{"a.xml", "one"}, {"b.xml", "two"}, {"a.xml", "three"}}));
    ASSERT_TRUE(archive.ok());
    EXPECT_EQ((*archive)->find("a.xml"), std::optional<size_t>(0));
    EXPECT_EQ((*archive)->find("b.xml"), std::optional<size_t>(1));
    EXPECT_EQ((*archive)->find("c.xml"), std::nullopt);
    // Only three entries were written, so index 3 is out of range.
    EXPECT_FALSE((*archive)->entry(3).ok());
}

TEST(ZipArchive, ManyEntriesAreIndexed) {
    std::vector<ZipEntry> entries;
    const size_t n = 100000;
    for (size_t i = 0; i < n; ++i) entries.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", "", 0});
    test::ZipOptions options;
    options.zip64_end = true;  // the plain end record counts only to 65535
    auto archive = open_bytes(make_zip(entries, options));
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ((*archive)->entry_count(), n);
    // The last name added gets the last index, n - 1 = 99999.
    EXPECT_EQ((*archive)->find("xl/worksheets/sheet99999.xml"), std::optional<size_t>(n - 1));
}

// Writes a little-endian value into an archive at `pos`.
void poke(std::string& zip, size_t pos, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) zip[pos + i] = char((value >> (8 * i)) & 0xFF);
}

TEST(ZipArchive, BrokenArchivesGiveCleanErrors) {
    const std::string base = make_zip({{"a.xml", "<a>hello hello hello</a>"}, {"b.xml", "<b/>", 0}});
    // With no archive comment, the end record is the last 22 bytes.
    const size_t end = base.size() - 22;
    const size_t central = base.find("PK\x01\x02");
    // Searching from offset 1 skips the first local header at offset 0 and finds the second one.
    const size_t second_local = base.find("PK\x03\x04", 1);

    ZipEntry overlapping{"c.xml", "x", 0};
    overlapping.header_offset = 0;
    ZipEntry lying_size{"d.xml", "x", 0};
    lying_size.declared_size = 0xFFFFFFFF;  // claims ZIP64 without the extra field
    ZipEntry truncated{"e.xml", std::string(5000, 'e') + "tail"};
    truncated.raw = test::deflate_raw(truncated.data).substr(0, 10);
    ZipEntry garbage{"f.xml", "data"};
    garbage.raw = "\xff\xff\xff\xff";

    struct Case {
        std::string label, zip, message;
        // at_open means open itself must fail; otherwise open succeeds and reading the last entry
        // gives the error.
        bool at_open;
    };
    // Each call copies base, so every patch starts from the intact archive.
    auto patched = [&](size_t pos, uint64_t value, int bytes) {
        std::string z = base;
        poke(z, pos, value, bytes);
        return z;
    };
    // End record offsets: disk number at 4, entry counts at 8 and 10, directory offset at 16.
    // Writing 1000 * 65536 + 1000 = 65537000 as four bytes puts 1000 in both 16-bit counts, more
    // than the small directory can hold. Local header offset 28 is the extra field length, so
    // 60000 pushes the data past its space. The bytes 0xff read as a final block of reserved type
    // 3.
    std::vector<Case> cases = {
        {"text", "hello", "no end of central directory record (file too short)", true},
        {"cut end record", base.substr(0, base.size() - 1), "no end of central directory record", true},
        {"multi-disk", patched(end + 4, 1, 2), "multi-disk archives are not supported", true},
        {"directory past the end", patched(end + 16, base.size(), 4), "central directory lies outside the archive",
         true},
        {"too many entries", patched(end + 8, 1000 * 65536 + 1000, 4), "central directory is too small for its entry count",
         true},
        {"bad central record", patched(central, 0, 4), "corrupt central directory", true},
        {"shared local header", make_zip({{"a.xml", "a", 0}, overlapping}),
         "entries overlap each other or the central directory", true},
        {"missing ZIP64 extra", make_zip({lying_size}), "an entry lacks its ZIP64 sizes", true},
        {"local header gone", patched(second_local, 0, 4), "local header not found", false},
        {"local extra too long", patched(second_local + 28, 60000, 2),
         "entry data overlaps the next entry or runs past its space", false},
        {"truncated deflate", make_zip({truncated}), "truncated compressed data", false},
        {"garbage deflate", make_zip({garbage}), "invalid deflate data: invalid block type", false},
    };
    for (const auto& c : cases) {
        auto archive = open_bytes(c.zip);
        if (c.at_open) {
            ASSERT_FALSE(archive.ok()) << c.label;
            EXPECT_EQ(archive.error(), c.message) << c.label;
            continue;
        }
        ASSERT_TRUE(archive.ok()) << c.label << ": " << archive.error();
        // Every case checked after open puts its damage in the last entry, so that entry is the
        // one read.
        size_t last = (*archive)->entry_count() - 1;
        auto out = read_in_pieces(**archive, last, 4096);
        ASSERT_FALSE(out.ok()) << c.label;
        EXPECT_EQ(out.error(), c.message) << c.label;
    }
}

// Every truncation and a sweep of flipped bytes over archives of each method
// must end in a value or an error, never a crash (run under the sanitizers).
TEST(ZipArchive, DamagedArchivesNeverCrash) {
    const std::string content = slurp(fixture_path("content.txt")).substr(0, 3000);
    std::vector<std::string> archives = {
        make_zip({{"s.xml", content, 0}, {"d.xml", content, 8}, {"z.xml", content, 93}})};
    for (const char* name : {"deflate64.zip", "ppmd.zip", "bzip2.zip", "lzma.zip", "xz.zip"})
        archives.push_back(slurp(fixture_path(name)));

    auto exercise = [](const std::string& zip) {
        auto archive = open_bytes(zip);
        if (!archive) return;
        // Results are discarded; only a crash or a sanitizer report fails the test.
        for (size_t i = 0; i < (*archive)->entry_count(); ++i) (void)read_in_pieces(**archive, i, 65536);
    };
    for (const std::string& zip : archives) {
        // Prefixes are taken in steps of 97 bytes, starting with the empty archive.
        for (size_t len = 0; len < zip.size(); len += 97) exercise(zip.substr(0, len));
        // Every byte of the headers at both ends, a sample of the data between.
        for (size_t pos = 0; pos < zip.size(); pos += (pos < 120 || pos + 110 > zip.size()) ? 1 : 151) {
            std::string damaged = zip;
            // XOR with 0x55 flips four bits, so the byte always changes.
            damaged[pos] ^= 0x55;
            exercise(damaged);
        }
    }
}

}  // namespace
}  // namespace cellvet
