/*
 * Tests read_xml by turning each event a handler receives into one short text line and comparing
 * the whole sequence with the expected one. record collects those lines and any error string, and
 * events_of also fails the test on any error. The cases cover resolving names by namespace and
 * handling markup compatibility, resolving references, UTF-16 input, the 256-level depth cap,
 * families of error messages, refusing declared entities, and a handler error ending the reading.
 * The namespace cases are also cross-checked against expat through the support log helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/xml_event_log.h"
#include "xml/xml_reader.h"
#include "xml/xml_scanner.h"

namespace cellvet {
namespace {

// Each event as a short line: "<name a=1>", "<name/>", "</name>", "'text'", "EOD".
// Text events carry the innermost open element: "t:'text'".
struct Recorded {
    // Event lines in arrival order; lines delivered before a failure are kept, so an error case
    // can check what the handler saw.
    std::vector<std::string> events;
    // Empty when read_xml succeeded, otherwise its error text.
    std::string error;
};

Recorded record(std::string_view xml) {
    Recorded out;
    // The handler never fails, so any error here comes from the reader itself; the reader is
    // passed in so text lines can name their element.
    Result<void> r = read_xml(xml, [&](const XmlEvent& e, const XmlReader& reader) -> Result<void> {
        std::string line;
        switch (e.kind) {
            case XmlEventKind::Start:
            case XmlEventKind::Empty:
                // Start and Empty share the attribute listing and differ only in closing with '/>'
                // or '>'.
                line = "<" + std::string(e.name);
                for (const XmlAttribute& a : e.attributes)
                    line += " " + std::string(a.name) + "=" + std::string(a.value);
                line += e.kind == XmlEventKind::Empty ? "/>" : ">";
                break;
            case XmlEventKind::End: line = "</" + std::string(e.name) + ">"; break;
            case XmlEventKind::Text:
                // value_or gives an empty prefix when innermost() holds no name.
                line = std::string(reader.innermost().value_or("")) + ":'" + std::string(e.text) + "'";
                break;
            case XmlEventKind::EndOfDocument: line = "EOD"; break;
        }
        out.events.push_back(line);
        return {};
    });
    // A failed Result<void> converts to false; only then is error() read.
    if (!r) out.error = r.error();
    return out;
}

// Reports the failing input but still returns the events, so the caller's comparison runs too.
std::vector<std::string> events_of(std::string_view xml) {
    Recorded r = record(xml);
    EXPECT_EQ(r.error, "") << xml;
    return r.events;
}

using Events = std::vector<std::string>;

TEST(XmlReader, DeliversLocalNamesAttributesAndEmptyTags) {
    // The xmlns declarations vanish, the prefixed r:id arrives under its local name id, and the
    // element is delivered as sheet without its prefix.
    EXPECT_EQ(events_of(R"(<x:sheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId1"/>)"),
              (Events{"<sheet id=rId1/>", "EOD"}));
    // Attributes stay in written order (z before c), and the five predefined entities plus &#65;
    // are resolved inside the value.
    EXPECT_EQ(events_of(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                        R"(<a z="1" c="x&lt;y&#65;&amp;&quot;&apos;&gt;"><b></b><c/></a>)"),
              (Events{"<a z=1 c=x<yA&\"'>>", "<b>", "</b>", "<c/>", "</a>", "EOD"}));
    // Comments and processing instructions between cells change nothing.
    EXPECT_EQ(events_of("<r><c/><!-- note --><?pi data?><c/></r>"), (Events{"<r>", "<c/>", "<c/>", "</r>", "EOD"}));
}

// Names are matched by the namespace a prefix stands for, never by its text:
// what a spoofed part shows is what a namespace-aware reader would read, in
// both the fast scanner and expat (each case is read through both).
TEST(XmlReader, NamesAreReadByTheirNamespace) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    struct Case {
        std::string what;
        std::string xml;
        Events events;
    };
    // Names outside the main namespace are delivered as {uri}name and an undeclared prefix as
    // {?}name; text lines carry the same form through innermost().
    const std::vector<Case> cases = {
        {"a declaration is no attribute", R"(<c xmlns:t="s" r="A1"><v>1</v></c>)",
         {"<c r=A1>", "<v>", "v:'1'", "</v>", "</c>", "EOD"}},
        {"a foreign prefixed attribute is dropped", R"(<c xmlns:q="urn:q" q:r="Z9" r="D1"/>)", {"<c r=D1/>", "EOD"}},
        {"an undeclared prefix names nothing", R"(<c q:r="Z9" r="D1"><q:v>2</q:v></c>)",
         {"<c r=D1>", "<{?}v>", "{?}v:'2'", "</{?}v>", "</c>", "EOD"}},
        {"the main namespace under any prefix", "<s:c xmlns:s=\"" + main + "\" r=\"A1\"><s:f>1+1</s:f></s:c>",
         {"<c r=A1>", "<f>", "f:'1+1'", "</f>", "</c>", "EOD"}},
        {"a default namespace declared again", "<c xmlns=\"" + main + "\"><f xmlns=\"urn:evil\">A1</f><v>3</v></c>",
         {"<c>", "<{urn:evil}f>", "{urn:evil}f:'A1'", "</{urn:evil}f>", "<v>", "v:'3'", "</v>", "</c>", "EOD"}},
        {"an ignorable namespace is skipped with its content",
         "<worksheet xmlns=\"" + main + "\" xmlns:mc=\"" + mc + "\" xmlns:q=\"urn:q\" mc:Ignorable=\"q\">" +
             "<c r=\"A1\" q:x=\"1\"><q:f>A2<f>9</f></q:f><v>4</v></c><q:f/></worksheet>",
         {"<worksheet>", "<c r=A1>", "<v>", "v:'4'", "</v>", "</c>", "</worksheet>", "EOD"}},
        {"a choice needing what is not understood gives way to the fallback",
         "<a xmlns:mc=\"" + mc + "\" xmlns:q=\"urn:q\"><mc:AlternateContent><mc:Choice Requires=\"q\"><b/></mc:Choice>" +
             "<mc:Fallback><c/></mc:Fallback></mc:AlternateContent></a>",
         {"<a>", "<AlternateContent>", "<Fallback>", "<c/>", "</Fallback>", "</AlternateContent>", "</a>", "EOD"}},
        {"a chosen branch rules out the fallback",
         "<a xmlns:mc=\"" + mc + "\" xmlns:s=\"" + main + "\"><mc:AlternateContent><mc:Choice Requires=\"s\"><b/>" +
             "</mc:Choice><mc:Fallback><c/></mc:Fallback></mc:AlternateContent></a>",
         {"<a>", "<AlternateContent>", "<Choice Requires=s>", "<b/>", "</Choice>", "</AlternateContent>", "</a>",
          "EOD"}},
    };
    // Each case is checked three ways: events from read_xml, no difference between the scanner's
    // and expat's logs, and the scanner alone reaching Finished, so none of these inputs needs the
    // expat fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(events_of(c.xml), c.events);
        EXPECT_EQ(test::scanner_disagreement(c.xml), "");
        EXPECT_EQ(test::log_scanner_alone(c.xml).stop, ScanStopKind::Finished);
    }
}

TEST(XmlReader, ResolvesReferencesInText) {
    // Each character reference arrives as its own text event, so two references give two lines.
    EXPECT_EQ(events_of("<t>&#65;&#x42;</t>"), (Events{"<t>", "t:'A'", "t:'B'", "</t>", "EOD"}));
    // Text can come in several events, so the pieces are joined first; substr drops the
    // three-character t:' prefix and the closing quote.
    std::string joined;
    for (const std::string& e : events_of("<s><t>a &amp; b&lt;&#x20AC;</t></s>"))
        if (e.starts_with("t:'")) joined += e.substr(3, e.size() - 4);
    // &#x20AC; comes out as its three-byte UTF-8 form.
    EXPECT_EQ(joined, "a & b<\xE2\x82\xAC");
    // Text is not trimmed; innermost is the element that holds it.
    EXPECT_EQ(events_of("<a><t> x </t>y</a>"), (Events{"<a>", "<t>", "t:' x '", "</t>", "a:'y'", "</a>", "EOD"}));
}

// An empty part, or one holding only a declaration, gives just the end event with no error, while
// a part holding only text is rejected in ErrorFamilies.
TEST(XmlReader, EmptyPartIsAnEmptyDocument) {
    EXPECT_EQ(events_of(""), (Events{"EOD"}));
    EXPECT_EQ(events_of("<?xml version=\"1.0\"?>\n"), (Events{"EOD"}));
}

TEST(XmlReader, ReadsUtf16Parts) {
    // The declaration naming UTF-16 stays in the text that is re-encoded below, and expected holds
    // the same UTF-8 strings that every byte order must give.
    std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" a=\"\xC3\xA9\"><t>\xF0\x9F\x98\x80&amp;</t><e/></x:sst>";
    Events expected = {"<sst a=\xC3\xA9>", "<t>", "t:'\xF0\x9F\x98\x80'", "t:'&'", "</t>", "<e/>", "</sst>", "EOD"};
    // Build UTF-16 by hand from the code points.
    std::u32string cps;
    // Decodes the UTF-8 by its lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four.
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // 0x7F >> len keeps the lead byte's payload bits; for 0xC3 0xA9, len is 2, 0xC3 & 0x1F is
        // 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        cps += cp;
        i += len;
    }
    // All four combinations of byte order and byte order mark must give the same events.
    for (bool little : {true, false}) {
        for (bool bom : {true, false}) {
            std::string bytes;
            // Appends one 16-bit code unit, low byte first when little.
            auto unit = [&](char16_t u) {
                char lo = char(u & 0xFF), hi = char(u >> 8);
                bytes += little ? lo : hi;
                bytes += little ? hi : lo;
            };
            if (bom) unit(0xFEFF);
            for (char32_t cp : cps) {
                // Code points from 0x10000 up become a surrogate pair; for 0x10437, 0x437 >> 10 is
                // 1, giving 0xD801, and 0x437 & 0x3FF is 0x37, giving 0xDC37.
                if (cp >= 0x10000) {
                    unit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
                    unit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                } else {
                    unit(char16_t(cp));
                }
            }
            EXPECT_EQ(events_of(bytes), expected) << little << bom;
            // Dropping the last byte leaves half a code unit, which must fail as bad text; this is
            // tried only without a byte order mark.
            if (!bom) {
                Recorded truncated = record(bytes.substr(0, bytes.size() - 1));
                EXPECT_TRUE(truncated.error.starts_with("bad XML text: ")) << truncated.error;
            }
        }
    }
}

TEST(XmlReader, DepthCapCountsOpenElementsOnly) {
    auto nested = [](int depth, std::string_view inner) {
        std::string xml;
        for (int i = 0; i < depth; ++i) xml += "<d>";
        xml += inner;
        for (int i = 0; i < depth; ++i) xml += "</d>";
        return xml;
    };
    // 256 nested elements sit exactly at the cap and read fine.
    EXPECT_EQ(record(nested(256, "")).error, "");
    EXPECT_EQ(record(nested(256, "<y/>")).error, "");  // an empty tag does not open anything
    // A 257th open element fails, and the message names it.
    EXPECT_EQ(record(nested(256, "<x></x>")).error, "XML depth over the 256 cap at <x>");
    // The cap is hit at the start tag itself, and the message shows the local name x even though
    // the prefix p is undeclared.
    EXPECT_EQ(record(nested(256, "<p:x>")).error, "XML depth over the 256 cap at <x>");
    // Far deeper input stops at the cap without reading on.
    EXPECT_EQ(record(nested(100000, "")).error, "XML depth over the 256 cap at <d>");
}

// Each family is named by its message prefix; the last four cases check that the place of the
// error is still found after quotes containing '>', a comment containing an apostrophe, and
// earlier well-formed elements.
TEST(XmlReader, ErrorFamilies) {
    struct Case {
        std::string xml;
        std::string prefix;
    };
    const Case cases[] = {
        {"<t>&foo;</t>", "unknown XML entity '&foo;'"},
        {"<t>&#xZZ;</t>", "bad XML character reference: "},
        {"<t>&#0;</t>", "bad XML character reference: "},
        {"<t>&#1114112;</t>", "bad XML character reference: "},
        {"<t>a & b</t>", "bad XML entity reference: "},
        {"<t>&;</t>", "bad XML entity reference: "},
        {"<a b=1/>", "bad XML attribute: "},
        {"<a b/>", "bad XML attribute: "},
        {"<a b=\"1\" b=\"2\"/>", "bad XML attribute: "},
        {"<a b=\"1\"c=\"2\"/>", "bad XML attribute: "},
        {"<a b=\"&foo;\"/>", "bad XML attribute value: "},
        {"<a b=\"&#0;\"/>", "bad XML attribute value: "},
        {"<a b=\"x<y\"/>", "bad XML attribute value: "},
        {"<a b=\"\xFF\"/>", "bad XML attribute value: "},
        {"<t>ok\xFF</t>", "bad XML text: "},
        {"<t>\xC3</t>", "bad XML text: "},
        {"<t>\xED\xA0\x80</t>", "bad XML text: "},  // an encoded surrogate
        {"<t>\x01</t>", "bad XML text: "},
        {"<a><b></a>", "XML parse error: "},
        {"<a>", "XML parse error: "},
        {"<a></a><b/>", "XML parse error: "},
        {"text only", "XML parse error: "},
        {"<1a/>", "XML parse error: "},
        // The place of an error is found after earlier markup, quotes and comments.
        {"<a b=\"x>y\">\xFF</a>", "bad XML text: "},
        {"<r><!-- it's --><a>&#0;</a></r>", "bad XML character reference: "},
        {"<r><a>x</a><b c=\"&foo;\"/></r>", "bad XML attribute value: "},
        {"<r><a>x</a><b c=\"1\" d/></r>", "bad XML attribute: "},
    };
    // Each error must start with its family prefix and be a single line, and where the prefix ends
    // in ': ' it must carry detail after it.
    for (const Case& c : cases) {
        Recorded r = record(c.xml);
        EXPECT_TRUE(r.error.starts_with(c.prefix)) << c.xml << " -> " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        if (c.prefix.ends_with(": ")) {
            EXPECT_GT(r.error.size(), c.prefix.size()) << c.xml;
        }
    }
    // The error names the line of the mismatched end tag, here the second.
    EXPECT_NE(record("<a>\n<b></a>").error.find("line 2"), std::string::npos);
}

TEST(XmlReader, NeverExpandsDeclaredEntitiesNorFetches) {
    const std::string dtd = "<!DOCTYPE a [<!ENTITY e \"boom\"><!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]>";
    // A declared internal entity is reported as unknown, exactly like an undeclared one.
    EXPECT_EQ(record(dtd + "<a>&e;</a>").error, "unknown XML entity '&e;'");
    EXPECT_EQ(record(dtd + "<a>&x;</a>").error, "unknown XML entity '&x;'");
    EXPECT_EQ(record(dtd + "<a>&undeclared;</a>").error, "unknown XML entity '&undeclared;'");
    // In an attribute, each use fails as a bad value before any event, so the handler sees
    // nothing.
    for (std::string use : {"e", "x", "undeclared"}) {
        Recorded r = record(dtd + "<a v=\"&" + use + ";\"/>");
        EXPECT_TRUE(r.error.starts_with("bad XML attribute value: ")) << r.error;
        EXPECT_EQ(r.events, (Events{})) << use;  // the expanded value never reached anyone
    }
    // Declaring is harmless as long as nothing uses the entity; nor are
    // document-type defaults for attributes delivered.
    EXPECT_EQ(events_of(dtd + "<a v=\"&amp;\">t</a>"), (Events{"<a v=&>", "a:'t'", "</a>", "EOD"}));
    // A default given by ATTLIST is not added to the delivered attributes.
    EXPECT_EQ(events_of("<!DOCTYPE a [<!ATTLIST a d CDATA \"dflt\">]><a/>"), (Events{"<a/>", "EOD"}));
    // An external DTD reference does not stop the document from being read.
    EXPECT_EQ(events_of("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>"), (Events{"<a/>", "EOD"}));
    // A parameter entity declaring another entity does not stop the document from being read
    // either.
    EXPECT_EQ(events_of("<!DOCTYPE a [<!ENTITY % p \"<!ENTITY q 'z'>\"> %p;]><a/>"), (Events{"<a/>", "EOD"}));
}

TEST(XmlReader, BillionLaughsFailsAtOnce) {
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Nine levels each hold ten references to the level before, so lol9 would expand to 10^9
    // copies of lol; its use is reported as unknown instead.
    for (int i = 1; i <= 9; ++i) {
        std::string prev = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
        std::string value;
        for (int k = 0; k < 10; ++k) value += "&" + prev + ";";
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"" + value + "\">";
    }
    dtd += "]>";
    EXPECT_EQ(record(dtd + "<lolz>&lol9;</lolz>").error, "unknown XML entity '&lol9;'");
    Recorded attr = record(dtd + "<lolz v=\"&lol9;\"/>");
    EXPECT_TRUE(attr.error.starts_with("bad XML attribute value: ")) << attr.error;
}

TEST(XmlReader, HandlerErrorStopsReading) {
    int seen = 0;
    // is_open also matches the empty tag <b/>, so the second event returns the error and c is
    // never delivered.
    Result<void> r = read_xml("<a><b/><c/></a>", [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        ++seen;
        if (e.is_open("b")) return Error{"stop at b"};
        return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "stop at b");
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace cellvet
