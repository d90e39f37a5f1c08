// The read_range tool's report: the cells of a range or a whole sheet as an
// agent reads them (value, type, formula, and the recomputed value where it
// differs from the cached one), cut to a token budget and paged.
#pragma once

#include <optional>
#include <string>

#include "model/model.h"
#include "report/shape_options.h"
#include "util/result.h"

namespace cellvet {

struct RangeRequest {
    std::optional<std::string> sheet;  // the first sheet when absent
    std::optional<std::string> range;  // "B2:D9" or "C4"; the sheet's used cells when absent
};

// The JSON text of the page, or a message naming the sheet or range that
// does not exist. `work_units` bounds the recalculation behind "recalculated".
Result<std::string> read_range_json(const Workbook& workbook, const std::string& file, const RangeRequest& request,
                                    const ShapeOptions& shape, uint64_t work_units);

}  // namespace cellvet
