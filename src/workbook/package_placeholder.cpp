// Stand-in for the ZIP package reader until it is built: checks that the file
// exists and refuses to read it.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "workbook/package.h"

namespace cellvet {

class ZipArchive {};

Package::Package(std::unique_ptr<ZipArchive> archive) : archive_(std::move(archive)) {}
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Result<Package> open_package(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Error{"cannot stat " + path + ": " + std::strerror(errno)};
    return Error{path + " is not a readable zip/xlsx file: the package reader is not built yet"};
}

Result<std::string> read_entry(Package&, std::string_view name) {
    return Error{"cannot read zip entry " + std::string(name) + ": specified file not found in archive"};
}

bool has_entry(const Package&, std::string_view) { return false; }

}  // namespace cellvet
