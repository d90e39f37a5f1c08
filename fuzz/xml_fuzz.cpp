// libFuzzer target for the XML event layer alone: any bytes as a part. The
// events must nest (every End closes the innermost Start), stay within the
// depth cap, and end with exactly one EndOfDocument when reading succeeds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> open;
    size_t ends_of_document = 0;
    auto result = cellvet::read_xml(bytes, [&](const cellvet::XmlEvent& e,
                                               const cellvet::XmlReader& reader) -> cellvet::Result<void> {
        if (ends_of_document != 0) std::abort();
        switch (e.kind) {
            case cellvet::XmlEventKind::Start:
                open.emplace_back(e.name);
                break;
            case cellvet::XmlEventKind::End:
                if (open.empty() || open.back() != e.name) std::abort();
                open.pop_back();
                break;
            case cellvet::XmlEventKind::EndOfDocument:
                ++ends_of_document;
                break;
            case cellvet::XmlEventKind::Empty:
            case cellvet::XmlEventKind::Text:
                break;
        }
        if (open.size() > cellvet::XmlReader::kMaxDepth) std::abort();
        // The reader's own stack agrees with the events.
        if (reader.depth() != open.size()) std::abort();
        if (!open.empty() && reader.innermost() != std::string_view(open.back())) std::abort();
        for (const cellvet::XmlAttribute& a : e.attributes) (void)a.value.size();
        return {};
    });
    if (result && (ends_of_document != 1 || !open.empty())) std::abort();
    return 0;
}
