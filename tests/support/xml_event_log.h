// The events of one XML part as comparable lines, read three ways: by expat
// (XmlReader::run), by the scanner with its expat fallback (run_scanned), and
// by the scanner alone. Consecutive Text events are joined into one line, as
// every consumer joins them; each line also carries the reader's depth and
// innermost element at that event. Header-only so fuzz targets can use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"
#include "xml/xml_scanner.h"

namespace cellvet::test {

struct XmlEventLog {
    std::vector<std::string> lines;
    std::vector<std::string> texts;  // the joined text of each "text" line, "" for other lines
    std::string error;               // the reading's error, "" when it succeeded
    // With only_digest, lines and texts stay empty and every line and text
    // is folded into digest instead: cheap enough for parts of many MB.
    bool only_digest = false;
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    size_t count = 0;

    bool operator==(const XmlEventLog&) const = default;
};

class XmlEventRecorder final : public XmlHandler {
public:
    explicit XmlEventRecorder(XmlEventLog& log) : log_(log) {}

    Result<void> on_event(const XmlEvent& e, const XmlReader& reader) override {
        if (e.kind == XmlEventKind::Text) {
            text_ += e.text;
            place_ = place(reader);
            return {};
        }
        flush_text();
        std::string line;
        switch (e.kind) {
            case XmlEventKind::Start: line = "start "; break;
            case XmlEventKind::Empty: line = "empty "; break;
            case XmlEventKind::End: line = "end "; break;
            case XmlEventKind::EndOfDocument: line = "eod "; break;
            case XmlEventKind::Text: break;
        }
        append_sized(line, e.name);
        for (const XmlAttribute& a : e.attributes) {
            line += ' ';
            append_sized(line, a.name);
            line += '=';
            append_sized(line, a.value);
        }
        add(line + place(reader), "");
        return {};
    }

    // Text seen last counts too when reading stops after it.
    void flush_text() {
        if (text_.empty()) return;
        add("text" + place_, std::move(text_));
        text_.clear();
    }

private:
    XmlEventLog& log_;
    std::string text_;
    std::string place_;

    void add(std::string line, std::string text) {
        ++log_.count;
        if (!log_.only_digest) {
            log_.lines.push_back(std::move(line));
            log_.texts.push_back(std::move(text));
            return;
        }
        for (std::string_view part : {std::string_view(line), std::string_view("\n", 1), std::string_view(text),
                                      std::string_view("\0", 1)})
            for (char c : part) log_.digest = (log_.digest ^ uint8_t(c)) * 1099511628211ull;
    }

    // Sizes first, so that no text can pass for another event's line.
    static void append_sized(std::string& out, std::string_view s) {
        out += std::to_string(s.size());
        out += ':';
        out += s;
    }
    static std::string place(const XmlReader& reader) {
        std::string out = " @" + std::to_string(reader.depth()) + " ";
        append_sized(out, reader.innermost().value_or(""));
        return out;
    }
};

// The events of `bytes` read by `run` (XmlReader::run or run_scanned).
inline XmlEventLog log_reading(std::string_view bytes, Result<void> (XmlReader::*run)(XmlHandler&),
                               bool only_digest = false) {
    XmlEventLog log;
    log.only_digest = only_digest;
    XmlEventRecorder recorder(log);
    XmlReader reader(bytes);
    Result<void> r = (reader.*run)(recorder);
    recorder.flush_text();
    if (!r) log.error = r.error();
    return log;
}

inline XmlEventLog log_expat(std::string_view bytes) { return log_reading(bytes, &XmlReader::run); }
inline XmlEventLog log_scanned(std::string_view bytes) { return log_reading(bytes, &XmlReader::run_scanned); }

// The scanner without its fallback: what it delivered before it finished or
// declined.
struct ScannerAloneLog {
    XmlEventLog log;
    ScanStopKind stop = ScanStopKind::Unsure;
};

inline ScannerAloneLog log_scanner_alone(std::string_view bytes, bool only_digest = false) {
    ScannerAloneLog out;
    out.log.only_digest = only_digest;
    XmlEventRecorder recorder(out.log);
    XmlReader reader(bytes);
    ScanProgress progress;
    out.stop = scan_xml_part(reader, recorder, progress).kind;
    recorder.flush_text();
    return out;
}

// Whether the scanner agrees with expat on `bytes`: alone it delivers a
// prefix of expat's events (all of them, on a part expat reads, when it
// finishes), and where it declines, its fallback gives expat's events and
// result exactly. Returns "" when they agree, otherwise what differs.
inline std::string scanner_disagreement(std::string_view bytes) {
    XmlEventLog expat = log_expat(bytes);
    ScannerAloneLog alone = log_scanner_alone(bytes);
    const XmlEventLog& own = alone.log;
    bool finished = alone.stop == ScanStopKind::Finished;
    if (finished && !expat.error.empty()) return "the scanner finished a part expat refuses: " + expat.error;
    if (own.lines.size() > expat.lines.size()) return "the scanner delivered more events than expat";
    for (size_t i = 0; i < own.lines.size(); ++i) {
        std::string where = "event " + std::to_string(i) + " (" + own.lines[i] + " '" + own.texts[i] + "')";
        if (own.lines[i] != expat.lines[i]) return where + " where expat gives " + expat.lines[i];
        // Text the scanner delivered last may go on in expat's reading, past
        // markup the scanner declined (a comment, say).
        bool last = i + 1 == own.lines.size();
        bool same = own.texts[i] == expat.texts[i] ||
                    (last && !finished && std::string_view(expat.texts[i]).starts_with(own.texts[i]));
        if (!same) return where + " where expat's text is '" + expat.texts[i] + "'";
    }
    if (finished) return own.lines.size() == expat.lines.size() ? "" : "the scanner finished with fewer events than expat";
    XmlEventLog scanned = log_scanned(bytes);
    if (scanned.error != expat.error) return "error '" + scanned.error + "' where expat says '" + expat.error + "'";
    if (!(scanned == expat)) return "the events after the fallback differ from expat's";
    return "";
}

// scanner_disagreement for big parts: where the scanner reads the part alone,
// the digests of its events and expat's are compared; where it declines, the
// whole comparison runs.
inline std::string scanner_disagreement_by_digest(std::string_view bytes) {
    ScannerAloneLog alone = log_scanner_alone(bytes, true);
    if (alone.stop != ScanStopKind::Finished) return scanner_disagreement(bytes);
    XmlEventLog expat = log_reading(bytes, &XmlReader::run, true);
    if (!expat.error.empty()) return "the scanner finished a part expat refuses: " + expat.error;
    if (alone.log.count != expat.count || alone.log.digest != expat.digest)
        return "the scanner's events differ from expat's";
    return "";
}

}  // namespace cellvet::test
