#include "xml/xml_scanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "util/text.h"
#include "xml/xml_namespaces.h"

namespace cellvet {
namespace {

// Byte classes, one table for all the loops below.
enum : uint8_t {
    kNameStart = 1,    // ASCII letters and '_'
    kNameChar = 2,     // a name's later bytes: also digits, '.', '-', ':'
    kSpace = 4,        // the four XML white-space bytes
    kTextStop = 8,     // ends a plain stretch of character data
    kValueStop = 16,   // ends a plain stretch of an attribute value
};

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (letter || c == '_') t[c] |= kNameStart;
        if (letter || digit || c == '_' || c == '.' || c == '-' || c == ':') t[c] |= kNameChar;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') t[c] |= kSpace;
        // Control bytes, non-ASCII, markup, references, line ends that expat
        // normalises, and ']' (which may start a forbidden "]]>").
        if ((c < 0x20 && c != '\t' && c != '\n') || c >= 0x80 || c == '<' || c == '&' || c == ']')
            t[c] |= kTextStop;
        // Values also normalise tabs and newlines to spaces and end at quotes.
        if (c < 0x20 || c >= 0x80 || c == '<' || c == '&' || c == '"' || c == '\'') t[c] |= kValueStop;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kClass = make_classes();

bool has(char c, uint8_t cls) { return (kClass[uint8_t(c)] & cls) != 0; }

// Length of the well-formed UTF-8 sequence at p (p[0] >= 0x80), or 0 when it
// is not one the scanner accepts. U+FFFE and U+FFFF are refused along with
// surrogates and overlong forms, as expat does.
size_t utf8_sequence(const char* p, const char* end) {
    auto at = [&](size_t i) -> unsigned { return p + i < end ? uint8_t(p[i]) : 0; };
    auto cont = [&](size_t i) { return (at(i) & 0xC0) == 0x80; };
    unsigned b0 = at(0);
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned b1 = at(1);
        if (!cont(1) || !cont(2)) return 0;
        if (b0 == 0xE0 && b1 < 0xA0) return 0;
        if (b0 == 0xED && b1 > 0x9F) return 0;
        if (b0 == 0xEF && b1 == 0xBF && at(2) >= 0xBE) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned b1 = at(1);
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (b0 == 0xF0 && b1 < 0x90) return 0;
        if (b0 == 0xF4 && b1 > 0x8F) return 0;
        return 4;
    }
    return 0;
}

bool is_xml_char(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

class XmlScanner {
public:
    XmlScanner(XmlReader& reader, XmlHandler& handler, ScanProgress& progress)
        : reader_(reader),
          handler_(handler),
          progress_(progress),
          p_(reader.bytes_.data()),
          end_(reader.bytes_.data() + reader.bytes_.size()) {}

    ScanStop scan() {
        if (!scan_prolog()) return unsure();
        if (!scan_element_tree()) return stop_;
        while (p_ < end_ && has(*p_, kSpace)) ++p_;
        if (p_ != end_) return unsure();
        XmlEvent event;
        event.kind = XmlEventKind::EndOfDocument;
        if (!deliver(event)) return stop_;
        return ScanStop{ScanStopKind::Finished, {}};
    }

private:
    // An attribute value: a view of the part, or a stretch of value_scratch_.
    struct ValueRef {
        const char* data;  // nullptr when in value_scratch_
        size_t offset;
        size_t size;
    };

    XmlReader& reader_;
    XmlHandler& handler_;
    ScanProgress& progress_;
    const char* p_;
    const char* end_;
    ScanStop stop_;
    std::vector<std::string_view> open_raw_;  // raw names of the open elements
    XmlNamespaces namespaces_;
    std::vector<XmlAttribute> raw_attributes_;  // as written in the tag
    std::vector<XmlAttribute> attributes_;      // as the handler sees them
    std::vector<std::string_view> attribute_raw_names_;
    std::vector<ValueRef> values_;
    std::string value_scratch_;
    std::string text_scratch_;

    // Duplicate attributes are found by comparing names pairwise; tags with
    // more attributes than this go to expat.
    static constexpr size_t kMaxAttributes = 64;
    // Character references longer than this go to expat.
    static constexpr size_t kMaxReferenceDigits = 8;

    ScanStop unsure() { return ScanStop{ScanStopKind::Unsure, {}}; }

    bool starts_with(std::string_view s) const {
        return size_t(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
    }
    void skip_space() {
        while (p_ < end_ && has(*p_, kSpace)) ++p_;
    }

    bool deliver(const XmlEvent& event) {
        Result<void> r = handler_.on_event(event, reader_);
        if (!r) {
            stop_ = ScanStop{ScanStopKind::HandlerFailed, r.error()};
            return false;
        }
        if (event.kind == XmlEventKind::Text) {
            progress_.text_bytes += event.text.size();
        } else {
            ++progress_.events;
            progress_.text_bytes = 0;
        }
        return true;
    }

    // A name of ASCII letters, digits and "_.-:" starting with a letter or
    // '_'; anything else (non-ASCII names included) is left to expat.
    bool scan_name(std::string_view& name) {
        const char* start = p_;
        if (p_ >= end_ || !has(*p_, kNameStart)) return false;
        ++p_;
        while (p_ < end_ && has(*p_, kNameChar)) ++p_;
        if (p_ < end_ && uint8_t(*p_) >= 0x80) return false;
        name = std::string_view(start, size_t(p_ - start));
        return true;
    }

    // What joins an attribute's name to its value: '=' with optional space
    // around it, then the opening quote.
    bool scan_equals_and_quote(char& quote) {
        skip_space();
        if (p_ >= end_ || *p_ != '=') return false;
        ++p_;
        skip_space();
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
        quote = *p_++;
        return true;
    }

    // A quoted pseudo-attribute of the declaration: name, '=', quoted value.
    bool scan_declaration_attribute(std::string_view expected, std::string_view& value) {
        if (!starts_with(expected)) return false;
        p_ += expected.size();
        char quote;
        if (!scan_equals_and_quote(quote)) return false;
        const char* start = p_;
        while (p_ < end_ && *p_ != quote && has(*p_, kNameChar)) ++p_;
        if (p_ >= end_ || *p_ != quote) return false;
        value = std::string_view(start, size_t(p_ - start));
        ++p_;
        return true;
    }

    // An optional byte order mark and XML declaration of version 1.0 in
    // UTF-8, then white space up to the root's start tag.
    bool scan_prolog() {
        if (starts_with("\xEF\xBB\xBF")) p_ += 3;
        if (starts_with("<?xml") && end_ - p_ > 5 && has(p_[5], kSpace)) {
            p_ += 5;
            skip_space();
            std::string_view value;
            if (!scan_declaration_attribute("version", value) || value != "1.0") return false;
            const char* before = p_;
            skip_space();
            if (p_ != before && starts_with("encoding")) {
                if (!scan_declaration_attribute("encoding", value) || (value != "UTF-8" && value != "utf-8"))
                    return false;
                before = p_;
                skip_space();
            }
            if (p_ != before && starts_with("standalone")) {
                if (!scan_declaration_attribute("standalone", value) || (value != "yes" && value != "no"))
                    return false;
                skip_space();
            }
            if (!starts_with("?>")) return false;
            p_ += 2;
        }
        skip_space();
        return p_ + 1 < end_ && *p_ == '<' && has(p_[1], kNameStart);
    }

    // Appends the character of the reference at p_ ('&') and moves past it.
    bool scan_reference(std::string& out) {
        const char* start = p_ + 1;
        const char* semicolon = start;
        while (semicolon < end_ && semicolon - start <= 12 && *semicolon != ';') ++semicolon;
        if (semicolon >= end_ || *semicolon != ';') return false;
        std::string_view ref(start, size_t(semicolon - start));
        if (ref.size() >= 2 && ref[0] == '#') {
            bool hex = ref[1] == 'x';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > kMaxReferenceDigits) return false;
            uint32_t cp = 0;
            for (char c : digits) {
                uint32_t d;
                if (c >= '0' && c <= '9') d = uint32_t(c - '0');
                else if (hex && c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
                else return false;
                cp = cp * (hex ? 16 : 10) + d;
            }
            if (!is_xml_char(cp)) return false;
            append_utf8(out, char32_t(cp));
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref == "apos") {
            out += '\'';
        } else {
            return false;
        }
        p_ = semicolon + 1;
        return true;
    }

    bool skip_utf8() {
        size_t n = utf8_sequence(p_, end_);
        p_ += n;
        return n != 0;
    }

    // Appends what the reference or white space at p_ stands for and moves
    // past it; "\r\n" counts as one line end.
    bool scan_escape(std::string& out, char line_end) {
        if (*p_ == '&') return scan_reference(out);
        out += *p_ == '\t' ? ' ' : line_end;
        if (*p_++ == '\r' && p_ < end_ && *p_ == '\n') ++p_;
        return true;
    }

    // Character data up to the next '<', delivered as one Text event.
    bool scan_text() {
        const char* start = p_;
        const char* plain_from = p_;  // start of the stretch not yet copied
        bool copied = false;
        text_scratch_.clear();
        for (;;) {
            while (p_ < end_ && !has(*p_, kTextStop)) ++p_;
            if (p_ >= end_) return false;
            char c = *p_;
            if (c == '<') break;
            if (uint8_t(c) >= 0x80) {
                if (!skip_utf8()) return false;
            } else if (c == ']') {
                if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') return false;
                ++p_;
            } else if (c == '&' || c == '\r') {
                text_scratch_.append(plain_from, size_t(p_ - plain_from));
                copied = true;
                // Line ends arrive as "\n", as expat normalises them.
                if (!scan_escape(text_scratch_, '\n')) return false;
                plain_from = p_;
            } else {
                return false;  // a control character
            }
        }
        std::string_view text;
        if (copied) {
            text_scratch_.append(plain_from, size_t(p_ - plain_from));
            text = text_scratch_;
        } else {
            text = std::string_view(start, size_t(p_ - start));
        }
        if (text.empty() || namespaces_.skipping()) return true;
        XmlEvent event;
        event.kind = XmlEventKind::Text;
        event.text = text;
        return deliver(event);
    }

    // An attribute value after its opening quote, up to the closing one.
    bool scan_value(char quote, ValueRef& value) {
        const char* start = p_;
        const char* plain_from = p_;
        bool copied = false;
        size_t offset = value_scratch_.size();
        for (;;) {
            while (p_ < end_ && !has(*p_, kValueStop)) ++p_;
            if (p_ >= end_) return false;
            char c = *p_;
            if (c == quote) break;
            if (c == '"' || c == '\'') {
                ++p_;
            } else if (uint8_t(c) >= 0x80) {
                if (!skip_utf8()) return false;
            } else if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
                value_scratch_.append(plain_from, size_t(p_ - plain_from));
                copied = true;
                // White space in values becomes one space per character or
                // line end, as expat normalises it.
                if (!scan_escape(value_scratch_, ' ')) return false;
                plain_from = p_;
            } else {
                return false;  // '<' or a control character
            }
        }
        if (copied) {
            value_scratch_.append(plain_from, size_t(p_ - plain_from));
            value = ValueRef{nullptr, offset, value_scratch_.size() - offset};
        } else {
            value = ValueRef{start, 0, size_t(p_ - start)};
        }
        ++p_;  // the closing quote
        return true;
    }

    // A start or empty tag, p_ at its '<'.
    bool scan_start_tag() {
        ++p_;
        std::string_view raw_name;
        if (!scan_name(raw_name)) return false;
        attribute_raw_names_.clear();
        values_.clear();
        attributes_.clear();
        value_scratch_.clear();
        bool empty = false;
        for (;;) {
            const char* before = p_;
            skip_space();
            if (p_ >= end_) return false;
            if (*p_ == '>') {
                ++p_;
                break;
            }
            if (*p_ == '/') {
                if (p_ + 1 >= end_ || p_[1] != '>') return false;
                p_ += 2;
                empty = true;
                break;
            }
            // Attributes are separated from the name and each other by space.
            if (p_ == before) return false;
            std::string_view name;
            if (!scan_name(name)) return false;
            char quote;
            if (!scan_equals_and_quote(quote)) return false;
            ValueRef value;
            if (!scan_value(quote, value)) return false;
            if (attribute_raw_names_.size() >= kMaxAttributes) return false;
            for (std::string_view seen : attribute_raw_names_)
                if (seen == name) return false;
            attribute_raw_names_.push_back(name);
            values_.push_back(value);
        }
        raw_attributes_.clear();
        for (size_t i = 0; i < values_.size(); ++i) {
            const ValueRef& v = values_[i];
            std::string_view value = v.data ? std::string_view(v.data, v.size)
                                            : std::string_view(value_scratch_).substr(v.offset, v.size);
            raw_attributes_.push_back({attribute_raw_names_[i], value});
        }

        // Expat words the depth error; the scanner only declines.
        if (!empty && namespaces_.depth() >= XmlReader::kMaxDepth) return false;
        std::optional<std::string_view> seen = namespaces_.open(raw_name, raw_attributes_, attributes_);
        if (empty) {
            namespaces_.close();
            if (!seen) return true;
            XmlEvent event;
            event.kind = XmlEventKind::Empty;
            event.name = *seen;
            event.attributes = attributes_;
            return deliver(event);
        }
        open_raw_.push_back(raw_name);
        if (!seen) return true;
        if (reader_.stack_.size() <= reader_.depth_) reader_.stack_.emplace_back();
        reader_.stack_[reader_.depth_++].assign(*seen);
        XmlEvent event;
        event.kind = XmlEventKind::Start;
        event.name = *seen;
        event.attributes = attributes_;
        return deliver(event);
    }

    // An end tag, p_ at its "</".
    bool scan_end_tag() {
        p_ += 2;
        std::string_view raw_name;
        if (!scan_name(raw_name)) return false;
        skip_space();
        if (p_ >= end_ || *p_ != '>') return false;
        ++p_;
        if (open_raw_.empty() || open_raw_.back() != raw_name) return false;
        open_raw_.pop_back();
        if (!namespaces_.close()) return true;
        --reader_.depth_;
        XmlEvent event;
        event.kind = XmlEventKind::End;
        // The slot keeps its name until the next element opens.
        event.name = reader_.stack_[reader_.depth_];
        return deliver(event);
    }

    // The root element and everything in it. False with stop_ set (Unsure
    // unless the handler failed).
    bool scan_element_tree() {
        stop_ = unsure();
        do {
            if (p_ + 1 >= end_) return false;
            if (p_[1] == '/') {
                if (!scan_end_tag()) return false;
            } else if (has(p_[1], kNameStart)) {
                if (!scan_start_tag()) return false;
            } else {
                return false;  // comments, CDATA, processing instructions
            }
            if (open_raw_.empty()) return true;
            if (p_ >= end_) return false;
            if (*p_ != '<' && !scan_text()) return false;
        } while (true);
    }
};

ScanStop scan_xml_part(XmlReader& reader, XmlHandler& handler, ScanProgress& progress) {
    XmlScanner scanner(reader, handler, progress);
    return scanner.scan();
}

}  // namespace cellvet
