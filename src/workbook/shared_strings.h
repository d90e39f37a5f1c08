// The shared string table of xl/sharedStrings.xml: plain texts addressed by
// index from worksheet cells and external link caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/text_store.h"
#include "util/result.h"
#include "workbook/package.h"

namespace cellvet {

// The texts live in one TextStore that every sheet naming them shares, so
// each is stored once however many cells name it.
class SharedStrings {
public:
    size_t size() const { return texts_.size(); }
    std::string_view operator[](size_t i) const { return texts_[i].view(); }
    // The model's view of text i, valid while store() lives.
    const CellText& text(size_t i) const { return texts_[i]; }
    void push_back(std::string_view text) { texts_.push_back(store_->add(text)); }
    void reserve(size_t n) { texts_.reserve(n); }
    std::shared_ptr<const TextStore> store() const { return store_; }

private:
    std::shared_ptr<TextStore> store_ = std::make_shared<TextStore>();
    std::vector<CellText> texts_;
};

// Rich-text runs are concatenated, phonetic text is left out, and <si/> keeps
// its position with an empty string.
Result<SharedStrings> parse_shared_strings(std::string_view bytes, const LoadLimits& limits = {});

}  // namespace cellvet
