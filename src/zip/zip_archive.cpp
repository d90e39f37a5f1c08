/*
 * Opens a ZIP archive by finding the end of central directory record (following a ZIP64 locator
 * when one sits just before it), parsing each central header into a ZipEntryInfo, and refusing
 * entries whose byte ranges overlap. ZipArchive::open runs these steps in that order, and only
 * when all succeed does the constructor index entry names in a per-archive seeded hash table.
 * open_entry rereads the entry's local header, checks that its data fits the span assign_spans
 * gave it, and hands an EntryInput over those bytes to the decoder for the entry's method.
 */
#include "zip/zip_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "util/saturating.h"

namespace cellvet {
namespace {

// Record signatures, compared as little-endian 32-bit words; the sizes below are each record's
// fixed part before its variable-length fields.
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kLocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// A comment length is a 16-bit field, so no comment is longer than this.
constexpr size_t kMaxComment = 0xFFFF;

// Fields are little-endian and may sit at any alignment, so they are assembled from single bytes.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }


// Where the central directory lies and how many entries it declares, taken from the classic or the
// ZIP64 end record.
struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
    // The first byte after the central directory that belongs to the end records.
    uint64_t end = 0;
};

// Locator layout: disk of the ZIP64 record at +4, its offset at +8, total disks at +16. Record
// layout: disk numbers at +16 and +20, entries on this disk at +24, total entries at +32,
// directory size at +40, directory offset at +48.
Result<Directory> read_zip64_end(ZipSource& src, uint64_t locator_pos) {
    uint8_t loc[kLocatorSize];
    if (auto r = src.read_at(locator_pos, loc, sizeof loc); !r) return Error{r.error()};
    if (le32(loc + 4) != 0 || le32(loc + 16) > 1)
        return Error{"multi-disk archives are not supported"};
    uint64_t pos = le64(loc + 8);
    // The 56-byte ZIP64 record must end at or before the locator, written so that no sum can
    // overflow.
    if (pos > locator_pos || locator_pos - pos < kEnd64Size)
        return Error{"ZIP64 end record lies outside the archive"};
    uint8_t rec[kEnd64Size];
    if (auto r = src.read_at(pos, rec, sizeof rec); !r) return Error{r.error()};
    if (le32(rec) != kEnd64Sig) return Error{"ZIP64 end record not found"};
    if (le32(rec + 16) != 0 || le32(rec + 20) != 0 || le64(rec + 24) != le64(rec + 32))
        return Error{"multi-disk archives are not supported"};
    // end is the ZIP64 record's position, so the directory must stop before it.
    return Directory{le64(rec + 48), le64(rec + 40), le64(rec + 32), pos};
}

Result<Directory> find_directory(ZipSource& src) {
    uint64_t size = src.size();
    if (size == 0) return Error{"the file is empty"};
    if (size < kEndSize) return Error{"no end of central directory record (file too short)"};
    // At most 65557 bytes are read: the 22-byte record plus the longest comment.
    size_t tail_len = size_t(std::min<uint64_t>(size, kEndSize + kMaxComment));
    uint64_t tail_pos = size - tail_len;
    std::vector<uint8_t> tail(tail_len);
    if (auto r = src.read_at(tail_pos, tail.data(), tail_len); !r) return Error{r.error()};

    // The record sits before a comment of at most 64 KiB: take the last
    // signature whose comment fits in the file.
    for (size_t i = tail_len - kEndSize + 1; i-- > 0;) {
        const uint8_t* p = tail.data() + i;
        // i runs down from tail_len - 22, the last place a record fits. In a 100-byte file i
        // starts at 78; a signature whose comment length would run past the file is passed over as
        // data that only looks like a record.
        if (le32(p) != kEndSig || i + kEndSize + le16(p + 20) > tail_len) continue;
        uint64_t end_pos = tail_pos + i;
        // Disk number (+4) and directory disk (+6) must be zero, and entries on this disk (+8)
        // must equal the total (+10).
        if (le16(p + 4) != 0 || le16(p + 6) != 0 || le16(p + 8) != le16(p + 10))
            return Error{"multi-disk archives are not supported"};
        // A ZIP64 locator, if present, sits right before the classic record and takes precedence
        // over it.
        if (end_pos >= kLocatorSize) {
            uint8_t sig[4];
            if (auto r = src.read_at(end_pos - kLocatorSize, sig, 4); !r) return Error{r.error()};
            if (le32(sig) == kEnd64LocatorSig) return read_zip64_end(src, end_pos - kLocatorSize);
        }
        // Classic fields: total entries at +10, directory size at +12, directory offset at +16.
        return Directory{le32(p + 16), le32(p + 12), le16(p + 10), end_pos};
    }
    return Error{"no end of central directory record"};
}

// Replaces the 0xFFFFFFFF placeholders of a central header with the values
// of its ZIP64 extra field.
Result<void> apply_zip64_extra(ZipEntryInfo& e, const uint8_t* extra, size_t len,
                               bool need_usize, bool need_csize, bool need_offset) {
    if (!need_usize && !need_csize && !need_offset) return {};
    while (len >= 4) {
        // Each extra field is a 2-byte id and a 2-byte data length followed by that data.
        uint16_t id = le16(extra), field_len = le16(extra + 2);
        // A field claiming more bytes than remain ends the walk, and the entry is refused below.
        if (field_len > len - 4) break;
        // The ZIP64 field (id 1) holds only the values whose header fields are placeholders, in
        // the order uncompressed size, compressed size, header offset: when only the offset is a
        // placeholder, the field's first 8 bytes are the offset.
        if (id == 0x0001) {
            const uint8_t* p = extra + 4;
            size_t left = field_len;
            auto take = [&](uint64_t& v) {
                if (left < 8) return false;
                v = le64(p);
                p += 8;
                left -= 8;
                return true;
            };
            if ((need_usize && !take(e.uncompressed_size)) || (need_csize && !take(e.compressed_size)) ||
                (need_offset && !take(e.header_offset)))
                break;
            return {};
        }
        extra += 4 + field_len;
        len -= 4 + field_len;
    }
    return Error{"an entry lacks its ZIP64 sizes"};
}

// A name with a NUL or another control character is read differently by
// different readers (C strings end at the NUL), so two entries could name one
// part for one reader and two for another: refused.
Result<void> check_entry_name(std::string_view name) {
    auto is_control = [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; };
    auto bad = std::find_if(name.begin(), name.end(), is_control);
    if (bad == name.end()) return {};
    std::string shown;
    // Each control byte is shown as \xNN, so "a", NUL, "b" appears as a\x00b and the message stays
    // printable.
    for (char c : name) shown += is_control(c) ? fmt::format("\\x{:02x}", uint8_t(c)) : std::string(1, c);
    return Error{fmt::format("zip entry name {} holds a control character", shown)};
}

Result<std::vector<ZipEntryInfo>> read_directory(ZipSource& src, const Directory& dir) {
    // The directory must lie wholly before the end records: offset <= end and size <= end -
    // offset, so the sum cannot overflow.
    if (dir.offset > dir.end || dir.size > dir.end - dir.offset)
        return Error{"central directory lies outside the archive"};
    // A central header takes at least 46 bytes, so a count the size cannot hold is refused before
    // reserve allocates for it; a 460-byte directory allows at most 10 entries.
    if (dir.count > dir.size / kCentralSize)
        return Error{"central directory is too small for its entry count"};
    // size is at most end, a position inside the file, so this buffer is bounded by the file's
    // length.
    std::vector<uint8_t> cd(dir.size);
    if (auto r = src.read_at(dir.offset, cd.data(), cd.size()); !r) return Error{r.error()};

    std::vector<ZipEntryInfo> entries;
    entries.reserve(dir.count);
    size_t pos = 0;
    for (uint64_t i = 0; i < dir.count; ++i) {
        const uint8_t* p = cd.data() + pos;
        // Each header must fit in the bytes left and start with the central header signature.
        if (cd.size() - pos < kCentralSize || le32(p) != kCentralSig)
            return Error{"corrupt central directory"};
        // Name length at +28, extra at +30, comment at +32; the next header follows all three.
        size_t name_len = le16(p + 28), extra_len = le16(p + 30), comment_len = le16(p + 32);
        size_t total = kCentralSize + name_len + extra_len + comment_len;
        if (total > cd.size() - pos) return Error{"corrupt central directory"};
        ZipEntryInfo e;
        e.flags = le16(p + 8);
        e.method = le16(p + 10);
        e.crc32 = le32(p + 16);
        e.compressed_size = le32(p + 20);
        e.uncompressed_size = le32(p + 24);
        e.header_offset = le32(p + 42);
        e.name.assign(reinterpret_cast<const char*>(p + kCentralSize), name_len);
        if (Result<void> plain = check_entry_name(e.name); !plain) return Error{plain.error()};
        // A 32-bit field equal to 0xFFFFFFFF is a placeholder whose value sits in the ZIP64 extra
        // field.
        auto r = apply_zip64_extra(e, p + kCentralSize + name_len, extra_len,
                                   e.uncompressed_size == 0xFFFFFFFF, e.compressed_size == 0xFFFFFFFF,
                                   e.header_offset == 0xFFFFFFFF);
        if (!r) return Error{r.error()};
        entries.push_back(std::move(e));
        pos += total;
    }
    return entries;
}

// Gives every entry the space up to the next local header (or the central
// directory) and refuses archives whose entries share or overlap bytes.
Result<void> assign_spans(std::vector<ZipEntryInfo>& entries, uint64_t directory_offset) {
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Entries are walked in file order, so each one's neighbour is the next local header.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return entries[a].header_offset < entries[b].header_offset; });
    for (size_t k = 0; k < order.size(); ++k) {
        ZipEntryInfo& e = entries[order[k]];
        // The space of the last entry ends at the central directory.
        uint64_t limit = k + 1 < order.size() ? entries[order[k + 1]].header_offset : directory_offset;
        // The least end the entry could have: local header, its name at the central length, and
        // compressed data; saturating_add keeps huge sizes from wrapping below limit. Two entries
        // at one offset fail here, since the first's limit is its own offset.
        uint64_t least_end = saturating_add(saturating_add(e.header_offset, kLocalSize + e.name.size()), e.compressed_size);
        if (least_end > limit) return Error{"entries overlap each other or the central directory"};
        // open_entry checks the data position from the local header against this limit.
        e.span_limit = limit;
    }
    return {};
}

uint64_t random_seed() {
    std::random_device rd;
    // Two 32-bit draws fill the 64-bit seed.
    return uint64_t(rd()) << 32 | rd();
}

// Xor-shift and multiply rounds that spread every input bit over the whole word.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

// Seeded per archive, so a hostile archive cannot aim its names at one bucket.
size_t ZipArchive::NameHash::operator()(std::string_view s) const {
    // The tail word is zero-padded, so starting from the length keeps names such as "a" and "a"
    // plus a NUL apart.
    uint64_t h = seed ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        // memcpy reads eight bytes at any alignment.
        std::memcpy(&w, s.data() + i, 8);
        h = mix(h ^ w);
    }
    uint64_t w = 0;
    // An 11-byte name hashes one full word, then its last 3 bytes in a zeroed word.
    if (i < s.size()) std::memcpy(&w, s.data() + i, s.size() - i);
    return size_t(mix(h ^ w ^ 0x9e3779b97f4a7c15ULL));
}

// Index keys are views into entries_[i].name, so entries_ must not change after construction;
// emplace skips a name already present, so the first entry with a name keeps it.
ZipArchive::ZipArchive(std::unique_ptr<ZipSource> source, std::vector<ZipEntryInfo> entries,
                       const ZipLimits& limits)
    : source_(std::move(source)), limits_(limits), entries_(std::move(entries)), index_(0, NameHash{random_seed()}) {
    index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(std::unique_ptr<ZipSource> source, const ZipLimits& limits) {
    auto dir = find_directory(*source);
    if (!dir) return Error{dir.error()};
    auto entries = read_directory(*source, *dir);
    if (!entries) return Error{entries.error()};
    if (auto r = assign_spans(*entries, dir->offset); !r) return Error{r.error()};
    // The constructor is private, so the pointer is built with new here.
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(source), std::move(*entries), limits));
}

Result<const ZipEntryInfo*> ZipArchive::entry(size_t index) const {
    if (index >= entries_.size()) return Error{"no entry at index " + std::to_string(index)};
    return &entries_[index];
}

std::optional<size_t> ZipArchive::find(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

Result<std::unique_ptr<ZipEntryReader>> ZipArchive::open_entry(size_t index) {
    if (index >= entries_.size()) return Error{"no entry at index " + std::to_string(index)};
    const ZipEntryInfo& e = entries_[index];
    // Bit 0: traditional encryption; bit 6: strong encryption; method 99: AES.
    if ((e.flags & 0x0041) != 0 || e.method == 99) return Error{"entry is encrypted"};

    uint8_t local[kLocalSize];
    // Local header: name length at +26, extra length at +28.
    if (auto r = source_->read_at(e.header_offset, local, sizeof local); !r) return Error{r.error()};
    if (le32(local) != kLocalSig) return Error{"local header not found"};
    // The data offset uses the local header's own name and extra lengths, which may differ from
    // the central ones.
    uint64_t data = e.header_offset + kLocalSize + le16(local + 26) + le16(local + 28);
    // data and data + compressed size must both stay within span_limit; the test is arranged so
    // that nothing overflows.
    if (data > e.span_limit || e.compressed_size > e.span_limit - data)
        return Error{"entry data overlaps the next entry or runs past its space"};

    // The input covers exactly compressed_size bytes starting at data.
    EntryInput input(*source_, data, e.compressed_size);
    switch (e.method) {
        case 0: return make_stored_reader(e, std::move(input));
        case 8: return make_deflate_reader(e, std::move(input));
        case 9: return make_deflate64_reader(e, std::move(input));
        case 12: return make_bzip2_reader(e, std::move(input));
        // Only the LZMA decoder takes the cap, since it bounds that decoder's dictionary.
        case 14: return make_lzma_reader(e, std::move(input), limits_.max_entry_bytes);
        case 93: return make_zstd_reader(e, std::move(input));
        case 95: return make_xz_reader(e, std::move(input));
        case 98: return make_ppmd_reader(e, std::move(input));
        default: return Error{"unsupported compression method " + std::to_string(e.method)};
    }
}

}  // namespace cellvet
