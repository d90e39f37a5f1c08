/*
 * Tests the fast scanner, which reads plain parts itself and hands anything it is unsure of to
 * expat, against expat through the support log helpers. A table marks which inputs the scanner
 * finishes alone, and every input must give expat's events and result either way. Further tests
 * check how values and text are normalised, that a part-way fallback repeats no event, that
 * handler errors end the reading on both paths, and that error texts equal expat's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/xml_event_log.h"
#include "xml/xml_scanner.h"

namespace cellvet {
namespace {

using test::log_expat;
using test::log_scanned;
using test::log_scanner_alone;
using test::scanner_disagreement;

// Balanced <x> levels; 256 sits at the depth cap and 257 goes over it.
std::string nested(size_t depth) {
    std::string xml;
    for (size_t i = 0; i < depth; ++i) xml += "<x>";
    for (size_t i = 0; i < depth; ++i) xml += "</x>";
    return xml;
}

struct ScanCase {
    std::string what;
    std::string xml;
    bool scanned;  // the scanner reads it alone, without expat
};

// Every case gives expat's events and result through the scanner; the scanner
// reads the plain ones itself and hands the rest to expat.
TEST(XmlScanner, AgreesWithExpatAndDeclinesWhatItDoesNotKnow) {
    // Cases above the blank line are finished by the scanner; those below are declined, among them
    // well-formed comments, instructions and CDATA. '<b / >' is declined while '<b />' is scanned.
    const std::vector<ScanCase> cases = {
        {"sheet", R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>)"
                  R"(<c r="B1"><f>A1*2</f><v>2</v></c></row></sheetData></worksheet>)", true},
        {"declaration and byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a/>", true},
        {"declaration in single quotes", "<?xml version='1.0' encoding='utf-8'?><a/>", true},
        {"prefixed names", R"(<x:sst xmlns:x="u" x:count="1"><x:si><x:t>a</x:t></x:si></x:sst>)", true},
        {"references", R"(<a v="&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;">x &lt; y&#x42;&#233;</a>)", true},
        {"line ends and tabs", "<a v=\"1\t2\n3\r\n4&#10;&#13;\">x\r\ny\rz\n</a>", true},
        {"multi-byte text", "<a v=\"\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD ]] ]></a>", true},
        {"space inside tags", "<a \n b = '1'\t c=\"'\" ><b / ></a >", false},
        {"space inside tags, well formed", "<a \n b = '1'\t c=\"'\" ><b /></a >", true},
        {"256 levels", nested(256), true},

        {"257 levels", nested(257), false},
        {"document type", R"(<!DOCTYPE a [<!ENTITY e "x">]><a>&e;</a>)", false},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", false},
        {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10), false},
        {"comment", "<a>x<!-- c -->y</a>", false},
        {"processing instruction", "<a><b/><?pi data?><b/></a>", false},
        {"CDATA", "<a><![CDATA[<b>]]></a>", false},
        {"invalid UTF-8", "<a>\xC3(</a>", false},
        {"surrogate", "<a>\xED\xA0\x80</a>", false},
        {"not a character", "<a>\xEF\xBF\xBE</a>", false},
        {"control character", "<a>\x01</a>", false},
        {"character reference to nothing", "<a>&#0;</a>", false},
        {"non-ASCII name", "<\xC3\xA9/>", false},
        {"']]>' in text", "<a>]]></a>", false},
        {"unknown entity", "<a>&foo;</a>", false},
        {"duplicate attribute", R"(<a b="1" b="2"/>)", false},
        {"attributes without space", R"(<a b="1"c="2"/>)", false},
        {"'<' in a value", R"(<a b="<"/>)", false},
        {"mismatched end tag", "<a><b></a></b>", false},
        {"unclosed element", "<a><b></b>", false},
        {"text after the root", "<a/>x", false},
        {"second root", "<a/><b/>", false},
        {"no element", "", false},
        {"only a declaration", "<?xml version=\"1.0\"?>", false},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scanner_disagreement(c.xml), "");
        // Unsure means the scanner stopped and left the rest to expat; the events compared above
        // must match either way.
        ScanStopKind expected = c.scanned ? ScanStopKind::Finished : ScanStopKind::Unsure;
        EXPECT_EQ(log_scanner_alone(c.xml).stop, expected);
    }
}

TEST(XmlScanner, ResolvesValuesAndTextAsExpatDoes) {
    // In the value, a tab and a CRLF each become one space while &#10; stays a newline; in text,
    // the CRLF becomes one newline.
    test::XmlEventLog log = log_scanned("<a v=\"1\t2\r\n3&#10;&amp;\">x\r\ny&lt;z</a>");
    ASSERT_EQ(log.error, "");
    // Names and values are logged with their byte length first, so 7 counts the value 1 2 3, the
    // newline and the ampersand.
    EXPECT_EQ(log.lines[0], "start 1:a 1:v=7:1 2 3\n& @1 1:a");
    EXPECT_EQ(log.texts[1], "x\ny<z");
}

// When the scanner declines part-way, the handler sees every event once: the
// text before a comment and after it arrive joined, as expat gives them.
TEST(XmlScanner, FallingBackPartWayRepeatsNoEvent) {
    const std::string xml = "<r><c/><t>ab<!-- c -->cd</t><c/></r>";
    ScanProgress progress;
    XmlReader probe(xml);
    test::XmlEventLog ignored;
    test::XmlEventRecorder recorder(ignored);
    // Reading the scanner alone stops Unsure at the comment, after three events (r, c, t) and two
    // text bytes, ab, still undelivered.
    ASSERT_EQ(scan_xml_part(probe, recorder, progress).kind, ScanStopKind::Unsure);
    EXPECT_EQ(progress.events, 3u);
    EXPECT_EQ(progress.text_bytes, 2u);

    test::XmlEventLog log = log_scanned(xml);
    // Through the full path the log equals expat's: eight lines, with the text delivered once as
    // abcd rather than ab and then abcd again.
    EXPECT_EQ(log, log_expat(xml));
    EXPECT_EQ(log.lines.size(), 8u);  // r, c, t, text, /t, c, /r and the end
    EXPECT_EQ(log.texts[3], "abcd");
}

// A handler's error ends the reading with that error, scanned or not.
TEST(XmlScanner, HandlerErrorsEndTheReading) {
    // The comment in the second input makes the scanner decline after the first b, so the second b
    // and the error come through expat; opened being exactly 2 shows no b was delivered twice.
    for (const std::string xml : {"<a><b/><b/><b/></a>", "<a><b/><!-- c --><b/><b/></a>"}) {
        SCOPED_TRACE(xml);
        size_t opened = 0;
        Result<void> r = scan_xml(xml, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
            if (e.is_open("b") && ++opened == 2) return Error{"stop at the second b"};
            return {};
        });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "stop at the second b");
        EXPECT_EQ(opened, 2u);
    }
}

TEST(XmlScanner, ErrorsAreExpats) {
    // Each input is one the scanner declines, and the error the full path reports must be expat's
    // own.
    for (const std::string& xml : {nested(257), std::string("<a>&foo;</a>"), std::string("<a><b></a>")}) {
        test::XmlEventLog scanned = log_scanned(xml);
        EXPECT_NE(scanned.error, "");
        EXPECT_EQ(scanned.error, log_expat(xml).error);
    }
    // The depth error text is the same one read_xml gives.
    EXPECT_EQ(log_scanned(nested(257)).error, "XML depth over the 256 cap at <x>");
}

}  // namespace
}  // namespace cellvet
