// A ZIP archive reader: the central directory is listed once when the archive
// opens, names are found through a hash index, and each entry streams its
// decompressed bytes with the CRC-32 checked at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"
#include "zip/zip_entry_reader.h"
#include "zip/zip_source.h"

namespace cellvet {

// The caps the archive's owner sets; the container knows nothing of what its
// entries hold.
struct ZipLimits {
    // The owner never reads an entry past this many bytes, so no decoder needs
    // a window (an LZMA dictionary) larger than that.
    uint64_t max_entry_bytes = 0;
};

class ZipArchive {
public:
    // Reads the end record (ZIP64 included) and the whole central directory.
    static Result<std::unique_ptr<ZipArchive>> open(std::unique_ptr<ZipSource> source, const ZipLimits& limits);
    // Readers and the name index point into the archive: it stays in place.
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    size_t entry_count() const { return entries_.size(); }
    // Metadata of entry `index` in central-directory order.
    Result<const ZipEntryInfo*> entry(size_t index) const;
    // The first entry with exactly this name.
    std::optional<size_t> find(std::string_view name) const;
    // A decompressing reader over entry `index`; the archive must outlive it.
    Result<std::unique_ptr<ZipEntryReader>> open_entry(size_t index);

private:
    struct NameHash {
        uint64_t seed;
        size_t operator()(std::string_view s) const;
    };

    ZipArchive(std::unique_ptr<ZipSource> source, std::vector<ZipEntryInfo> entries, const ZipLimits& limits);

    std::unique_ptr<ZipSource> source_;
    ZipLimits limits_;
    std::vector<ZipEntryInfo> entries_;
    std::unordered_map<std::string_view, size_t, NameHash> index_;
};

}  // namespace cellvet
