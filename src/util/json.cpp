/*
 * Writes nlohmann JSON values as text through one recursive writer, either pretty with a two-space
 * indent or compact, with floats written by float_json. Keys come out in the value type's own
 * iteration order: declared order for OrderedJson, byte order for SortedJson. to_sorted converts
 * an ordered value into a sorted one.
 */
#include "util/json.h"

#include "util/float_text.h"

namespace cellvet {
namespace {

// A negative indent means compact output: no line breaks and no padding.
void newline(std::string& out, int indent, int depth) {
    if (indent < 0) return;
    out += '\n';
    out.append(size_t(indent * depth), ' ');
}

template <class J>
void write(std::string& out, const J& v, int indent, int depth) {
    using nlohmann::detail::value_t;
    // Discarded and binary values are written as null, so the text stays valid JSON.
    switch (v.type()) {
        case value_t::null:
        case value_t::discarded: out += "null"; return;
        case value_t::boolean: out += v.template get<bool>() ? "true" : "false"; return;
        case value_t::number_integer: out += std::to_string(v.template get<int64_t>()); return;
        case value_t::number_unsigned: out += std::to_string(v.template get<uint64_t>()); return;
        case value_t::number_float: out += float_json(v.template get<double>()); return;
        case value_t::string: append_json_string(out, v.template get_ref<const std::string&>()); return;
        case value_t::binary: out += "null"; return;
        case value_t::array: {
            // Empty containers stay on one line in both styles.
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ',';
                first = false;
                // Each element starts on its own line one level deeper, and the closing bracket
                // returns to the container's depth: pretty [1] is written "[\n  1\n]".
                newline(out, indent, depth + 1);
                write(out, item, indent, depth + 1);
            }
            newline(out, indent, depth);
            out += ']';
            return;
        }
        case value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                newline(out, indent, depth + 1);
                append_json_string(out, it.key());
                // Only pretty output puts a space after the colon.
                out += indent < 0 ? ":" : ": ";
                write(out, it.value(), indent, depth + 1);
            }
            newline(out, indent, depth);
            out += '}';
            return;
        }
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    // Writes the high nibble, then the low nibble, as lowercase hex.
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Depth 0 with indent 2, and no trailing line feed.
std::string json_pretty(const OrderedJson& value) {
    std::string out;
    write(out, value, 2, 0);
    return out;
}
std::string json_pretty(const SortedJson& value) {
    std::string out;
    write(out, value, 2, 0);
    return out;
}
// Indent -1 selects the compact layout.
std::string json_compact(const OrderedJson& value) {
    std::string out;
    write(out, value, -1, 0);
    return out;
}
std::string json_compact(const SortedJson& value) {
    std::string out;
    write(out, value, -1, 0);
    return out;
}

SortedJson to_sorted(const OrderedJson& value) {
    using nlohmann::detail::value_t;
    switch (value.type()) {
        case value_t::object: {
            SortedJson out = SortedJson::object();
            // Inserting into SortedJson's object puts the keys in byte order, whatever order they
            // are inserted in.
            for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = to_sorted(it.value());
            return out;
        }
        case value_t::array: {
            SortedJson out = SortedJson::array();
            for (const auto& item : value) out.push_back(to_sorted(item));
            return out;
        }
        case value_t::null: return nullptr;
        case value_t::boolean: return value.get<bool>();
        // Keeps the numeric kind, so integers stay integers and floats still print with a
        // fraction.
        case value_t::number_integer: return value.get<int64_t>();
        case value_t::number_unsigned: return value.get<uint64_t>();
        case value_t::number_float: return value.get<double>();
        case value_t::string: return value.get<std::string>();
        // Discarded and binary values become null, as write prints them.
        default: return nullptr;
    }
}

}  // namespace cellvet
