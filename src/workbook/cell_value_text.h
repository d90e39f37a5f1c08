// The cached value of a stored cell, worked out from its `t` attribute and its
// <v> text. Worksheets and external link parts store values the same way but
// read them by different rules: a link part knows no dates, keeps "str" texts
// as written, takes only "true" as written for TRUE, keeps an empty value as
// an empty text and warns only about a shared string index out of range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"
#include "workbook/part_values.h"
#include "workbook/shared_strings.h"

namespace cellvet {

enum class ValueRules : uint8_t { Worksheet, ExternalLink };

enum class CellType : uint8_t { Number, Bool, Error, Shared, Str, InlineStr, Date };

// The type a `t` attribute names; missing, "n" and unknown words are Number,
// and so are the words the rules do not know.
CellType cell_type(std::optional<std::string_view> t, ValueRules rules);

struct CellValueText {
    CellType type = CellType::Number;
    std::optional<std::string_view> raw;  // the <v> text as stored, or none
};

struct DecodedValue {
    CellValue value;
    std::string problem;  // a warning about the value, or ""
};

// Never called for inline strings, whose text is not in <v>. A shared string
// becomes a view of the table's copy; any other text is added to `store`.
DecodedValue decode_cell_value(const CellValueText& cell, ValueRules rules, const SharedStrings& strings,
                               TextStore& store, DateSystem date_system);

}  // namespace cellvet
