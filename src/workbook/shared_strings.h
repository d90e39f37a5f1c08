// The shared string table of xl/sharedStrings.xml: plain texts addressed by
// index from worksheet cells and external link caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "workbook/package.h"

namespace cellvet {

// All texts live in one buffer, so a million short strings cost little more
// than their bytes.
class SharedStrings {
public:
    size_t size() const { return ends_.size(); }
    std::string_view operator[](size_t i) const {
        size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(data_).substr(begin, ends_[i] - begin);
    }
    void push_back(std::string_view text) {
        data_ += text;
        ends_.push_back(data_.size());
    }

private:
    friend class SharedStringsBuilder;
    std::string data_;
    std::vector<uint64_t> ends_;
};

// Rich-text runs are concatenated, phonetic text is left out, and <si/> keeps
// its position with an empty string.
Result<SharedStrings> parse_shared_strings(std::string_view bytes, const LoadLimits& limits = {});

}  // namespace cellvet
