/*
 * Parses unsigned decimal text digit by digit and rejects overflow before it can happen; the
 * 32-bit parser narrows the 64-bit result.
 */
#include "util/integer_text.h"

#include <limits>

namespace cellvet {

std::optional<uint64_t> parse_u64(std::string_view text) {
    // A lone "+" becomes empty here and is rejected.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = uint64_t(c - '0');
        // Ensures value * 10 + digit stays at or below the maximum. "18446744073709551615" parses,
        // while "18446744073709551616" fails at its last digit.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
    auto value = parse_u64(text);
    if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return uint32_t(*value);
}

}  // namespace cellvet
