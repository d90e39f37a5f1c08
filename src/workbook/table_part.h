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

// Whether a relationship type names a table part.
bool is_table_relationship(std::string_view type);

}  // namespace cellvet
