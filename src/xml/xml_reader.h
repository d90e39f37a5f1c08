// The XML event layer every package part is read through: a flat stream of
// events with names read by their namespace (xml/xml_namespaces.h) and
// references resolved, the stack of open elements, and one error message for
// anything wrong with the XML.
// Nothing is ever fetched and no entity declared in a document type is used.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/result.h"

namespace cellvet {

struct XmlAttribute {
    std::string_view name;   // local name (see xml/xml_namespaces.h)
    std::string_view value;  // references resolved
};

enum class XmlEventKind { Start, Empty, End, Text, EndOfDocument };

// One event. Views stay valid only while the handler runs.
struct XmlEvent {
    XmlEventKind kind = XmlEventKind::EndOfDocument;
    std::string_view name;                   // local name of Start, Empty and End
    std::span<const XmlAttribute> attributes;  // Start and Empty, in document order
    std::string_view text;                   // Text: a piece of character data

    bool is_open(std::string_view local) const {
        return (kind == XmlEventKind::Start || kind == XmlEventKind::Empty) && name == local;
    }
    bool is_start(std::string_view local) const { return kind == XmlEventKind::Start && name == local; }
    bool is_end(std::string_view local) const { return kind == XmlEventKind::End && name == local; }
    // The value of the first attribute with this local name.
    std::optional<std::string_view> attribute(std::string_view local) const {
        for (const XmlAttribute& a : attributes)
            if (a.name == local) return a.value;
        return std::nullopt;
    }
};

// The local part of an XML name: everything after the first ':'.
inline std::string_view local_name(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class XmlReader;

// Receives the events of one part in document order. Returning an error stops
// reading; that error becomes the result of XmlReader::run.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual Result<void> on_event(const XmlEvent& event, const XmlReader& reader) = 0;
};

class XmlReader {
public:
    static constexpr size_t kMaxDepth = 256;

    // The reader keeps a view of `bytes`; they must outlive it.
    explicit XmlReader(std::string_view bytes);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Streams the whole part through `handler`, ending with EndOfDocument.
    // Can run once.
    Result<void> run(XmlHandler& handler);

    // The same events and result as run(), read by the fast scanner of
    // xml/xml_scanner.h where it can and by expat where it cannot. Can run once.
    Result<void> run_scanned(XmlHandler& handler);

    // Local name of the innermost open element, if any.
    std::optional<std::string_view> innermost() const;
    size_t depth() const { return depth_; }

    struct Impl;

private:
    std::string_view bytes_;
    std::vector<std::string> stack_;  // reused slots; only the first depth_ are open
    size_t depth_ = 0;
    friend struct Impl;
    friend class XmlScanner;
};

// Adapts a callable `on_event(event, reader)` to XmlHandler.
template <class F>
class XmlFunctionHandler final : public XmlHandler {
public:
    explicit XmlFunctionHandler(F& f) : f_(f) {}
    Result<void> on_event(const XmlEvent& e, const XmlReader& r) override { return f_(e, r); }

private:
    F& f_;
};

// Runs `on_event(event, reader)` over every event of `bytes`.
template <class F>
Result<void> read_xml(std::string_view bytes, F&& on_event) {
    XmlFunctionHandler<std::remove_reference_t<F>> handler(on_event);
    XmlReader reader(bytes);
    return reader.run(handler);
}

// read_xml through XmlReader::run_scanned, for the parts that hold most bytes.
template <class F>
Result<void> scan_xml(std::string_view bytes, F&& on_event) {
    XmlFunctionHandler<std::remove_reference_t<F>> handler(on_event);
    XmlReader reader(bytes);
    return reader.run_scanned(handler);
}

}  // namespace cellvet
