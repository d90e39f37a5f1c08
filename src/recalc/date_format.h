// TEXT of a number in a date or time section of a format: "yyyy-mm-dd",
// "h:mm AM/PM", "[h]:mm:ss.000".
#pragma once

#include <optional>

#include "recalc/eval_value.h"
#include "recalc/format_sections.h"

namespace cellvet {

// The serial `x` shown by the section; "#VALUE!" for a negative value or a
// date past 9999-12-31 (a lone elapsed count such as [h] shows either);
// nullopt for codes outside what is read.
std::optional<EvalValue> format_date_section(double x, const FormatSection& section, bool date1904);

}  // namespace cellvet
