// A bound on the work of one run, so that any workbook within the reader's
// caps is analysed in seconds. The caps bound what a file holds; they do not
// bound what it asks for (a million formulas each reading a million cells),
// which is what this counts.
//
// One work unit is one step whose count the file controls:
// - the evaluator: one formula cell computed, one stored cell read through a
//   range, one sixteen characters of formula text parsed for evaluation
//   (a defined name with relative references is parsed again in every cell
//   that uses it), one defined name looked up;
// - the audit's circular-reference search: one precedent collected (each
//   formula cell found inside a range or through a name) and one edge tried.
// A unit costs roughly 30-80 ns of processor time here, so the default of
// 100 million units is a few seconds of work.
#pragma once

#include <cstdint>
#include <limits>

#include "util/cancellation.h"

namespace cellvet {

inline constexpr uint64_t kDefaultWorkUnits = 100'000'000;

class WorkBudget {
public:
    explicit WorkBudget(uint64_t limit = kDefaultWorkUnits) : limit_(limit) {}

    // Counts `units` more; false once the total is over the limit, or at
    // once when the request being served was cancelled.
    bool spend(uint64_t units) {
        used_ = units > std::numeric_limits<uint64_t>::max() - used_ ? std::numeric_limits<uint64_t>::max()
                                                                      : used_ + units;
        if (cancel_requested().load(std::memory_order_relaxed)) cancelled_ = true;
        return !exhausted();
    }
    bool exhausted() const { return used_ > limit_ || cancelled_; }
    uint64_t limit() const { return limit_; }
    uint64_t used() const { return used_; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
    bool cancelled_ = false;
};

}  // namespace cellvet
