/*
 * Reads one ZIP entry's compressed bytes through EntryInput, either in 64 KiB chunks or all at
 * once, and turns decoder output into checked reads through ZipEntryReader. read pulls blocks from
 * the subclass's decode and folds each one into a running CRC-32. The first time decode returns 0,
 * it marks the entry ended and compares the CRC with the one the central directory declares.
 * read_all loops over read into a string that grows under a limit, using the huge-page buffers of
 * reserve_buffer. StoredReader hands the chunks through unchanged.
 */
#include "zip/zip_entry_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/huge_pages.h"

namespace cellvet {

namespace {
// The size of each EntryInput::next read, and the base step by which read_all grows its buffer.
constexpr size_t kChunk = 64 * 1024;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t len) {
    return libdeflate_crc32(crc, data, len);
}

void reserve_buffer(std::string& out, size_t capacity) {
    // Capacity never shrinks: a request at or below the current capacity leaves the string
    // untouched.
    if (capacity <= out.capacity()) return;
    // The advice must come before the old bytes are copied in, or the copy
    // faults the pages in one by one.
    std::string bigger;
    bigger.reserve(capacity);
    advise_huge_pages(bigger.data(), capacity);
    bigger.append(out);
    // The swap gives `out` the new storage, and the old storage goes away with `bigger`.
    out.swap(bigger);
}

void resize_fresh_buffer(std::string& out, size_t size) {
    // Clearing first means reserve_buffer has no old bytes to copy into the new storage.
    out.clear();
    reserve_buffer(out, size);
    out.resize(size);
}

Result<std::span<const uint8_t>> EntryInput::next() {
    // Example: with 150000 bytes remaining, the calls return 65536, 65536 and 18928 bytes, then an
    // empty span.
    size_t n = size_t(std::min<uint64_t>(remaining_, kChunk));
    chunk_.resize(n);
    if (n == 0) return std::span<const uint8_t>();
    // offset_ and remaining_ move only after a successful read, so a failed call leaves the
    // position where it was.
    if (auto r = source_.read_at(offset_, chunk_.data(), n); !r) return Error{r.error()};
    offset_ += n;
    remaining_ -= n;
    // The span points into chunk_, so it stays valid only until the next call to next.
    return std::span<const uint8_t>(chunk_.data(), n);
}

Result<std::string> EntryInput::rest() {
    // The entry's bytes were checked to lie inside the archive, so this is
    // bounded by the archive's own size.
    std::string all;
    resize_fresh_buffer(all, size_t(remaining_));
    if (auto r = source_.read_at(offset_, all.data(), all.size()); !r) return Error{r.error()};
    offset_ += remaining_;
    remaining_ = 0;
    return all;
}

Result<void> ZipEntryReader::check_crc(uint32_t crc) const {
    if (crc != info_.crc32) return Error{"CRC-32 mismatch"};
    return {};
}

Result<size_t> ZipEntryReader::read(char* buf, size_t len) {
    // A zero-length request returns 0 without calling decode, so it never ends the entry by
    // itself.
    if (ended_ || len == 0) return size_t(0);
    auto n = decode(buf, len);
    if (!n) return n;
    // The end is reached once, and the CRC is compared at that point only; after that, read
    // returns 0 without decoding.
    if (*n == 0) {
        ended_ = true;
        if (auto r = check_crc(crc_); !r) return Error{r.error()};
        return size_t(0);
    }
    crc_ = crc32_update(crc_, buf, *n);
    return n;
}

Result<void> ZipEntryReader::read_all(std::string& out, uint64_t limit, size_t reserve) {
    out.clear();
    if (reserve > 0) reserve_buffer(out, size_t(std::min<uint64_t>(limit, reserve)));
    size_t len = 0;
    // If the loop stops because `limit` is reached, read never sees the end, so the CRC comparison
    // does not run.
    while (len < limit) {
        if (len == out.size()) {
            // Grow as data arrives, doubling, never past `limit`.
            size_t grown = size_t(std::min<uint64_t>(limit, std::max<size_t>(out.capacity(), 2 * len + kChunk)));
            reserve_buffer(out, grown);
            // All of the capacity the allocation gave, capped at `limit`, becomes writable size,
            // so one read can fill as much as possible.
            out.resize(out.capacity() < limit ? out.capacity() : size_t(limit));
        }
        auto n = read(out.data() + len, out.size() - len);
        if (!n) return Error{n.error()};
        if (*n == 0) break;
        len += *n;
    }
    // Trims the unused tail left by the last resize.
    out.resize(len);
    return {};
}

namespace {

class StoredReader final : public ZipEntryReader {
public:
    StoredReader(const ZipEntryInfo& info, EntryInput input) : ZipEntryReader(info, std::move(input)) {}

private:
    Result<size_t> decode(char* buf, size_t len) override {
        while (avail_.empty()) {
            auto chunk = input_.next();
            if (!chunk) return Error{chunk.error()};
            // For stored data, the end of the compressed bytes is the end of the entry.
            if (chunk->empty()) return size_t(0);
            avail_ = *chunk;
        }
        size_t n = std::min(len, avail_.size());
        std::memcpy(buf, avail_.data(), n);
        // Leftover bytes of a chunk stay in avail_ for the next call, so a short `len` never drops
        // data.
        avail_ = avail_.subspan(n);
        return n;
    }

    std::span<const uint8_t> avail_;
};

}  // namespace

EntryReaderPtr make_stored_reader(const ZipEntryInfo& info, EntryInput input) {
    return EntryReaderPtr(new StoredReader(info, std::move(input)));
}

}  // namespace cellvet
