// Builds small .xlsx packages in memory for tests, and writes them to
// temporary files that are removed afterwards.
#pragma once

#include <string>
#include <vector>

namespace cellvet {

struct PackagePart {
    std::string name;
    std::string data;
    bool deflate = true;  // otherwise stored
};

// A ZIP archive holding the parts in order.
std::string zip_bytes(const std::vector<PackagePart>& parts);

// The parts of a workbook whose sheets are named as given, each with the
// matching worksheet body (the XML inside <worksheet>). Sheets are linked by
// rId1.. to xl/worksheets/sheet1.xml..
std::vector<PackagePart> workbook_parts(const std::vector<std::pair<std::string, std::string>>& sheets);

// A file under the system's temporary directory, deleted when this goes.
class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& suffix = ".xlsx");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace cellvet
