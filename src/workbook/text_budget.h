// Formula texts the reader makes from shared pieces: a shared formula
// translated for every member of its group. A small part can ask for enormous
// amounts of them (one long master, a million members), so one load creates
// at most this many bytes.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "workbook/package.h"

namespace cellvet {

struct TextBudget {
    uint64_t cap = LoadLimits{}.max_total_uncompressed;
    uint64_t used = 0;

    // Counts `n` more bytes; false once the total is over the cap.
    bool take(uint64_t n) {
        used = n > std::numeric_limits<uint64_t>::max() - used ? std::numeric_limits<uint64_t>::max() : used + n;
        return used <= cap;
    }
    std::string error() const {
        return "cell texts from shared strings and shared formulas over the " + std::to_string(cap) + "-byte cap";
    }
};

}  // namespace cellvet
