/*
 * Tracks namespace declarations as elements open and close, so that names are judged by the
 * namespace a prefix resolves to. Bindings, mc:Ignorable marks and taken mc:AlternateContent
 * branches live in stacks tagged with the depth of the element that added them, and close pops
 * whatever the closing depth added. Every open must be matched by a close, skipped elements
 * included, to keep depth in step. While inside a skipped element, open still records declarations
 * so close can pop them, but returns nothing.
 */
#include "xml/xml_namespaces.h"

#include <algorithm>

namespace cellvet {
namespace {

constexpr std::string_view kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// An empty URI counts as understood, so unprefixed elements with no default namespace are read by
// their local name.
bool is_understood(std::string_view uri) {
    return uri.empty() || uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           uri == "http://purl.oclc.org/ooxml/spreadsheetml/main" ||
           uri == "http://schemas.openxmlformats.org/package/2006/relationships" ||
           uri == "http://schemas.openxmlformats.org/package/2006/content-types" || uri == kMarkupCompatibility;
}

// Attributes of these namespaces are read by their local name (`r:id`).
bool is_relationship_namespace(std::string_view uri) {
    return uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
           uri == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

struct QName {
    std::string_view prefix;
    std::string_view local;
};

// Splits at the first colon: "a:b:c" gives prefix "a" and local "b:c".
QName split(std::string_view raw) {
    size_t colon = raw.find(':');
    if (colon == std::string_view::npos) return {{}, raw};
    return {raw.substr(0, colon), raw.substr(colon + 1)};
}

bool is_declaration(std::string_view raw) { return raw == "xmlns" || raw.starts_with("xmlns:"); }

// Calls `each` with every white-space separated word of `list`.
template <class F>
void for_each_word(std::string_view list, F each) {
    // For example, " x\ty " calls each with "x" and then "y"; an empty or all-space list calls it
    // never.
    size_t pos = 0;
    while (pos < list.size()) {
        size_t start = list.find_first_not_of(" \t\r\n", pos);
        if (start == std::string_view::npos) return;
        size_t end = std::min(list.find_first_of(" \t\r\n", start), list.size());
        each(list.substr(start, end - start));
        pos = end;
    }
}

}  // namespace

std::optional<std::string_view> XmlNamespaces::resolve(std::string_view prefix) const {
    if (prefix.empty()) return default_uri_;
    // Searched from newest to oldest, so an inner declaration shadows an outer one with the same
    // prefix.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->prefix == prefix) return std::string_view(it->uri);
    // The xml prefix is bound without a declaration, unless a binding above redefines it.
    if (prefix == "xml") return kXmlNamespace;
    return std::nullopt;
}

void XmlNamespaces::refresh_default() {
    // With no default binding in scope, the default URI is empty, which counts as understood.
    default_uri_ = {};
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (!it->prefix.empty()) continue;
        default_uri_ = it->uri;
        break;
    }
    default_understood_ = is_understood(default_uri_);
}

// An empty list is satisfied; an undeclared prefix is not.
bool XmlNamespaces::requires_understood(std::string_view prefixes) const {
    bool understood = true;
    for_each_word(prefixes, [&](std::string_view prefix) {
        std::optional<std::string_view> uri = resolve(prefix);
        if (!uri || !is_understood(*uri)) understood = false;
    });
    return understood;
}

std::optional<std::string_view> XmlNamespaces::open(std::string_view raw, std::span<const XmlAttribute> attributes,
                                                    std::vector<XmlAttribute>& delivered) {
    // Depth rises first so the bindings declared here carry this element's depth and are popped
    // when it closes.
    ++depth_;
    delivered.clear();
    bool prefixed_attributes = false, declared = false;
    for (const XmlAttribute& a : attributes) {
        // Unprefixed attributes other than xmlns need no namespace work.
        if (a.name.find(':') == std::string_view::npos && a.name != "xmlns") continue;
        prefixed_attributes = true;
        if (!is_declaration(a.name)) continue;
        // An empty URI undeclares the default namespace (and, loosely read,
        // a prefix: it then names nothing understood).
        std::string_view prefix = a.name == "xmlns" ? std::string_view() : a.name.substr(6);
        bindings_.push_back({std::string(prefix), std::string(a.value), depth_});
        declared = true;
    }
    // Views of the bindings are taken only once they are all in place.
    if (declared) refresh_default();
    // Inside skipped content nothing is delivered, but the bindings above were still pushed so
    // close can pop them.
    if (skip_from_ != 0) return std::nullopt;

    if (prefixed_attributes) {
        for (const XmlAttribute& a : attributes) {
            const QName attribute = split(a.name);
            if (attribute.prefix.empty() || is_declaration(a.name)) continue;
            std::optional<std::string_view> space = resolve(attribute.prefix);
            // Only namespaces the reader does not understand are marked, so listing an understood
            // one as Ignorable changes nothing.
            if (space != kMarkupCompatibility || attribute.local != "Ignorable") continue;
            for_each_word(a.value, [&](std::string_view prefix) {
                std::optional<std::string_view> marked = resolve(prefix);
                if (marked && !is_understood(*marked)) ignorable_.push_back({std::string(*marked), depth_});
            });
        }
    }

    const QName name = split(raw);
    const std::optional<std::string_view> uri = resolve(name.prefix);
    const bool understood = name.prefix.empty() ? default_understood_ : uri && is_understood(*uri);
    // An element is skipped when its namespace is not understood and was marked ignorable here or
    // by an enclosing element.
    if (!understood && uri &&
        std::any_of(ignorable_.begin(), ignorable_.end(), [&](const Marked& m) { return m.uri == *uri; })) {
        skip_from_ = depth_;
        return std::nullopt;
    }

    for (const XmlAttribute& a : attributes) {
        const QName attribute = split(a.name);
        if (attribute.prefix.empty()) {
            if (a.name != "xmlns") delivered.push_back(a);
            continue;
        }
        if (is_declaration(a.name)) continue;
        std::optional<std::string_view> space = resolve(attribute.prefix);
        if (space && is_relationship_namespace(*space)) delivered.push_back({attribute.local, a.value});
    }

    if (uri == kMarkupCompatibility) {
        // An entry equal to the parent's depth means an earlier sibling branch of the same
        // AlternateContent was taken.
        const bool taken_before = !chosen_.empty() && chosen_.back() == depth_ - 1;
        if (name.local == "Choice" || name.local == "Fallback") {
            std::string_view requires_list;
            for (const XmlAttribute& a : delivered)
                if (a.name == "Requires") requires_list = a.value;
            // Requires is read from delivered because it is unprefixed. A Fallback is taken only
            // when no earlier branch was, and a Choice also needs every required prefix
            // understood.
            if (taken_before || (name.local == "Choice" && !requires_understood(requires_list))) {
                skip_from_ = depth_;
                return std::nullopt;
            }
            chosen_.push_back(depth_ - 1);
        }
    }

    if (understood) return name.local;
    // An undeclared prefix gives "{?}local", so `<x:c>` with x undeclared becomes "{?}c". The
    // buffer is reused, so the previous name returned is overwritten.
    expanded_.assign("{");
    expanded_.append(uri ? *uri : std::string_view("?"));
    expanded_.append("}");
    expanded_.append(name.local);
    return std::string_view(expanded_);
}

bool XmlNamespaces::close() {
    // Judged before skip_from_ is cleared, so the skipped element's own close also reports false.
    const bool delivered = skip_from_ == 0;
    // When the element that began the skip closes, delivery resumes.
    if (skip_from_ == depth_) skip_from_ = 0;
    bool unbound = false;
    while (!bindings_.empty() && bindings_.back().depth == depth_) {
        bindings_.pop_back();
        unbound = true;
    }
    if (unbound) refresh_default();
    while (!ignorable_.empty() && ignorable_.back().depth == depth_) ignorable_.pop_back();
    // A branch's parent closes: the choice it made ends with it.
    while (!chosen_.empty() && chosen_.back() >= depth_) chosen_.pop_back();
    // Guards the count against a close with no open.
    if (depth_ > 0) --depth_;
    return delivered;
}

}  // namespace cellvet
