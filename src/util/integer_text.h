// Parsers for unsigned decimal integers as they appear in package parts,
// formulas and system files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cellvet {

// An unsigned decimal number: an optional leading '+', then ASCII digits only,
// without overflow of 64 bits.
std::optional<uint64_t> parse_u64(std::string_view text);
// The same within 32 bits.
std::optional<uint32_t> parse_u32(std::string_view text);

}  // namespace cellvet
