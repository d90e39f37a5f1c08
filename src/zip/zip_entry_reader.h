// The decompressing reader of one ZIP entry and the per-method decoders behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"
#include "zip/zip_source.h"

namespace cellvet {

// What the central directory says about one entry.
struct ZipEntryInfo {
    std::string name;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t header_offset = 0;
    // Where the next entry's local header or the central directory begins:
    // the entry's data must end before it, so entries cannot overlap.
    uint64_t span_limit = 0;
    uint32_t crc32 = 0;
    uint16_t method = 0;
    uint16_t flags = 0;
};

// The compressed bytes of one entry, read in chunks.
class EntryInput {
public:
    EntryInput(ZipSource& source, uint64_t offset, uint64_t length)
        : source_(source), offset_(offset), remaining_(length) {}

    // The next chunk; empty once the entry's compressed bytes are used up.
    Result<std::span<const uint8_t>> next();
    // Everything not yet read, in one buffer (bounded by the archive's size).
    Result<std::string> rest();
    uint64_t remaining() const { return remaining_; }

private:
    ZipSource& source_;
    uint64_t offset_;
    uint64_t remaining_;
    std::vector<uint8_t> chunk_;
};

// Sequential decompressed bytes of one entry. The CRC-32 is computed over
// everything produced and compared with the declared one at the end.
class ZipEntryReader {
public:
    virtual ~ZipEntryReader() = default;

    // Up to `len` bytes; 0 at the end of the entry.
    Result<size_t> read(char* buf, size_t len);

    // Reads to the end of the entry, stopping once `out` holds `limit` bytes.
    // The buffer starts at `reserve` bytes and grows as data arrives.
    virtual Result<void> read_all(std::string& out, uint64_t limit, size_t reserve);

protected:
    ZipEntryReader(const ZipEntryInfo& info, EntryInput input)
        : info_(info), input_(std::move(input)) {}

    // Up to `len` decompressed bytes, 0 at the end of the compressed stream.
    virtual Result<size_t> decode(char* buf, size_t len) = 0;
    // Checks a CRC-32 computed outside `read` (whole-buffer decoders).
    Result<void> check_crc(uint32_t crc) const;

    const ZipEntryInfo& info_;
    EntryInput input_;

private:
    uint32_t crc_ = 0;
    bool ended_ = false;
};

uint32_t crc32_update(uint32_t crc, const void* data, size_t len);

// Grows the capacity of `out`, keeping its bytes. Large buffers ask for huge
// pages: a fresh 100 MB buffer otherwise costs tens of thousands of faults.
void reserve_buffer(std::string& out, size_t capacity);
// Empties `out` and sizes it to `size` bytes, the same way.
void resize_fresh_buffer(std::string& out, size_t size);

using EntryReaderPtr = std::unique_ptr<ZipEntryReader>;
// One factory per compression method; `input` covers the entry's compressed bytes.
EntryReaderPtr make_stored_reader(const ZipEntryInfo& info, EntryInput input);
EntryReaderPtr make_deflate_reader(const ZipEntryInfo& info, EntryInput input);
EntryReaderPtr make_deflate64_reader(const ZipEntryInfo& info, EntryInput input);
EntryReaderPtr make_bzip2_reader(const ZipEntryInfo& info, EntryInput input);
// LZMA's dictionary is kept to what `max_output` bytes of output can use.
EntryReaderPtr make_lzma_reader(const ZipEntryInfo& info, EntryInput input, uint64_t max_output);
EntryReaderPtr make_xz_reader(const ZipEntryInfo& info, EntryInput input);
EntryReaderPtr make_zstd_reader(const ZipEntryInfo& info, EntryInput input);
EntryReaderPtr make_ppmd_reader(const ZipEntryInfo& info, EntryInput input);

}  // namespace cellvet
