/*
 * Pulls the text of the Application element out of app.xml with the XML reader and caps it at 255
 * bytes. It answers empty when reading fails, even if a name was already gathered.
 */
#include "workbook/app_properties.h"

#include "xml/xml_reader.h"

namespace cellvet {

std::string parse_application_name(std::string_view bytes) {
    // Not a namespace the readers understand, so elements keep their expanded name.
    constexpr std::string_view kApplication =
        "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}Application";
    constexpr size_t kMaxName = 255;
    std::string name;
    bool inside = false, done = false;
    Result<void> read = read_xml(bytes, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        // After the first closing Application tag, later events are ignored, so a second element
        // cannot add to the name.
        if (done) return {};
        if (e.is_start(kApplication) && e.kind == XmlEventKind::Start) inside = true;
        else if (e.is_end(kApplication)) inside = false, done = true;
        else if (inside && e.kind == XmlEventKind::Text && name.size() < kMaxName)
            name += e.text.substr(0, kMaxName - name.size());
        return {};
    });
    if (!read) return {};
    return name;
}

}  // namespace cellvet
