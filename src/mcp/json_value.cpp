/*
 * Writes an nlohmann JSON value through JsonWriter by recursing over its type. json_compact runs
 * this inside json_text with the compact, key-sorted style.
 */
#include "mcp/json_value.h"

namespace cellvet {

void write_json_value(JsonWriter& out, const SortedJson& value) {
    using value_t = SortedJson::value_t;
    switch (value.type()) {
        case value_t::null:
        case value_t::discarded:
        // These three kinds have no JSON text of their own and are written as null.
        case value_t::binary: out.null(); return;
        case value_t::boolean: out.boolean(value.get<bool>()); return;
        case value_t::number_integer: out.number(value.get<int64_t>()); return;
        case value_t::number_unsigned: out.number(value.get<uint64_t>()); return;
        case value_t::number_float: out.number(value.get<double>()); return;
        case value_t::string: out.string(value.get_ref<const std::string&>()); return;
        case value_t::array:
            out.begin_array();
            for (const SortedJson& item : value) write_json_value(out, item);
            out.end_array();
            return;
        case value_t::object:
            out.begin_object();
            // Members come out in the container's iteration order, which for nlohmann::json's
            // std::map storage is byte order of the keys.
            for (auto it = value.begin(); it != value.end(); ++it) {
                out.key(it.key());
                write_json_value(out, it.value());
            }
            out.end_object();
            return;
    }
}

std::string json_compact(const SortedJson& value) {
    return json_text(JsonStyle::CompactSorted, [&](JsonWriter& out) { write_json_value(out, value); });
}

}  // namespace cellvet
