// Spreadsheets in formats the reader does not take, recognised by their
// signatures so that the error names the format instead of a ZIP fault.
#pragma once

#include <optional>
#include <string>

#include "workbook/package.h"
#include "zip/zip_source.h"

namespace cellvet {

// The error for an OLE2 compound file (.xls, or an .xlsx under a password),
// or nothing.
std::optional<std::string> compound_file_error(ZipSource& source, const std::string& label);

// The error for an OpenDocument package (.ods): a ZIP archive whose
// "mimetype" entry names an OpenDocument type and that has no workbook part.
std::optional<std::string> open_document_error(Package& package, const std::string& label);

}  // namespace cellvet
