/*
 * Writes a cell group as two members into the object the caller has open.
 */
#include "util/cell_group.h"

#include "util/json_writer.h"

namespace cellvet {

void write_cell_group(JsonWriter& out, const std::optional<CellGroup>& group) {
    if (!group) return;
    out.member("range", group->range);
    out.member("count", group->count);
}

}  // namespace cellvet
