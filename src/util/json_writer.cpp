/*
 * Streams JSON text from begin/end, key and value calls, with frames_ recording each open
 * container. Pretty style adds line breaks and a two-space indent. In CompactSorted style each
 * object's members are buffered as key and value-text pairs and written in key order when the
 * object closes, so out_ points into the innermost open member's buffer rather than the output.
 * With a flush callback, finished text at the root is handed on once it reaches 64 KiB, and finish
 * hands on the rest.
 */
#include "util/json_writer.h"

#include <algorithm>

#include "util/float_text.h"

namespace cellvet {
namespace {

// Past this much finished text a flushing writer hands it on.
constexpr size_t kFlushChunk = 64 * 1024;

void newline(std::string& out, size_t depth) {
    out += '\n';
    out.append(2 * depth, ' ');
}

}  // namespace

JsonWriter::JsonWriter(std::string& out, JsonStyle style, std::function<void(std::string_view)> flush)
    : root_(out), out_(&out), style_(style), flush_(std::move(flush)) {}

// After a sorted object closes, writing resumes in the nearest enclosing object's last member
// buffer, skipping arrays, or in the root when there is none. For {"a":[{"b":1}]}, closing the
// inner object returns to member "a"'s buffer.
void JsonWriter::retarget() {
    out_ = &root_;
    if (style_ != JsonStyle::CompactSorted) return;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->object && !it->members.empty()) {
            out_ = &it->members.back().second;
            return;
        }
    }
}

void JsonWriter::maybe_flush() {
    // Flushes only while writing at the root, because member buffers have yet to be sorted.
    if (flush_ && out_ == &root_ && root_.size() >= kFlushChunk) {
        flush_(root_);
        root_.clear();
    }
}

void JsonWriter::before_value() {
    // Inside an object the key has already written the comma.
    if (frames_.empty() || frames_.back().object) return;  // a member's value follows its key
    Frame& array = frames_.back();
    // The count decides the comma here and, at close, whether a line break comes before the
    // bracket.
    if (array.count++ > 0) *out_ += ',';
    if (style_ == JsonStyle::Pretty) newline(*out_, frames_.size());
}

void JsonWriter::key(std::string_view name) {
    Frame& object = frames_.back();
    if (style_ == JsonStyle::CompactSorted) {
        // Each member's value text goes into its own buffer, and the key is escaped only when the
        // object closes.
        object.members.emplace_back(std::string(name), std::string());
        out_ = &object.members.back().second;
        return;
    }
    if (object.count++ > 0) *out_ += ',';
    newline(*out_, frames_.size());
    append_json_string(*out_, name);
    *out_ += ": ";
}

void JsonWriter::open(bool object, char bracket) {
    before_value();
    // A sorted object is written whole when it closes.
    if (!(object && style_ == JsonStyle::CompactSorted)) *out_ += bracket;
    frames_.push_back(Frame{object, 0, {}});
}

void JsonWriter::close(char bracket) {
    // The frame is moved out before popping so its member buffers survive the pop.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.object && style_ == JsonStyle::CompactSorted) {
        // Retargets before writing, so the sorted text lands in the parent's buffer. stable_sort
        // keeps duplicate keys in the order they were written.
        retarget();
        std::stable_sort(frame.members.begin(), frame.members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        *out_ += '{';
        for (size_t i = 0; i < frame.members.size(); ++i) {
            if (i > 0) *out_ += ',';
            append_json_string(*out_, frame.members[i].first);
            *out_ += ':';
            *out_ += frame.members[i].second;
        }
        *out_ += bracket;
    } else {
        // An empty container closes on the same line: "{}" or "[]".
        if (style_ == JsonStyle::Pretty && frame.count > 0) newline(*out_, frames_.size());
        *out_ += bracket;
    }
    maybe_flush();
}

void JsonWriter::begin_object() { open(true, '{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open(false, '['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(*out_, text);
    maybe_flush();
}

void JsonWriter::number(uint64_t value) {
    before_value();
    *out_ += std::to_string(value);
    maybe_flush();
}

void JsonWriter::number(int64_t value) {
    before_value();
    *out_ += std::to_string(value);
    maybe_flush();
}

void JsonWriter::number(double value) {
    before_value();
    *out_ += float_json(value);
    maybe_flush();
}

void JsonWriter::boolean(bool value) {
    before_value();
    *out_ += value ? "true" : "false";
    maybe_flush();
}

void JsonWriter::null() {
    before_value();
    *out_ += "null";
    maybe_flush();
}

// Must be called once writing ends; otherwise up to 64 KiB of finished text stays in root_.
void JsonWriter::finish() {
    if (flush_ && !root_.empty()) {
        flush_(root_);
        root_.clear();
    }
}

size_t json_string_size(std::string_view text) {
    size_t size = 2;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
            case '\\':
            case '\b':
            case '\f':
            case '\n':
            case '\r':
            case '\t': size += 2; break;
            default: size += c < 0x20 ? 6 : 1;
        }
    }
    return size;
}

void append_json_string(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// With no flush callback, the whole text stays in `out`; pretty output gets a trailing line feed.
std::string json_text(JsonStyle style, const std::function<void(JsonWriter&)>& write) {
    std::string out;
    JsonWriter writer(out, style);
    write(writer);
    if (style == JsonStyle::Pretty) out += '\n';
    return out;
}

void json_pieces(JsonStyle style, const std::function<void(std::string_view)>& emit,
                 const std::function<void(JsonWriter&)>& write) {
    std::string buffer;
    JsonWriter writer(buffer, style, emit);
    write(writer);
    // The line feed is added before finish so it goes out with the last piece.
    if (style == JsonStyle::Pretty) buffer += '\n';
    writer.finish();
}

}  // namespace cellvet
