// The reader's entry point: a path in, a complete Workbook or one error line out.
#pragma once

#include <string>

#include "util/result.h"
#include "workbook/model.h"

namespace cellvet {

// Reads the .xlsx package at `path` (used as given; links are followed) under
// every cap of the reader. No partial workbook is ever returned.
Result<Workbook> load_workbook(const std::string& path);

}  // namespace cellvet
