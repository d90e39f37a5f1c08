// Builds small ZIP archives in memory for tests, honest or lying on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cellvet::test {

struct ZipEntry {
    ZipEntry(std::string name_, std::string data_, uint16_t method_ = 8)
        : name(std::move(name_)), data(std::move(data_)), method(method_) {}

    std::string name;
    std::string data;
    // 0 stored, 8 deflate (zlib), 93 Zstandard (libzstd). Any other method
    // needs `raw`.
    uint16_t method = 8;
    // Compressed bytes written as they are, instead of compressing `data`
    // (`data` still gives the CRC-32 and the declared size).
    std::optional<std::string> raw;
    // Lies, for hostile archives.
    std::optional<uint64_t> declared_size;
    std::optional<uint32_t> crc;
    std::optional<uint64_t> header_offset;  // where the central record points
    uint16_t flags = 0;
    // Sizes and offset in a ZIP64 extra field (0xFFFFFFFF in the header).
    bool zip64 = false;
};

struct ZipOptions {
    bool zip64_end = false;  // ZIP64 end record and locator
    std::string comment;
};

std::string make_zip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {});

// Raw deflate of `data` (no zlib header), as ZIP stores it.
std::string deflate_raw(const std::string& data, int level = 6);
uint32_t crc32_of(const std::string& data);
// Raw deflate and CRC-32 of `size` zero bytes, without holding them in memory:
// the stuff of decompression bombs.
std::string deflate_zeros(uint64_t size);
uint32_t crc32_of_zeros(uint64_t size);

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& name = "book.xlsx");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string path_;
};

}  // namespace cellvet::test
