// Saturating arithmetic for running totals that hostile input could push past
// the range of the type: a sum stuck at the maximum still exceeds every cap.
#pragma once

#include <cstdint>

namespace cellvet {

constexpr uint64_t saturating_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace cellvet
