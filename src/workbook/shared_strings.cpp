#include "workbook/shared_strings.h"

#include <algorithm>

#include "util/huge_pages.h"
#include "workbook/ooxml_escapes.h"
#include "workbook/package.h"
#include "xml/xml_reader.h"

namespace cellvet {

// Builds each string in place at the tail of the table's buffer, so texts are
// copied once.
class SharedStringsBuilder {
public:
    // The texts cannot be longer than the part, nor more numerous than its
    // <si/> tags. Reserved pages that are never written cost no memory, and
    // nothing is copied as the table grows.
    SharedStringsBuilder(size_t part_bytes, uint64_t max_strings) : max_strings_(max_strings) {
        table.data_.reserve(part_bytes);
        advise_huge_pages(table.data_.data(), table.data_.capacity());
        table.ends_.reserve(std::min<size_t>(part_bytes / 5, max_strings));
    }

    Result<void> operator()(const XmlEvent& e, const XmlReader& reader) {
        switch (e.kind) {
            case XmlEventKind::Start:
            case XmlEventKind::Empty:
                if (e.name == "si") {
                    if (table.size() >= max_strings_)
                        return Error{"shared strings over the " + std::to_string(max_strings_) +
                                     "-string cap"};
                    if (e.kind == XmlEventKind::Empty) {
                        append_empty_string();
                    } else {
                        in_si = true;
                        empty_current();
                    }
                } else if (e.name == "rPh") {
                    in_phonetic = e.kind == XmlEventKind::Start;
                }
                break;
            case XmlEventKind::End:
                if (e.name == "si") {
                    decode_current();
                    table.ends_.push_back(table.data_.size());
                    current_begin = table.data_.size();
                } else if (e.name == "rPh") {
                    in_phonetic = false;
                }
                break;
            case XmlEventKind::Text:
                if (in_si && !in_phonetic && reader.innermost() == "t") table.data_ += e.text;
                break;
            case XmlEventKind::EndOfDocument: empty_current(); break;
        }
        return {};
    }

    SharedStrings table;

private:
    uint64_t max_strings_;
    void empty_current() { table.data_.resize(current_begin); }

    // Decoding never lengthens a text, so it stays inside the reserved buffer.
    void decode_current() {
        std::string_view current(table.data_.data() + current_begin, table.data_.size() - current_begin);
        if (!may_have_ooxml_escape(current)) return;
        std::string decoded = decode_ooxml_escapes(current);
        empty_current();
        table.data_ += decoded;
    }

    // <si/> inside an open <si> must not end the string being built there.
    void append_empty_string() {
        std::string pending = table.data_.substr(current_begin);
        empty_current();
        table.ends_.push_back(table.data_.size());
        current_begin = table.data_.size();
        table.data_ += pending;
    }

    size_t current_begin = 0;  // where the string being built starts in the buffer
    bool in_si = false;
    bool in_phonetic = false;
};

Result<SharedStrings> parse_shared_strings(std::string_view bytes, const LoadLimits& limits) {
    SharedStringsBuilder builder(bytes.size(), limits.max_shared_strings);
    Result<void> r = scan_xml(bytes, builder);
    if (!r) return Error{r.error()};
    return std::move(builder.table);
}

}  // namespace cellvet
