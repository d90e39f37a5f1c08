// A fast reader for the parts that hold most of a workbook's bytes (worksheets
// and shared strings). It recognises only plain, well-formed UTF-8 XML: an
// optional UTF-8 declaration, elements, attributes, character data and the
// predefined and character references. On such input it delivers exactly the
// events of the expat path (XmlReader::run): the same kinds, names (read by
// their namespace, through xml/xml_namespaces.h), attributes in document
// order with resolved values, the same depth and innermost element at each
// event, and the same character data.
//
// Character data is compared as concatenated text: expat may split a run of
// text into several Text events (at references, line ends, its buffer edges),
// this scanner delivers each run between two other events as one Text event.
// Every consumer concatenates consecutive Text events, so only the
// concatenation between two non-Text events is part of the contract.
//
// On anything else (a document type declaration, comments, processing
// instructions, CDATA, another encoding, invalid UTF-8 or characters, unusual
// names, any malformation, the depth cap) it stops and says how far it got;
// XmlReader::run_scanned then reads the whole part with expat and passes on
// only the events the handler has not seen yet, so expat alone decides every
// error and the safety rules of the expat path keep holding.
#pragma once

#include <cstddef>
#include <string>

#include "xml/xml_reader.h"

namespace cellvet {

// What the scanner has delivered: non-Text events, and the bytes of text
// delivered since the last of them.
struct ScanProgress {
    size_t events = 0;
    size_t text_bytes = 0;
};

enum class ScanStopKind { Finished, HandlerFailed, Unsure };

struct ScanStop {
    ScanStopKind kind = ScanStopKind::Unsure;
    std::string error;  // the handler's error when HandlerFailed
};

// Scans the reader's part through `handler`, ending with EndOfDocument when it
// finishes. Leaves the reader's open-element stack as the events left it.
ScanStop scan_xml_part(XmlReader& reader, XmlHandler& handler, ScanProgress& progress);

}  // namespace cellvet
