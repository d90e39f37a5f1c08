// Package access: the .xlsx file opened as a ZIP archive under the reader's caps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_identity.h"
#include "util/result.h"

namespace cellvet {

// The reader's caps. A value equal to its cap is accepted.
struct LoadLimits {
    uint64_t max_file_bytes = 52428800;
    uint64_t max_total_uncompressed = 209715200;
    uint64_t max_entry_bytes = 104857600;
    uint64_t max_sheets = 1000;
    uint64_t max_cells_per_sheet = 1048576;
    // Twice a full sheet: every later pass costs memory and time per cell, so
    // the workbook as a whole is held to this many cells too.
    uint64_t max_cells_per_workbook = 2097152;
    uint64_t max_shared_strings = 1000000;
    // Not a cap on loading: a longer formula is kept, with a warning.
    uint64_t max_formula_chars = 8192;
    // Not a cap either: how many sheets may be read at once. Any count gives
    // the same workbook.
    unsigned threads = 1;

    // For trusted big files: every cap on loading times kLargeFactor.
    static LoadLimits large();
};

// How much `LoadLimits::large()` raises the caps (and a run's work budget).
inline constexpr uint64_t kLargeFactor = 8;

class ZipArchive;
class ZipSource;

// An open package and the running total of bytes decompressed during one load.
class Package {
public:
    Package(std::unique_ptr<ZipArchive> archive);
    Package(Package&&) noexcept;
    Package& operator=(Package&&) noexcept;
    ~Package();

    ZipArchive& archive() { return *archive_; }
    const ZipArchive& archive() const { return *archive_; }
    uint64_t actual_total = 0;
    LoadLimits limits;
    // The file the package was read from; absent for bytes held in memory.
    std::optional<FileIdentity> file;

    // The entry of part `name`, compared without ASCII case as part names
    // are: a relationship may name "sharedStrings.xml" for the entry
    // "xl/SharedStrings.xml". Unambiguous, as names differing only in case
    // are refused when the package opens.
    std::optional<size_t> find_part(std::string_view name) const;
    // (ASCII-lowered name, entry) of every entry, sorted.
    void set_part_index(std::vector<std::pair<std::string, size_t>> folded) { folded_ = std::move(folded); }
    const std::vector<std::pair<std::string, size_t>>& part_index() const { return folded_; }

private:
    std::unique_ptr<ZipArchive> archive_;
    std::vector<std::pair<std::string, size_t>> folded_;
};

// Checks the file (stat, size cap), opens it as a ZIP archive and checks the
// sum of declared uncompressed sizes; nothing is decompressed yet.
Result<Package> open_package(const std::string& path, const LoadLimits& limits = {});
// The same checks over a file already open for reading; takes ownership of
// `fd`. `label` names the file in errors.
Result<Package> open_package_fd(int fd, const std::string& label, const LoadLimits& limits = {});
// The same checks over bytes from any source; `label` names it in errors.
Result<Package> open_package(std::unique_ptr<ZipSource> source, const std::string& label,
                             const LoadLimits& limits = {});

// The decompressed bytes of one entry, under the per-entry and whole-load caps.
Result<std::string> read_entry(Package& package, std::string_view name);
// The same under the per-entry cap only, for entries read side by side: it
// only reads the archive, so several threads may call it at once. Each
// result is then counted with count_read, in the order of a sequential load.
Result<std::string> read_entry_uncounted(Package& package, std::string_view name);
// Adds `bytes` decompressed bytes to the load's total; an error once the
// total is over the whole-load cap.
Result<void> count_read(Package& package, uint64_t bytes);
bool has_entry(const Package& package, std::string_view name);

}  // namespace cellvet
