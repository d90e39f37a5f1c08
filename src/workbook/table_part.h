// Table parts (xl/tables/tableN.xml), reached through a worksheet's
// relationships: the tables whose structured references formulas use.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"
#include "model/model.h"

namespace cellvet {

// The table described by one table part; its sheet index is left at 0.
Result<Table> parse_table_part(std::string_view bytes);

// The relationships part of a package entry: xl/worksheets/_rels/sheet1.xml.rels
// for xl/worksheets/sheet1.xml.
std::string relationships_entry(std::string_view entry);

// A relationship target resolved against the folder of the entry that owns
// the relationship ("../tables/table1.xml" from xl/worksheets/sheet1.xml is
// xl/tables/table1.xml); an absolute target ("/xl/...") is taken as it is.
std::string resolve_relative_target(std::string_view owner_entry, std::string_view target);

// Whether a relationship type names a table part.
bool is_table_relationship(std::string_view type);

}  // namespace cellvet
