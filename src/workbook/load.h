// The reader's entry point: a path in, a complete Workbook or one error line out.
#pragma once

#include <string>

#include "util/result.h"
#include "model/model.h"
#include "util/work_budget.h"
#include "workbook/package.h"

namespace cellvet {

// What a run may spend: the reader's caps and the work budget of the
// analyses. `large()` raises both by kLargeFactor, for trusted big files.
struct RunLimits {
    LoadLimits load;
    uint64_t work_units = kDefaultWorkUnits;
    static RunLimits large() { return {LoadLimits::large(), kDefaultWorkUnits * kLargeFactor}; }
};

// Reads the .xlsx package at `path` (used as given; links are followed) under
// every cap of the reader. No partial workbook is ever returned.
Result<Workbook> load_workbook(const std::string& path, const LoadLimits& limits = {});
// The same over a file already open for reading (ownership of `fd` passes to
// the reader); `label` stands for the path in errors.
Result<Workbook> load_workbook_fd(int fd, const std::string& label, const LoadLimits& limits = {});
// The same over a package held in memory; `label` stands for the path in errors.
Result<Workbook> load_workbook_bytes(std::string bytes, const std::string& label,
                                     const LoadLimits& limits = {});

}  // namespace cellvet
