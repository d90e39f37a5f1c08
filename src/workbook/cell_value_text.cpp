/*
 * Turns a stored cell's t attribute and <v> text into a CellValue plus an optional warning.
 * cell_type maps the attribute under the chosen rules. decode_cell_value keeps "str" text
 * untrimmed, trims the rest and dispatches by type to helpers that add texts not taken from shared
 * strings to the TextStore.
 */
#include "workbook/cell_value_text.h"

#include "util/integer_text.h"
#include "util/text.h"
#include "workbook/ooxml_escapes.h"

namespace cellvet {
namespace {

DecodedValue plain(CellValue value) {
    DecodedValue decoded;
    decoded.value = std::move(value);
    return decoded;
}

DecodedValue warned(CellValue value, std::string problem) {
    DecodedValue decoded = plain(std::move(value));
    decoded.problem = std::move(problem);
    return decoded;
}

// Worksheets accept any ASCII casing of "true" ("TRUE", "True"); links accept only "1" or
// lower-case "true". Anything else is FALSE.
bool is_true_text(std::string_view v, ValueRules rules) {
    if (v == "1") return true;
    if (rules == ValueRules::ExternalLink) return v == "true";
    return ascii_iequal(v, "true");
}

DecodedValue shared_string(std::string_view v, ValueRules rules, const SharedStrings& strings, TextStore& store) {
    auto index = parse_u64(v);
    if (!index) {
        // For a link, an unparsable index gives a default DecodedValue with no warning.
        if (rules == ValueRules::ExternalLink) return {};
        return warned(CellValue::empty(), "bad shared string index '" + std::string(v) + "'");
    }
    // An index past the table becomes a #VALUE! error, not an empty cell.
    if (*index >= strings.size())
        return warned(CellValue::make_error(store.add("#VALUE!")),
                      "shared string index " + std::to_string(*index) + " out of range");
    return plain(CellValue::make_text(strings.text(size_t(*index))));
}

DecodedValue date_value(std::string_view v, TextStore& store, DateSystem date_system) {
    // An empty date text gives a default value without a warning.
    if (v.empty()) return {};
    if (auto serial = parse_iso8601_serial(v, date_system)) return plain(CellValue::make_number(*serial));
    return warned(CellValue::make_text(store.add(v)), "unparsable date value '" + std::string(v) + "'");
}

DecodedValue number_value(std::string_view v, ValueRules rules, TextStore& store) {
    if (auto x = parse_decimal_float(v)) return plain(CellValue::make_number(*x));
    // Links keep any unparsable text, "" included, as text without a warning; worksheets leave an
    // empty value at its default and warn about the rest.
    if (rules == ValueRules::ExternalLink) return plain(CellValue::make_text(store.add(v)));
    if (v.empty()) return {};
    return warned(CellValue::make_text(store.add(v)), "unparsable numeric value '" + std::string(v) + "'");
}

}  // namespace

CellType cell_type(std::optional<std::string_view> t, ValueRules rules) {
    if (!t) return CellType::Number;
    if (*t == "s") return CellType::Shared;
    if (*t == "str") return CellType::Str;
    if (*t == "b") return CellType::Bool;
    if (*t == "e") return CellType::Error;
    // Links stop here, so "inlineStr" and "d" in a link part read as Number.
    if (rules == ValueRules::ExternalLink) return CellType::Number;
    if (*t == "inlineStr") return CellType::InlineStr;
    if (*t == "d") return CellType::Date;
    return CellType::Number;
}

DecodedValue decode_cell_value(const CellValueText& cell, ValueRules rules, const SharedStrings& strings,
                               TextStore& store, DateSystem date_system) {
    // Under link rules "str" text is stored as written; under worksheet rules its OOXML escapes
    // are decoded first.
    bool link = rules == ValueRules::ExternalLink;
    if (!cell.raw) {
        // An empty <cell/> of a link part is FALSE when typed "b".
        if (link && cell.type == CellType::Bool) return plain(CellValue::make_bool(false));
        return {};
    }
    // A formula's text result is kept exactly as stored; spaces are part of it.
    if (cell.type == CellType::Str)
        return plain(CellValue::make_text(store.add(link ? *cell.raw : std::string_view(decode_ooxml_escapes(*cell.raw)))));
    // Trimming strips Unicode white space, so " 12 " parses as 12 and " TRUE " as TRUE.
    std::string_view v = trim_ws(*cell.raw);
    switch (cell.type) {
        case CellType::Bool: return plain(CellValue::make_bool(is_true_text(v, rules)));
        case CellType::Error: return plain(CellValue::make_error(store.add(v)));
        case CellType::Shared: return shared_string(v, rules, strings, store);
        case CellType::Date: return date_value(v, store, date_system);
        case CellType::Number:
        case CellType::Str:
        case CellType::InlineStr: break;
    }
    return number_value(v, rules, store);
}

}  // namespace cellvet
