#include "workbook/package.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "util/saturating.h"
#include "workbook/foreign_format.h"
#include "util/text.h"
#include "workbook/entry_grants.h"
#include "zip/zip_archive.h"
#include "zip/zip_source.h"

namespace cellvet {
namespace {

constexpr uint64_t kReserveCap = 1048576;

// Part names compare without ASCII case, so "xl/Workbook.xml" and
// "xl/workbook.xml" name one part. Two entries for one part would let two
// readers see two different workbooks, so the package is refused. Sorting
// instead of hashing keeps a hostile directory from costing more than n log n.
// Returns the sorted folded names, the package's index of parts.
Result<std::vector<std::pair<std::string, size_t>>> check_unique_names(const ZipArchive& archive) {
    std::vector<std::pair<std::string, size_t>> names;
    names.reserve(archive.entry_count());
    for (size_t i = 0; i < archive.entry_count(); ++i)
        names.emplace_back(ascii_lower(archive.entry(i).value()->name), i);
    std::sort(names.begin(), names.end());
    // Of all colliding pairs, name the one met first in directory order.
    std::optional<std::pair<size_t, size_t>> first;
    for (size_t k = 1; k < names.size(); ++k) {
        if (names[k].first != names[k - 1].first) continue;
        if (!first || names[k].second < first->second) first = std::pair(names[k - 1].second, names[k].second);
    }
    if (!first) return names;
    const std::string& earlier = archive.entry(first->first).value()->name;
    const std::string& later = archive.entry(first->second).value()->name;
    if (earlier == later) return Error{fmt::format("duplicate zip entry {}", later)};
    return Error{fmt::format("duplicate zip entry {} (the same part as {}: part names ignore ASCII case)", later,
                             earlier)};
}

Error file_too_big(const std::string& path, uint64_t size, const LoadLimits& limits) {
    return Error{fmt::format("file {} is {} bytes, over the {}-byte cap", path, size, limits.max_file_bytes)};
}

}  // namespace

LoadLimits LoadLimits::large() {
    LoadLimits limits;
    for (uint64_t* cap : {&limits.max_file_bytes, &limits.max_total_uncompressed, &limits.max_entry_bytes,
                          &limits.max_sheets, &limits.max_cells_per_sheet, &limits.max_cells_per_workbook,
                          &limits.max_shared_strings})
        *cap *= kLargeFactor;
    return limits;
}

Package::Package(std::unique_ptr<ZipArchive> archive) : archive_(std::move(archive)) {}
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Result<Package> open_package(const std::string& path, const LoadLimits& limits) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Error{fmt::format("cannot stat {}: {}", path, std::strerror(errno))};
    if (uint64_t(st.st_size) > limits.max_file_bytes) return file_too_big(path, uint64_t(st.st_size), limits);

    // Non-blocking so that opening a FIFO cannot hang; reads use pread, which
    // the flag does not affect on regular files.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error{fmt::format("cannot open {}: {}", path, std::strerror(errno))};
    return open_package_fd(fd, path, limits);
}

Result<Package> open_package_fd(int fd, const std::string& path, const LoadLimits& limits) {
    // The size that bounds every read is the open file's own, in case the
    // path was replaced or the file grew since the first check.
    struct stat open_st;
    if (::fstat(fd, &open_st) != 0) {
        int err = errno;
        ::close(fd);
        return Error{fmt::format("cannot stat {}: {}", path, std::strerror(err))};
    }
    // A directory, FIFO or device gets this far; it fails as an archive.
    if (!S_ISREG(open_st.st_mode)) {
        ::close(fd);
        return Error{fmt::format("{} is not a readable zip/xlsx file: not a regular file", path)};
    }
    uint64_t size = open_st.st_size > 0 ? uint64_t(open_st.st_size) : 0;
    // The source owns the descriptor from here; the size cap is checked there.
    Result<Package> package = open_package(file_zip_source(fd, size), path, limits);
    if (package) package->file = FileIdentity{uint64_t(open_st.st_dev), uint64_t(open_st.st_ino)};
    return package;
}

Result<Package> open_package(std::unique_ptr<ZipSource> source, const std::string& label,
                             const LoadLimits& limits) {
    if (source->size() > limits.max_file_bytes) return file_too_big(label, source->size(), limits);
    if (auto foreign = compound_file_error(*source, label)) return Error{*foreign};
    auto archive = ZipArchive::open(std::move(source), ZipLimits{limits.max_entry_bytes});
    if (!archive) return Error{fmt::format("{} is not a readable zip/xlsx file: {}", label, archive.error())};

    uint64_t declared = 0;
    for (size_t i = 0; i < (*archive)->entry_count(); ++i) {
        auto entry = (*archive)->entry(i);
        if (!entry) return Error{fmt::format("cannot list zip entries: {}", entry.error())};
        declared = saturating_add(declared, (*entry)->uncompressed_size);
        if (declared > limits.max_total_uncompressed)
            return Error{fmt::format("workbook uncompressed size over the {}-byte cap (zip bomb guard)",
                                     limits.max_total_uncompressed)};
    }
    auto unique = check_unique_names(**archive);
    if (!unique) return Error{unique.error()};
    Package package(std::move(*archive));
    package.limits = limits;
    package.set_part_index(std::move(*unique));
    if (auto foreign = open_document_error(package, label)) return Error{*foreign};
    return package;
}

std::optional<size_t> Package::find_part(std::string_view name) const {
    if (auto exact = archive_->find(name)) return exact;
    const std::string folded = ascii_lower(name);
    auto it = std::lower_bound(folded_.begin(), folded_.end(), folded,
                               [](const auto& entry, const std::string& key) { return entry.first < key; });
    if (it == folded_.end() || it->first != folded) return std::nullopt;
    return it->second;
}

namespace {

// Reads one entry, stopping one byte past `stop_after` (at most the entry cap).
Result<std::string> read_entry_upto(Package& package, std::string_view name, uint64_t stop_after) {
    ZipArchive& archive = package.archive();
    const LoadLimits& limits = package.limits;
    auto index = package.find_part(name);
    if (!index)
        return Error{fmt::format("cannot read zip entry {}: specified file not found in archive", name)};
    auto reader = archive.open_entry(*index);
    if (!reader) return Error{fmt::format("cannot read zip entry {}: {}", name, reader.error())};

    uint64_t declared = archive.entry(*index).value()->uncompressed_size;
    if (declared > limits.max_entry_bytes)
        return Error{fmt::format("zip entry {} is {} bytes, over the {}-byte cap", name, declared,
                                 limits.max_entry_bytes)};

    // The declared size is only a hint: a lying one must not make us
    // allocate up to the cap before any data has arrived.
    size_t reserve = size_t(std::min(declared, kReserveCap));
    std::string bytes;
    // One byte past the cap is enough to tell that a stream runs on.
    if (auto r = (*reader)->read_all(bytes, std::min(stop_after, limits.max_entry_bytes) + 1, reserve); !r)
        return Error{fmt::format("cannot read zip entry {}: {}", name, r.error())};
    if (bytes.size() > limits.max_entry_bytes)
        return Error{fmt::format("zip entry {} exceeds the {}-byte cap while reading", name,
                                 limits.max_entry_bytes)};
    return bytes;
}

}  // namespace

Result<std::string> read_entry_uncounted(Package& package, std::string_view name) {
    return read_entry_upto(package, name, package.limits.max_entry_bytes);
}

Result<std::optional<std::string>> read_entry_within(Package& package, std::string_view name, uint64_t grant) {
    Result<std::string> bytes = read_entry_upto(package, name, grant);
    if (!bytes) return Error{bytes.error()};
    if (bytes->size() > grant) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*bytes));
}

uint64_t declared_entry_size(const Package& package, std::string_view name) {
    const ZipArchive& archive = package.archive();
    auto index = package.find_part(name);
    if (!index) return 0;
    return archive.entry(*index).value()->uncompressed_size;
}

Result<void> count_read(Package& package, uint64_t bytes) {
    package.actual_total = saturating_add(package.actual_total, bytes);
    if (package.actual_total > package.limits.max_total_uncompressed)
        return Error{fmt::format("workbook uncompressed size over the {}-byte cap (zip bomb guard: actual bytes read)",
                                 package.limits.max_total_uncompressed)};
    return {};
}

Result<std::string> read_entry(Package& package, std::string_view name) {
    Result<std::string> bytes = read_entry_uncounted(package, name);
    if (!bytes) return bytes;
    if (Result<void> counted = count_read(package, bytes->size()); !counted) return Error{counted.error()};
    return bytes;
}

bool has_entry(const Package& package, std::string_view name) {
    return package.find_part(name).has_value();
}

}  // namespace cellvet
