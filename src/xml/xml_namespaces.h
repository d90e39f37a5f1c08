// Namespaces of the parts: which elements and attributes a reader sees, by
// the namespace their prefix stands for rather than by the prefix's text.
// Both the expat path and the fast scanner read every tag through this one
// class, so they agree on it by construction.
//
// - Elements of the namespaces the reader understands (SpreadsheetML in its
//   transitional and strict forms, package relationships and content types,
//   markup compatibility, or none) are seen by their local name. Elements of
//   any other namespace are seen by their expanded name "{uri}local", which
//   no reader looks for, so `<x:c>` is never a cell unless x means SpreadsheetML.
// - Unprefixed attributes are seen by their local name, as are those of the
//   relationships namespace (`r:id`); namespace declarations and every other
//   prefixed attribute are dropped, so `xmlns:t="s"` is no cell type.
// - Elements of a namespace declared `mc:Ignorable` are skipped with all they
//   hold, as are `mc:Choice` branches that require a namespace the reader
//   does not understand and the branches after a chosen one.
// A prefix that is not declared names no namespace the reader understands.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"

namespace cellvet {

class XmlNamespaces {
public:
    // An element opens: `raw` is its name as written and `attributes` its
    // attributes with their names as written. Fills `delivered` with the
    // attributes a reader sees and returns the name it sees, or nothing when
    // the element is skipped with its content. The name may point into this
    // object until the next call.
    std::optional<std::string_view> open(std::string_view raw, std::span<const XmlAttribute> attributes,
                                         std::vector<XmlAttribute>& delivered);
    // The innermost open element closes; false when it was skipped.
    bool close();
    // Elements open, the skipped ones included.
    size_t depth() const { return depth_; }
    // Whether what comes now lies inside a skipped element.
    bool skipping() const { return skip_from_ != 0; }

private:
    struct Binding {
        std::string prefix;  // "" for the default namespace
        std::string uri;
        size_t depth;  // of the element that declared it
    };
    struct Marked {
        std::string uri;
        size_t depth;
    };

    std::optional<std::string_view> resolve(std::string_view prefix) const;
    bool requires_understood(std::string_view prefixes) const;
    void refresh_default();

    std::vector<Binding> bindings_;
    std::vector<Marked> ignorable_;
    std::vector<size_t> chosen_;  // depths of mc:AlternateContent elements whose branch is taken
    size_t depth_ = 0;
    size_t skip_from_ = 0;  // depth of the skipped element everything now lies in, or 0
    std::string expanded_;
    // The default namespace in force, kept at hand: most elements use it.
    std::string_view default_uri_;
    bool default_understood_ = true;
};

}  // namespace cellvet
