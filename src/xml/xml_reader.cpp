#include "xml/xml_reader.h"

// Declares the entity-amplification limits, which Debian's expat is built with.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "util/text.h"
#include "xml/xml_namespaces.h"
#include "xml/xml_scanner.h"

namespace cellvet {
namespace {

bool is_predefined_entity(std::string_view name) {
    return name == "amp" || name == "lt" || name == "gt" || name == "apos" || name == "quot";
}

enum class Utf16 { None, LittleEndian, BigEndian };

Utf16 detect_utf16(std::string_view b) {
    auto at = [&](size_t i) { return i < b.size() ? uint8_t(b[i]) : 0x100; };
    if (at(0) == 0xFF && at(1) == 0xFE) return Utf16::LittleEndian;
    if (at(0) == 0xFE && at(1) == 0xFF) return Utf16::BigEndian;
    if (at(0) == '<' && at(1) == 0 && at(2) != 0x100 && at(3) == 0) return Utf16::LittleEndian;
    if (at(0) == 0 && at(1) == '<' && at(2) == 0) return Utf16::BigEndian;
    return Utf16::None;
}

// UTF-16 parts are turned into UTF-8 first, so that every later look at the
// raw bytes (empty-tag detection, error positions) sees an ASCII-compatible text.
Result<std::string> utf16_to_utf8(std::string_view b, Utf16 order) {
    size_t pos = (uint8_t(b[0]) == 0xFF || uint8_t(b[0]) == 0xFE) ? 2 : 0;
    auto unit = [&](size_t i) -> char32_t {
        uint8_t x = uint8_t(b[i]), y = uint8_t(b[i + 1]);
        return order == Utf16::LittleEndian ? char32_t(x | (y << 8)) : char32_t((x << 8) | y);
    };
    std::string out;
    out.reserve(b.size() / 2 + 16);
    while (pos < b.size()) {
        if (pos + 1 >= b.size()) return Error{"bad XML text: truncated UTF-16 at byte " + std::to_string(pos)};
        char32_t cp = unit(pos);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = pos + 3 < b.size() ? unit(pos + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return Error{"bad XML text: unpaired UTF-16 surrogate at byte " + std::to_string(pos)};
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            pos += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Error{"bad XML text: unpaired UTF-16 surrogate at byte " + std::to_string(pos)};
        }
        append_utf8(out, cp);
        pos += 2;
    }
    return out;
}

// Where inside a start tag an offset lies.
enum class TagPlace { Name, Attribute, AttributeValue };

TagPlace place_in_tag(std::string_view tag, size_t offset) {
    size_t i = 1;  // after '<'
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < tag.size() && !space(tag[i]) && tag[i] != '/' && tag[i] != '>') {
        if (i >= offset) return TagPlace::Name;
        ++i;
    }
    char quote = 0;
    for (; i < tag.size() && i < offset; ++i) {
        char c = tag[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return quote ? TagPlace::AttributeValue : TagPlace::Attribute;
}

bool is_reference_error(XML_Error code) {
    switch (code) {
        case XML_ERROR_UNDEFINED_ENTITY:
        case XML_ERROR_BAD_CHAR_REF:
        case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
        case XML_ERROR_BINARY_ENTITY_REF:
        case XML_ERROR_RECURSIVE_ENTITY_REF:
        case XML_ERROR_AMPLIFICATION_LIMIT_BREACH: return true;
        default: return false;
    }
}

// Offset of the '>' that closes the markup starting at tag[0] == '<', quotes
// respected inside tags; npos when it does not close.
size_t markup_close(std::string_view tag) {
    if (tag.size() > 1 && (tag[1] == '!' || tag[1] == '?')) return tag.find('>');
    char quote = 0;
    for (size_t i = 1; i < tag.size(); ++i) {
        char c = tag[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The name of the reference starting at raw[amp] == '&', or "" when it does
// not end in ';' within a plausible name.
std::string reference_name(std::string_view raw, size_t amp) {
    size_t end = raw.find_first_of("; \t\r\n<&\"'", amp + 1);
    if (end == std::string_view::npos || raw[end] != ';' || end - amp > 256) return {};
    return std::string(raw.substr(amp + 1, end - amp - 1));
}

}  // namespace

struct XmlReader::Impl {
    XmlReader& reader;
    XmlHandler& handler;
    XML_Parser parser = nullptr;
    std::string_view raw;  // the ASCII-compatible bytes expat reads
    XmlNamespaces namespaces;
    std::vector<XmlAttribute> raw_attributes;  // as written in the tag
    std::vector<XmlAttribute> attributes;      // as the handler sees them
    std::optional<std::string> error;
    bool suppress_end = false;     // the next end callback closes an empty tag
    bool root_seen = false;
    bool entities_declared = false;

    Impl(XmlReader& r, XmlHandler& h) : reader(r), handler(h) {}
    ~Impl() {
        if (parser) XML_ParserFree(parser);
    }

    void fail(std::string message) {
        if (!error) error = std::move(message);
        XML_StopParser(parser, XML_FALSE);
    }

    void deliver(const XmlEvent& event) {
        Result<void> r = handler.on_event(event, reader);
        if (!r) fail(r.error());
    }

    std::string_view current_markup() const {
        auto offset = uint64_t(XML_GetCurrentByteIndex(parser));
        auto count = uint64_t(XML_GetCurrentByteCount(parser));
        if (offset > raw.size()) return {};
        return raw.substr(offset, count);
    }

    // Entities declared in the document type would be expanded by expat inside
    // attribute values; refuse any such reference before its value is used.
    bool refuse_declared_entities(std::string_view tag) {
        for (size_t amp = tag.find('&'); amp != std::string_view::npos; amp = tag.find('&', amp + 1)) {
            if (amp + 1 < tag.size() && tag[amp + 1] == '#') continue;
            std::string name = reference_name(tag, amp);
            if (!is_predefined_entity(name)) {
                fail("bad XML attribute value: unknown entity '&" + name + ";'");
                return true;
            }
        }
        return false;
    }

    void on_start(const XML_Char* name, const XML_Char** atts) {
        if (error) return;
        root_seen = true;
        std::string_view tag = current_markup();
        bool empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
        if (entities_declared && refuse_declared_entities(tag)) return;

        raw_attributes.clear();
        // Only attributes written in the tag; defaults from a document type are ignored.
        int specified = XML_GetSpecifiedAttributeCount(parser);
        for (int i = 0; i + 1 < specified; i += 2)
            raw_attributes.push_back({std::string_view(atts[i]), std::string_view(atts[i + 1])});

        if (!empty && namespaces.depth() >= kMaxDepth) {
            fail("XML depth over the " + std::to_string(kMaxDepth) + " cap at <" + std::string(local_name(name)) +
                 ">");
            return;
        }
        std::optional<std::string_view> seen = namespaces.open(name, raw_attributes, attributes);
        XmlEvent event;
        if (seen) {
            event.name = *seen;
            event.attributes = attributes;
        }
        if (empty) {
            suppress_end = true;
            event.kind = XmlEventKind::Empty;
        } else if (seen) {
            if (reader.stack_.size() <= reader.depth_) reader.stack_.emplace_back();
            reader.stack_[reader.depth_++].assign(*seen);
            event.kind = XmlEventKind::Start;
        }
        if (seen) deliver(event);
        if (empty) namespaces.close();
    }

    void on_end(const XML_Char*) {
        if (error) return;
        if (suppress_end) {
            suppress_end = false;
            return;
        }
        if (!namespaces.close()) return;
        if (reader.depth_ > 0) --reader.depth_;
        XmlEvent event;
        event.kind = XmlEventKind::End;
        // The slot keeps its name until the next element opens.
        event.name = reader.stack_[reader.depth_];
        deliver(event);
    }

    void on_text(const XML_Char* s, int len) {
        if (error || namespaces.skipping()) return;
        XmlEvent event;
        event.kind = XmlEventKind::Text;
        event.text = std::string_view(s, size_t(len));
        deliver(event);
    }

    // Everything without its own callback arrives here: declarations, comments,
    // processing instructions, and references to entities that are not expanded.
    void on_default(const XML_Char* s, int len) {
        if (error) return;
        std::string_view data(s, size_t(len));
        if (reader.depth_ > 0 && data.size() >= 2 && data.front() == '&' && data.back() == ';')
            fail("unknown XML entity '" + std::string(data) + "'");
    }

    void on_skipped_entity(const XML_Char* name, int is_parameter_entity) {
        if (error || is_parameter_entity) return;
        fail("unknown XML entity '&" + std::string(name) + ";'");
    }

    std::string describe(XML_Error code) const {
        return std::string(XML_ErrorString(code)) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(parser));
    }

    // Maps an expat failure onto the message families of the reader by looking
    // at where in the raw text it happened.
    std::string error_message() const {
        XML_Error code = XML_GetErrorCode(parser);
        std::string what = describe(code);
        auto pos = uint64_t(std::max<XML_Index>(XML_GetCurrentByteIndex(parser), 0));
        if (code == XML_ERROR_DUPLICATE_ATTRIBUTE) return "bad XML attribute: " + what;

        size_t upto = std::min<uint64_t>(pos, raw.size());
        // Text cannot hold '<' and attribute values cannot either, so the last
        // '<' before the error starts the markup it lies in, unless that closed.
        size_t from = 0;
        size_t lt = upto > 0 ? raw.rfind('<', upto - 1) : std::string_view::npos;
        if (lt != std::string_view::npos) {
            std::string_view tag = raw.substr(lt);
            size_t close = markup_close(tag);
            if (close != std::string_view::npos && lt + close < upto) {
                from = lt + close + 1;
                lt = std::string_view::npos;
            }
        }
        if (lt != std::string_view::npos) {
            std::string_view tag = raw.substr(lt);
            char kind = tag.size() > 1 ? tag[1] : 0;
            if (kind == '!' || kind == '?' || kind == '/') return "XML parse error: " + what;
            switch (place_in_tag(tag, upto - lt)) {
                case TagPlace::Name: return "XML parse error: " + what;
                case TagPlace::Attribute: return "bad XML attribute: " + what;
                case TagPlace::AttributeValue: return "bad XML attribute value: " + what;
            }
        }
        if (upto < raw.size() && raw[upto] == '<') {
            // Expat reports problems met while resolving attribute values at the tag.
            if (is_reference_error(code)) return "bad XML attribute value: " + what;
            return "XML parse error: " + what;
        }
        size_t amp = upto < raw.size() ? raw.rfind('&', upto) : std::string_view::npos;
        if (amp != std::string_view::npos && amp >= from && raw.substr(amp, upto - amp).find(';') == std::string_view::npos) {
            if (amp + 1 < raw.size() && raw[amp + 1] == '#') return "bad XML character reference: " + what;
            if (code == XML_ERROR_UNDEFINED_ENTITY) {
                std::string name = reference_name(raw, amp);
                if (!name.empty()) return "unknown XML entity '&" + name + ";'";
            }
            return "bad XML entity reference: " + what;
        }
        if (upto < raw.size()) {
            uint8_t c = uint8_t(raw[upto]);
            if ((code == XML_ERROR_INVALID_TOKEN || code == XML_ERROR_PARTIAL_CHAR) &&
                (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')))
                return "bad XML text: " + what;
        }
        return "XML parse error: " + what;
    }
};

namespace {

XmlReader::Impl& impl_of(void* user) { return *static_cast<XmlReader::Impl*>(user); }

void XMLCALL start_cb(void* u, const XML_Char* name, const XML_Char** atts) { impl_of(u).on_start(name, atts); }
void XMLCALL end_cb(void* u, const XML_Char* name) { impl_of(u).on_end(name); }
void XMLCALL text_cb(void* u, const XML_Char* s, int len) { impl_of(u).on_text(s, len); }
void XMLCALL default_cb(void* u, const XML_Char* s, int len) { impl_of(u).on_default(s, len); }
void XMLCALL skipped_cb(void* u, const XML_Char* name, int is_pe) { impl_of(u).on_skipped_entity(name, is_pe); }
void XMLCALL entity_decl_cb(void* u, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                            const XML_Char*, const XML_Char*, const XML_Char*) {
    impl_of(u).entities_declared = true;
}

}  // namespace

namespace {

// Passes on the events of a second reading of a part from the point where the
// first one stopped: the first `events` non-Text events and the first
// `text_bytes` bytes of text after them were delivered already.
class ResumingHandler final : public XmlHandler {
public:
    ResumingHandler(XmlHandler& inner, ScanProgress seen) : inner_(inner), seen_(seen) {}

    Result<void> on_event(const XmlEvent& event, const XmlReader& reader) override {
        if (event.kind != XmlEventKind::Text) {
            if (passed_ < seen_.events) {
                ++passed_;
                return {};
            }
            return inner_.on_event(event, reader);
        }
        if (passed_ < seen_.events) return {};
        if (seen_.text_bytes == 0) return inner_.on_event(event, reader);
        size_t skip = std::min(seen_.text_bytes, event.text.size());
        seen_.text_bytes -= skip;
        if (skip == event.text.size()) return {};
        XmlEvent rest = event;
        rest.text = event.text.substr(skip);
        return inner_.on_event(rest, reader);
    }

private:
    XmlHandler& inner_;
    ScanProgress seen_;
    size_t passed_ = 0;
};

}  // namespace

XmlReader::XmlReader(std::string_view bytes) : bytes_(bytes) {}
XmlReader::~XmlReader() = default;

std::optional<std::string_view> XmlReader::innermost() const {
    if (depth_ == 0) return std::nullopt;
    return std::string_view(stack_[depth_ - 1]);
}

Result<void> XmlReader::run(XmlHandler& handler) {
    Impl impl(*this, handler);
    std::string transcoded;
    impl.raw = bytes_;
    Utf16 order = detect_utf16(bytes_);
    if (order != Utf16::None) {
        Result<std::string> utf8 = utf16_to_utf8(bytes_, order);
        if (!utf8) return Error{utf8.error()};
        transcoded = std::move(*utf8);
        impl.raw = transcoded;
    }
    // A transcoded part is UTF-8 whatever its declaration says.
    impl.parser = XML_ParserCreate(order != Utf16::None ? "UTF-8" : nullptr);
    if (!impl.parser) return Error{"XML parse error: out of memory"};
    XML_Parser p = impl.parser;
    XML_SetUserData(p, &impl);
    XML_SetElementHandler(p, start_cb, end_cb);
    XML_SetCharacterDataHandler(p, text_cb);
    // A default handler stops expat from expanding declared entities in text;
    // the skipped-entity handler then names them.
    XML_SetDefaultHandler(p, default_cb);
    XML_SetSkippedEntityHandler(p, skipped_cb);
    XML_SetEntityDeclHandler(p, entity_decl_cb);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 64 * 1024);

    // The whole part in one call: fed in pieces, expat rescans a token that
    // spans pieces from its start each time, which makes one huge attribute
    // or comment quadratic. The reader's entry cap keeps parts far below
    // what one call can take.
    std::string_view raw = impl.raw;
    if (raw.size() > size_t(std::numeric_limits<int>::max())) return Error{"XML parse error: part too large"};
    if (XML_Parse(p, raw.data(), int(raw.size()), XML_TRUE) != XML_STATUS_OK) {
        if (impl.error) return Error{*impl.error};
        // A part with no element at all is read as an empty document.
        if (XML_GetErrorCode(p) != XML_ERROR_NO_ELEMENTS || impl.root_seen) return Error{impl.error_message()};
    }
    if (impl.error) return Error{*impl.error};

    XmlEvent end;
    end.kind = XmlEventKind::EndOfDocument;
    Result<void> r = handler.on_event(end, *this);
    if (!r) return r;
    return {};
}

Result<void> XmlReader::run_scanned(XmlHandler& handler) {
    ScanProgress progress;
    ScanStop stop = scan_xml_part(*this, handler, progress);
    switch (stop.kind) {
        case ScanStopKind::Finished: return {};
        case ScanStopKind::HandlerFailed: return Error{std::move(stop.error)};
        case ScanStopKind::Unsure: break;
    }
    // Expat reads the part again from its start and decides what the scanner
    // could not; the handler sees only what follows what it has seen.
    depth_ = 0;
    ResumingHandler resuming(handler, progress);
    return run(resuming);
}

}  // namespace cellvet
