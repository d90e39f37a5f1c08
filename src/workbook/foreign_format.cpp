/*
 * Recognises two spreadsheet formats the reader does not take and gives an error naming the
 * format. compound_file_error looks at the first eight bytes of the raw source before any ZIP
 * parsing. open_document_error looks at the "mimetype" entry of an already opened package. Each
 * returns a message, or nothing so that loading goes on.
 */
#include "workbook/foreign_format.h"

#include <fmt/format.h>

#include <cstring>

#include "zip/zip_archive.h"

namespace cellvet {

std::optional<std::string> compound_file_error(ZipSource& source, const std::string& label) {
    static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    unsigned char head[8];
    // A source shorter than the signature, or one whose read fails, is not treated as a compound
    // file, so the ZIP open reports its own fault.
    if (source.size() < sizeof head || !source.read_at(0, head, sizeof head)) return std::nullopt;
    if (std::memcmp(head, kSignature, sizeof head) != 0) return std::nullopt;
    return fmt::format(
        "{} is an OLE2 compound file: an Excel 97-2003 workbook (.xls) or a password-protected workbook, which "
        "cellvet does not read; save it as an unprotected .xlsx",
        label);
}

std::optional<std::string> open_document_error(Package& package, const std::string& label) {
    ZipArchive& archive = package.archive();
    // A package that has a workbook part is treated as .xlsx even if it also carries a "mimetype"
    // entry.
    if (!archive.find("mimetype") || archive.find("xl/workbook.xml")) return std::nullopt;
    Result<std::string> mimetype = read_entry_uncounted(package, "mimetype");
    if (!mimetype) return std::nullopt;
    constexpr std::string_view kOpenDocument = "application/vnd.oasis.opendocument.";
    // At most 100 characters are kept, which bounds how much a long mimetype can put into the
    // message.
    const std::string_view type = std::string_view(*mimetype).substr(0, 100);
    if (!type.starts_with(kOpenDocument)) return std::nullopt;
    if (type == "application/vnd.oasis.opendocument.spreadsheet")
        return fmt::format("{} is an OpenDocument spreadsheet (.ods), which cellvet does not read; save it as .xlsx",
                           label);
    // Any other OpenDocument type is named by what follows the shared prefix, for example "text".
    return fmt::format("{} is an OpenDocument file ({}), not an .xlsx workbook", label,
                       type.substr(kOpenDocument.size()));
}

}  // namespace cellvet
