/*
 * Builds the shared string table from xl/sharedStrings.xml by feeding XML events to
 * SharedStringsBuilder. It joins the text of <t> elements inside each <si>, skips text under
 * <rPh>, and appends one entry per <si> end tag or empty <si/>. The count is checked against the
 * load limit before each new <si>, so the table never grows past it.
 */
#include "workbook/shared_strings.h"

#include <algorithm>

#include "workbook/ooxml_escapes.h"
#include "workbook/package.h"
#include "xml/xml_reader.h"

namespace cellvet {

class SharedStringsBuilder {
public:
    // No more strings than the part has <si/> tags; the guess is capped so a
    // small part cannot reserve much.
    SharedStringsBuilder(size_t part_bytes, uint64_t max_strings) : max_strings_(max_strings) {
        // Five bytes is the length of "<si/>", the shortest entry, so a 1000-byte part reserves
        // room for at most 200 strings.
        table.reserve(std::min<size_t>(part_bytes / 5, max_strings));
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
                        // <si/> inside an open <si> must not end the string being built there.
                        table.push_back("");
                    } else {
                        in_si = true;
                        current.clear();
                    }
                } else if (e.name == "rPh") {
                    // An empty <rPh/> holds no text, so only a start tag turns phonetic skipping
                    // on.
                    in_phonetic = e.kind == XmlEventKind::Start;
                }
                break;
            case XmlEventKind::End:
                if (e.name == "si") {
                    // Escapes are decoded once over the joined runs, not run by run.
                    decode_ooxml_escapes_in_place(current);
                    table.push_back(current);
                    current.clear();
                } else if (e.name == "rPh") {
                    in_phonetic = false;
                }
                break;
            case XmlEventKind::Text:
                // Text counts only when its innermost element is <t>, so text of other children of
                // <si> is left out.
                if (in_si && !in_phonetic && reader.innermost() == "t") current += e.text;
                break;
            // An <si> still open at the end of the document is dropped rather than appended.
            case XmlEventKind::EndOfDocument: current.clear(); break;
        }
        return {};
    }

    SharedStrings table;

private:
    uint64_t max_strings_;
    std::string current;  // the string being built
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
