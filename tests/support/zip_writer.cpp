/*
 * Writes ZIP archives in memory, with switches that make them lie on purpose. make_zip makes two
 * passes. The first writes each entry's local header and body and records the entry in Written.
 * The second writes the central directory from those records, optionally followed by a ZIP64 end
 * record and locator, and always ends with the classic end record. The declared size, CRC and
 * central header offset can be overridden per entry, and the deflate-of-zeros helpers build large
 * bombs without large inputs. TempFile places bytes on disk for tests that run the binary.
 */
#include "support/zip_writer.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace cellvet::test {
namespace {

// Little-endian, as ZIP requires. For example, put32 of 0x04034b50 appends the bytes 50 4b 03 04.
void put16(std::string& s, uint64_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint64_t v) {
    put16(s, v & 0xFFFF);
    put16(s, (v >> 16) & 0xFFFF);
}
void put64(std::string& s, uint64_t v) {
    put32(s, v & 0xFFFFFFFF);
    put32(s, v >> 32);
}

std::string compress(const ZipEntry& e) {
    // Raw bytes win over any method, which is how unsupported or corrupt streams get in.
    if (e.raw) return *e.raw;
    switch (e.method) {
        case 0: return e.data;
        case 8: return deflate_raw(e.data);
        case 93: {
            // The buffer sized by ZSTD_compressBound always fits one call's output, which is then
            // cut to the real size. The compression level is 3.
            std::string out(ZSTD_compressBound(e.data.size()), '\0');
            size_t n = ZSTD_compress(out.data(), out.size(), e.data.data(), e.data.size(), 3);
            if (ZSTD_isError(n)) throw std::runtime_error("zstd failed");
            out.resize(n);
            return out;
        }
        default: throw std::runtime_error("make_zip: method needs raw bytes");
    }
}

// One entry as written: offset of its local header, compressed size, uncompressed (or declared)
// size and CRC-32.
struct Written {
    uint64_t offset, csize, usize;
    uint32_t crc;
};

// The fields shared by local and central headers, from the version needed on.
void put_common(std::string& s, const ZipEntry& e, const Written& w) {
    // Version needed to extract: 45 when ZIP64 fields are used, otherwise 20.
    put16(s, e.zip64 ? 45 : 20);
    put16(s, e.flags);
    put16(s, e.method);
    // Time and date are zero, so the same entries always give the same bytes.
    put32(s, 0);  // time and date
    put32(s, w.crc);
    // In ZIP64 mode the 32-bit fields hold 0xFFFFFFFF, which sends readers to the extra field for
    // the real sizes.
    put32(s, e.zip64 ? 0xFFFFFFFF : w.csize);
    put32(s, e.zip64 ? 0xFFFFFFFF : w.usize);
    put16(s, e.name.size());
}

// The ZIP64 extra field has header ID 0x0001 and a data length of 16 (the uncompressed then
// compressed size), or 24 when the 64-bit header offset follows.
std::string zip64_extra(const Written& w, bool with_offset) {
    std::string x;
    put16(x, 0x0001);
    put16(x, with_offset ? 24 : 16);
    put64(x, w.usize);
    put64(x, w.csize);
    if (with_offset) put64(x, w.offset);
    return x;
}

}  // namespace

// The negative window bits select raw deflate, with no zlib header or Adler trailer. A single
// Z_FINISH call is enough because the output buffer is deflateBound's size.
std::string deflate_raw(const std::string& data, int level) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Feeds one reused 1 MiB block of zeros and drains output through a 64 KiB buffer until deflate
// leaves room in it. For example, 3 MiB takes three blocks, the last with Z_FINISH. A size of 0
// runs once with an empty input and Z_FINISH, which yields a valid empty stream.
std::string deflate_zeros(uint64_t size) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buf[1 << 16];
    uint64_t left = size;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = uInt(n);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, flush);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

// The CRC is built up block by block with crc32_z. A size of 0 never enters the loop and returns
// 0.
uint32_t crc32_of_zeros(uint64_t size) {
    const std::string zeros(1 << 20, '\0');
    uLong crc = 0;
    for (uint64_t left = size; left > 0;) {
        size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(zeros.data()), n);
        left -= n;
    }
    return uint32_t(crc);
}

uint32_t crc32_of(const std::string& data) {
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string make_zip(const std::vector<ZipEntry>& entries, const ZipOptions& options) {
    std::string zip;
    std::vector<Written> written;
    for (const ZipEntry& e : entries) {
        std::string body = compress(e);
        // The offset is the archive length before this entry, which is where its local header
        // begins. An override for the size or CRC replaces the true value in both headers.
        Written w{zip.size(), body.size(), e.declared_size.value_or(e.data.size()),
                  e.crc.value_or(crc32_of(e.data))};
        // The local header's ZIP64 extra omits the offset; only the central record carries it.
        std::string extra = e.zip64 ? zip64_extra(w, false) : "";
        put32(zip, 0x04034b50);
        put_common(zip, e, w);
        put16(zip, extra.size());
        zip += e.name;
        zip += extra;
        zip += body;
        written.push_back(w);
    }
    uint64_t cd_offset = zip.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        Written w = written[i];
        // A lying header_offset affects only the central record, so the local headers stay where
        // they really are.
        if (e.header_offset) w.offset = *e.header_offset;
        std::string extra = e.zip64 ? zip64_extra(w, true) : "";
        put32(zip, 0x02014b50);
        put16(zip, e.zip64 ? 45 : 20);  // version made by
        put_common(zip, e, w);
        put16(zip, extra.size());
        put16(zip, 0);  // comment
        put16(zip, 0);  // disk
        put16(zip, 0);  // internal attributes
        put32(zip, 0);  // external attributes
        put32(zip, e.zip64 ? 0xFFFFFFFF : w.offset);
        zip += e.name;
        zip += extra;
    }
    uint64_t cd_size = zip.size() - cd_offset;
    // The ZIP64 end record says 44 bytes follow, gives both versions as 45, uses disk 0, and
    // carries 64-bit counts, directory size and offset. The locator after it points back to the
    // record and reports one disk in total.
    if (options.zip64_end) {
        uint64_t end64 = zip.size();
        put32(zip, 0x06064b50);
        put64(zip, 44);
        put16(zip, 45);
        put16(zip, 45);
        put32(zip, 0);
        put32(zip, 0);
        put64(zip, entries.size());
        put64(zip, entries.size());
        put64(zip, cd_size);
        put64(zip, cd_offset);
        put32(zip, 0x07064b50);
        put32(zip, 0);
        put64(zip, end64);
        put32(zip, 1);
    }
    // When a ZIP64 end is written, the classic record's fields hold all-ones markers, so readers
    // must use the ZIP64 values.
    put32(zip, 0x06054b50);
    put32(zip, 0);  // disk numbers
    put16(zip, options.zip64_end ? 0xFFFF : entries.size());
    put16(zip, options.zip64_end ? 0xFFFF : entries.size());
    put32(zip, options.zip64_end ? 0xFFFFFFFF : cd_size);
    put32(zip, options.zip64_end ? 0xFFFFFFFF : cd_offset);
    put16(zip, options.comment.size());
    zip += options.comment;
    return zip;
}

TempFile::TempFile(const std::string& bytes, const std::string& name) {
    // mkdtemp replaces the XXXXXX in place, and every TempFile gets its own directory, so two
    // files with the same name do not clash.
    std::string pattern = (std::filesystem::temp_directory_path() / "cellvet-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/" + name;
    std::ofstream(path_, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TempFile::~TempFile() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace cellvet::test
