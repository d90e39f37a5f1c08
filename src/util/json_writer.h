// The one JSON text writer of the program. Records are written member by
// member straight to the text, with no document in between.
//
// Pretty: two-space indent, keys in the order written (the command line).
// CompactSorted: no whitespace, every object's keys in byte order (MCP); an
// object's members are held until it closes so they can be sorted, and
// arrays keep their order. Floats take their shortest round-trip form ("0.5",
// "3.0", "1e-9"); strings escape only what JSON needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cellvet {

enum class JsonStyle { Pretty, CompactSorted };

class JsonWriter {
public:
    // Text goes to `out`; with `flush`, whatever is complete is handed to it
    // (and `out` emptied) whenever `out` grows past a chunk, so a long report
    // need not be held. The writer must be finished with finish().
    explicit JsonWriter(std::string& out, JsonStyle style, std::function<void(std::string_view)> flush = {});
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of the open object.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(uint64_t value);
    void number(int64_t value);
    void number(uint32_t value) { number(uint64_t(value)); }
    void number(int value) { number(int64_t(value)); }
    void number(double value);
    void boolean(bool value);
    void null();

    // key(name) and then the value.
    template <class T>
    void member(std::string_view name, const T& value) {
        key(name);
        put(value);
    }
    // A string member that is left out when absent.
    template <class T>
    void optional_member(std::string_view name, const T& value) {
        if (value) member(name, *value);
    }

    // Hands the rest of the text to the flush target, if there is one.
    void finish();

private:
    struct Frame {
        bool object = false;
        size_t count = 0;
        // CompactSorted objects: members held until the object closes.
        std::vector<std::pair<std::string, std::string>> members;
    };

    void put(std::string_view text) { string(text); }
    void put(const std::string& text) { string(text); }
    void put(const char* text) { string(text); }
    void put(bool value) { boolean(value); }
    void put(double value) { number(value); }
    void put(uint64_t value) { number(value); }
    void put(int64_t value) { number(value); }
    void put(uint32_t value) { number(uint64_t(value)); }
    void put(int value) { number(int64_t(value)); }

    void before_value();
    void open(bool object, char bracket);
    void close(char bracket);
    void retarget();
    void maybe_flush();

    std::string& root_;
    std::string* out_;
    JsonStyle style_;
    std::function<void(std::string_view)> flush_;
    std::vector<Frame> frames_;
};

// Appends `text` as a JSON string literal (with quotes).
void append_json_string(std::string& out, std::string_view text);
// The length of that literal, without writing it.
size_t json_string_size(std::string_view text);

// The text `write` produces in `style`; Pretty text ends with a line feed.
std::string json_text(JsonStyle style, const std::function<void(JsonWriter&)>& write);
// The same text handed to `emit` in pieces as it is written.
void json_pieces(JsonStyle style, const std::function<void(std::string_view)>& emit,
                 const std::function<void(JsonWriter&)>& write);

// Members a caller adds at the end of a record's object (e.g. a cut notice).
using JsonMembers = std::function<void(JsonWriter&)>;

}  // namespace cellvet
