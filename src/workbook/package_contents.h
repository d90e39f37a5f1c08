// What a package holds beside its sheets that can run code or reach outside
// the file, found by part name; connections are read for their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "workbook/package.h"

namespace cellvet {

// Never fails: a connections part that cannot be read counts as one
// connection without a name.
PackageContents survey_package(Package& package);

// The `name` of each <connection> of xl/connections.xml that reads from
// outside the file, at most `max`: the workbook's own data model and
// worksheet ranges feeding it are left out. None when the part is no XML.
std::optional<std::vector<std::string>> parse_connection_names(std::string_view bytes, size_t max);

}  // namespace cellvet
