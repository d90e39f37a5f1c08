#include "model/cell_text.h"

#include <ostream>

namespace cellvet {
namespace {

// Records hold their length as 4 bytes; no part the reader accepts is near 4 GiB.
char* new_record(std::string_view text) {
    auto size = uint32_t(text.size());
    // operator new[] returns memory aligned for any scalar, so bit 0 stays free for the owned mark.
    char* record = new char[sizeof size + text.size()];
    std::memcpy(record, &size, sizeof size);
    if (!text.empty()) std::memcpy(record + sizeof size, text.data(), text.size());
    return record;
}

}  // namespace

CellText::CellText(std::string_view text) : bits_(reinterpret_cast<uintptr_t>(new_record(text)) | kOwned) {}

void CellText::copy_from(const CellText& other) {
    bits_ = other.owns_record() ? reinterpret_cast<uintptr_t>(new_record(other.view())) | kOwned : other.bits_;
}

void CellText::release() {
    if (owns_record()) delete[] address();
    bits_ = 0;
}

std::ostream& operator<<(std::ostream& out, const CellText& text) {
    if (!text) return out << "(none)";
    return out << '"' << text.view() << '"';
}

}  // namespace cellvet
