// The text of a cell value or of a formula as the model keeps it: one pointer
// to a record of the text's length (4 bytes) followed by its bytes. Records
// the reader makes live in a TextStore the workbook owns and are only viewed;
// a CellText made from a loose string (tests, external link caches) owns a
// record of its own, so it never dangles.
#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace cellvet {

class CellText {
public:
    // An absent text (no formula); as a value text it reads as "".
    CellText() = default;
    // An owning copy of `text`.
    explicit CellText(std::string_view text);
    // A view of a record made by TextStore (or by record_bytes).
    static CellText view_of(const char* record) {
        CellText t;
        t.bits_ = reinterpret_cast<uintptr_t>(record);
        return t;
    }

    CellText(const CellText& other) { copy_from(other); }
    CellText(CellText&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    CellText& operator=(const CellText& other) {
        if (this != &other) {
            release();
            copy_from(other);
        }
        return *this;
    }
    CellText& operator=(CellText&& other) noexcept {
        if (this != &other) {
            release();
            bits_ = other.bits_;
            other.bits_ = 0;
        }
        return *this;
    }
    ~CellText() { release(); }

    bool has_value() const { return bits_ != 0; }
    explicit operator bool() const { return has_value(); }

    std::string_view view() const {
        const char* record = address();
        if (!record) return {};
        uint32_t size;
        std::memcpy(&size, record, sizeof size);
        return std::string_view(record + sizeof size, size);
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    // A copy for records that outlive the workbook (reports): none when absent.
    std::optional<std::string> copy() const {
        if (!has_value()) return std::nullopt;
        return str();
    }

    // Optional-like access, so `if (cell.formula) use(*cell.formula)` reads as before.
    std::string_view operator*() const { return view(); }
    struct Arrow {
        std::string_view text;
        const std::string_view* operator->() const { return &text; }
    };
    Arrow operator->() const { return Arrow{view()}; }

    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    const char* data() const { return view().data(); }
    auto begin() const { return view().begin(); }
    auto end() const { return view().end(); }

    // Texts compare by their bytes; an absent text equals only an absent one.
    friend bool operator==(const CellText& a, const CellText& b) {
        return a.has_value() == b.has_value() && a.view() == b.view();
    }
    friend bool operator==(const CellText& a, std::string_view b) { return a.has_value() && a.view() == b; }
    friend bool operator==(const CellText& a, const char* b) { return a == std::string_view(b); }
    friend bool operator==(const CellText& a, const std::string& b) { return a == std::string_view(b); }

    // Whether this text owns its record (a view costs no memory of its own).
    bool owns_record() const { return (bits_ & kOwned) != 0; }

private:
    static constexpr uintptr_t kOwned = 1;  // records are 4-byte aligned, so bit 0 is free
    const char* address() const { return reinterpret_cast<const char*>(bits_ & ~kOwned); }
    void copy_from(const CellText& other);
    void release();

    uintptr_t bits_ = 0;
};

std::ostream& operator<<(std::ostream& out, const CellText& text);

}  // namespace cellvet
