#include "mcp/request_json.h"

#include <cmath>

namespace cellvet {
namespace {

constexpr size_t kMaxDescription = 200;

// Forwards to nlohmann's DOM builder, counting depth and vetting numbers.
class BoundedSax {
public:
    explicit BoundedSax(SortedJson& out) : dom_(out, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool b) { return dom_.boolean(b); }
    bool number_integer(SortedJson::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(SortedJson::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(SortedJson::number_float_t v, const std::string& text) {
        if (!std::isfinite(v)) return fail("number out of range");
        return dom_.number_float(v, text);
    }
    bool string(std::string& s) { return dom_.string(s); }
    bool binary(SortedJson::binary_t& b) { return dom_.binary(b); }
    bool start_object(size_t n) { return enter() && dom_.start_object(n); }
    bool key(std::string& k) { return dom_.key(k); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(size_t, const std::string& last_token, const SortedJson::exception& ex) {
        return fail(describe(ex.what(), last_token));
    }

    const std::string& error() const { return error_; }

private:
    bool enter() {
        if (++depth_ > kMaxRequestDepth) return fail("nesting deeper than " + std::to_string(kMaxRequestDepth) + " levels");
        return true;
    }
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // nlohmann's text minus its exception tag and the raw input it quotes
    // (which may hold anything), reduced to characters a JSON string can
    // carry unescaped.
    static std::string describe(std::string what, const std::string& last_token) {
        if (auto tag_end = what.find("] "); what.starts_with("[json.exception.") && tag_end != std::string::npos)
            what.erase(0, tag_end + 2);
        if (what.starts_with("parse error at ")) what.erase(0, 15);
        std::string quoted = "; last read: '" + last_token + "'";
        if (auto at = what.find(quoted); at != std::string::npos) what.erase(at, quoted.size());
        std::string out;
        // A number too large for a double is quoted whole; keep the line short.
        if (what.size() > kMaxDescription) what = what.substr(0, kMaxDescription) + "...";
        for (char ch : what) {
            unsigned char c = static_cast<unsigned char>(ch);
            if (c == '"') out += '\'';
            else if (c == '\\') out += "backslash-";
            else if (c < 0x20 || c >= 0x7F) out += '?';
            else out += ch;
        }
        return out;
    }

    nlohmann::detail::json_sax_dom_parser<SortedJson> dom_;
    size_t depth_ = 0;
    std::string error_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Skimmer {
public:
    explicit Skimmer(std::string_view text) : text_(text) {}

    void skip_space() {
        while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
    }
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    void advance() { ++pos_; }
    size_t pos() const { return pos_; }

    // Past one string literal, starting at its opening quote.
    void skip_string() {
        for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_)
            if (text_[pos_] == '\\') ++pos_;
        ++pos_;
    }

    // Past one value of any kind. The text is known to be valid JSON, so
    // only strings and brackets need care; nesting is counted, not recursed.
    void skip_value() {
        size_t depth = 0;
        do {
            if (pos_ >= text_.size()) return;
            char c = text_[pos_];
            if (c == '"') {
                skip_string();
            } else if (c == '{' || c == '[') {
                ++depth;
                ++pos_;
            } else if (c == '}' || c == ']') {
                --depth;
                ++pos_;
            } else {
                while (pos_ < text_.size() && !is_json_space(text_[pos_]) && text_[pos_] != ',' &&
                       text_[pos_] != '}' && text_[pos_] != ']')
                    ++pos_;
            }
            if (depth > 0) skip_space();
            if (depth > 0 && at(',')) ++pos_, skip_space();
            if (depth > 0 && at(':')) ++pos_, skip_space();
        } while (depth > 0);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// A key's text without its quotes, decoded only when it holds an escape.
bool key_equals(std::string_view literal, std::string_view key) {
    std::string_view inner = literal.substr(1, literal.size() - 2);
    if (inner.find('\\') == std::string_view::npos) return inner == key;
    auto decoded = SortedJson::parse(literal, nullptr, false);
    return decoded.is_string() && decoded.get_ref<const std::string&>() == key;
}

}  // namespace

std::optional<std::string_view> raw_member_text(std::string_view text, std::string_view key) {
    Skimmer s(text);
    s.skip_space();
    if (!s.at('{')) return std::nullopt;
    s.advance();
    std::optional<std::string_view> found;
    for (;;) {
        s.skip_space();
        if (!s.at('"')) return found;
        size_t key_begin = s.pos();
        s.skip_string();
        std::string_view literal = text.substr(key_begin, s.pos() - key_begin);
        s.skip_space();
        s.advance();  // ':'
        s.skip_space();
        size_t value_begin = s.pos();
        s.skip_value();
        if (key_equals(literal, key)) found = text.substr(value_begin, s.pos() - value_begin);
        s.skip_space();
        if (!s.at(',')) return found;
        s.advance();
    }
}

Result<SortedJson> parse_request_json(std::string_view text) {
    // nlohmann's lexer takes a NUL byte for the end of input and would ignore
    // whatever follows it; raw NUL is never valid JSON anyway.
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        return Error{"line 1, column " + std::to_string(nul + 1) + ": syntax error - unexpected NUL byte"};
    SortedJson value;
    BoundedSax sax(value);
    bool ok = SortedJson::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true);
    if (!ok) {
        if (sax.error().empty()) return Error{"invalid JSON"};
        return Error{sax.error()};
    }
    return value;
}

}  // namespace cellvet
