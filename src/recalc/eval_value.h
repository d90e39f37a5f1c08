// A value computed by the evaluator, and the text its copies share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace cellvet {

// Immutable text shared by the copies of a value: memoised results are handed
// to every formula that reads them, and a text may be a megabyte long.
// Reads like a const std::string.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string s) : p_(s.empty() ? nullptr : std::make_shared<const std::string>(std::move(s))) {}
    SharedText(const char* s) : SharedText(std::string(s)) {}

    const std::string& str() const { return p_ ? *p_ : empty_string(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }
    std::string substr(size_t pos, size_t n = std::string::npos) const { return str().substr(pos, n); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    static const std::string& empty_string() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> p_;
};

struct EvalValue {
    // The first five are values; Unsupported and Circular abort evaluation.
    enum class Kind : uint8_t { Number, Text, Bool, Error, Blank, Unsupported, Circular };

    // Why an Unsupported value could not be computed; a cell left for any of
    // these is not verifiable, and the report says which.
    enum class Cause : uint8_t { Unsupported, Volatile, External, Budget };

    Kind kind = Kind::Blank;
    Cause cause = Cause::Unsupported;
    bool boolean = false;
    double number = 0;
    SharedText text;  // Text, the code of Error, the reason of Unsupported

    static EvalValue make_number(double x) { EvalValue v; v.kind = Kind::Number; v.number = x; return v; }
    static EvalValue make_text(std::string s) { EvalValue v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static EvalValue make_bool(bool b) { EvalValue v; v.kind = Kind::Bool; v.boolean = b; return v; }
    static EvalValue make_error(std::string code) { EvalValue v; v.kind = Kind::Error; v.text = std::move(code); return v; }
    static EvalValue blank() { return {}; }
    static EvalValue unsupported(std::string reason) { EvalValue v; v.kind = Kind::Unsupported; v.text = std::move(reason); return v; }
    static EvalValue unverifiable(Cause cause, std::string reason) {
        EvalValue v = unsupported(std::move(reason));
        v.cause = cause;
        return v;
    }
    static EvalValue circular() { EvalValue v; v.kind = Kind::Circular; return v; }

    bool is_abort() const { return kind == Kind::Unsupported || kind == Kind::Circular; }
};

}  // namespace cellvet

template <>
struct fmt::formatter<cellvet::SharedText> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const cellvet::SharedText& text, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(text.str()), ctx);
    }
};
