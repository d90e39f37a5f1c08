// Readers for the two methods no streaming library serves directly:
// Deflate64 through our own decoder, PPMd through libarchive.
#include <archive.h>
#include <archive_entry.h>

#include <cstring>

#include "zip/inflate64.h"
#include "zip/zip_entry_reader.h"

namespace cellvet {
namespace {

class Deflate64Reader final : public ZipEntryReader {
public:
    Deflate64Reader(const ZipEntryInfo& info, EntryInput input)
        : ZipEntryReader(info, std::move(input)), inflate_([this] { return input_.next(); }) {}

private:
    Result<size_t> decode(char* buf, size_t len) override { return inflate_.read(buf, len); }

    Inflate64 inflate_;
};

// Appends the low 16 bits of v in little-endian order, the byte order of ZIP header fields; put32
// writes the low half first.
void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// libarchive decodes PPMd only inside a ZIP it reads itself, so the entry is
// handed over as a one-entry archive built in memory.
class PpmdReader final : public ZipEntryReader {
public:
    PpmdReader(const ZipEntryInfo& info, EntryInput input) : ZipEntryReader(info, std::move(input)) {}
    ~PpmdReader() override {
        if (archive_ != nullptr) archive_read_free(archive_);
    }

private:
    static constexpr uint32_t kMethod = 98;

    Result<void> start() {
        // The archive built here has only 32-bit size fields and no Zip64 records, so sizes of
        // 0xFFFFFFFF or more are refused.
        if (info_.compressed_size >= 0xFFFFFFFF || info_.uncompressed_size >= 0xFFFFFFFF)
            return Error{"PPMd entry too large"};
        // The whole compressed entry is loaded, because it has to sit inside the archive built in
        // memory.
        auto data = input_.rest();
        if (!data) return Error{data.error()};
        uint32_t csize = uint32_t(info_.compressed_size), usize = uint32_t(info_.uncompressed_size);
        // central=false writes the local header; central=true writes the central directory header.
        // That header adds a version-made-by field, then the comment, disk, attribute and offset
        // fields. Both end with the one-byte name.
        auto header = [&](bool central) {
            put32(zip_, central ? 0x02014b50 : 0x04034b50);
            if (central) put16(zip_, 63);
            put16(zip_, 63);  // version needed
            put16(zip_, 0);   // flags
            put16(zip_, kMethod);
            put32(zip_, 0);  // time and date
            put32(zip_, info_.crc32);
            put32(zip_, csize);
            put32(zip_, usize);
            put16(zip_, 1);  // name length
            put16(zip_, 0);  // extra length
            if (central) {
                put32(zip_, 0);  // comment length, disk
                put16(zip_, 0);  // internal attributes
                put32(zip_, 0);  // external attributes
                // The offset is 0 because the local header starts zip_.
                put32(zip_, 0);  // local header offset
            }
            zip_ += 'e';
        };
        header(false);
        zip_ += *data;
        // The central directory starts right after the compressed data.
        uint32_t cd_offset = uint32_t(zip_.size());
        header(true);
        uint32_t cd_size = uint32_t(zip_.size()) - cd_offset;
        // End of central directory record: one entry on this disk and one in total, then the
        // directory's size and offset, and an empty comment.
        put32(zip_, 0x06054b50);
        put32(zip_, 0);  // disk numbers
        put16(zip_, 1);
        put16(zip_, 1);
        put32(zip_, cd_size);
        put32(zip_, cd_offset);
        put16(zip_, 0);

        // zip_ is a member, so the bytes handed to the archive live as long as archive_ does.
        archive_ = archive_read_new();
        if (archive_ == nullptr) return Error{"out of memory"};
        archive_entry* entry = nullptr;
        // After reading the only header, the archive is positioned at that entry's data, ready for
        // archive_read_data.
        if (archive_read_support_format_zip(archive_) != ARCHIVE_OK ||
            archive_read_open_memory(archive_, zip_.data(), zip_.size()) != ARCHIVE_OK ||
            archive_read_next_header(archive_, &entry) != ARCHIVE_OK)
            return library_error();
        return {};
    }

    Error library_error() const {
        // Adds libarchive's own message when one is available.
        const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
        return Error{std::string("invalid PPMd data") + (text ? std::string(": ") + text : "")};
    }

    Result<size_t> decode(char* buf, size_t len) override {
        // The archive is built on the first decode, so creating the reader reads no bytes.
        if (archive_ == nullptr) {
            if (auto r = start(); !r) return Error{r.error()};
        }
        // archive_read_data returns a byte count, 0 at the end of the entry, or a negative value
        // on failure.
        la_ssize_t n = archive_read_data(archive_, buf, len);
        if (n < 0) return library_error();
        return size_t(n);
    }

    std::string zip_;
    archive* archive_ = nullptr;
};

}  // namespace

EntryReaderPtr make_deflate64_reader(const ZipEntryInfo& info, EntryInput input) {
    return EntryReaderPtr(new Deflate64Reader(info, std::move(input)));
}

EntryReaderPtr make_ppmd_reader(const ZipEntryInfo& info, EntryInput input) {
    return EntryReaderPtr(new PpmdReader(info, std::move(input)));
}

}  // namespace cellvet
