/*
 * Turns TEXT's format strings into values. split_sections cuts a format at its unquoted
 * semicolons, and SectionReader walks each part once, left to right, into tokens and two flags;
 * the two public entry points then pick the section a value falls to. A number goes to the date
 * formatter when its section holds a date token, and otherwise to format_digit_section, which
 * joins the Digits tokens into one pattern for format_number and keeps the literals around it. A
 * refused format gives #VALUE! before any section is chosen, while an unreadable chosen section
 * gives nullopt, so the caller can tell the value was not computed.
 */
#include "recalc/format_sections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "recalc/date_format.h"
#include "recalc/number_format.h"
#include "util/text.h"

namespace cellvet {
namespace {

using Kind = FormatToken::Kind;

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only `s` is lowered, so callers must pass the prefix in lower case: "GENERAL" matches the prefix
// "general", but not the reverse.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower_ascii(s[i]) != prefix[i]) return false;
    return true;
}

// The bytes of the UTF-8 character at `pos` (one for a stray byte).
size_t char_length(std::string_view s, size_t pos) {
    // Past the end the length is 0, so an escape at the very end of a format consumes only itself.
    if (pos >= s.size()) return 0;
    const auto lead = static_cast<unsigned char>(s[pos]);
    // A continuation byte (0x80 to 0xBF) counts as one; the min keeps a sequence cut short at the
    // end inside the string.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, s.size() - pos);
}

// Matches the eight colour names exactly, ignoring case, and any content starting with "color"
// followed by more, as in [Color10]; such brackets add no token.
bool is_color(std::string_view name) {
    static constexpr const char* kColors[] = {"black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"};
    for (const char* color : kColors)
        if (name.size() == std::strlen(color) && starts_with_nocase(name, color)) return true;
    return starts_with_nocase(name, "color") && name.size() > 5;
}

// Looks only at the last non-literal token so far: it is true when that token is a seconds code
// ("ss" or "[ss]"), so a following ".00" reads as fractions of a second rather than a decimal
// point.
bool is_seconds_code(const FormatSection& section) {
    for (auto it = section.tokens.rbegin(); it != section.tokens.rend(); ++it) {
        if (it->kind == Kind::Literal) continue;
        return it->kind == Kind::Date && (it->text.front() == 's' || it->text.substr(0, 2) == "[s");
    }
    return false;
}

// Reads one section and stops at the first construct that makes it unsupported or invalid, after
// which only the flags matter.
class SectionReader {
public:
    explicit SectionReader(std::string_view s) : s_(s) {}

    FormatSection read() {
        while (pos_ < s_.size() && section_.supported && section_.valid) step();
        return std::move(section_);
    }

private:
    void literal(std::string_view text) {
        if (!section_.tokens.empty() && section_.tokens.back().kind == Kind::Literal)
            section_.tokens.back().text += text;
        else
            section_.tokens.push_back({Kind::Literal, std::string(text)});
    }

    void push(Kind kind, std::string text) { section_.tokens.push_back({kind, std::move(text)}); }

    // [h], [mm], [ss]: elapsed time; [$€-407]: a currency sign; [Red]: a colour.
    void bracket() {
        // A '[' with no closing ']' makes the whole section invalid, which is_refused turns into
        // #VALUE!.
        const size_t end = s_.find(']', pos_);
        if (end == std::string_view::npos) {
            section_.valid = false;
            return;
        }
        const std::string_view content = s_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        const char unit = content.empty() ? 0 : lower_ascii(content[0]);
        // Elapsed only when every character repeats the first letter: "[HH]" becomes the token
        // "[hh]", while "[hm]" falls through to the checks below.
        const bool elapsed = (unit == 'h' || unit == 'm' || unit == 's') &&
                             std::all_of(content.begin(), content.end(), [&](char c) { return lower_ascii(c) == unit; });
        if (elapsed) return push(Kind::Date, fmt::format("[{}]", std::string(content.size(), unit)));
        // The sign is the text between '$' and the first '-'; with no '-' the length runs to the
        // end, so "[$€-407]" shows "€" and "[$USD]" shows "USD".
        if (!content.empty() && content[0] == '$') return literal(content.substr(1, content.find('-') - 1));
        if (is_color(content)) return;
        section_.supported = false;  // a condition such as [<100]
    }

    void step() {
        // Branch order matters: "general" and "am/pm" are tried before single date letters, and
        // "E+"/"E-" before the branch that makes any other letter unsupported.
        const char c = s_[pos_];
        const char lower = lower_ascii(c);
        const std::string_view rest = s_.substr(pos_);
        if (c == '"') {
            const size_t end = s_.find('"', pos_ + 1);
            if (end == std::string_view::npos) {
                section_.valid = false;
                return;
            }
            literal(s_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
        } else if (c == '\\' || c == '_') {
            // \x shows x; _x leaves the width of x, which TEXT gives as a space.
            const size_t length = char_length(s_, pos_ + 1);
            // At the end of the format the length is 0, so a trailing backslash adds an empty
            // literal and steps past itself.
            literal(c == '\\' ? s_.substr(pos_ + 1, length) : std::string_view(" "));
            pos_ += 1 + length;
        } else if (c == '[') {
            bracket();
        } else if (c == '*') {
            section_.supported = false;  // a fill character: the width of a cell, which TEXT has not
        } else if (starts_with_nocase(rest, "general")) {
            push(Kind::General, "");
            pos_ += 7;
        } else if (starts_with_nocase(rest, "am/pm") || starts_with_nocase(rest, "a/p")) {
            const size_t length = starts_with_nocase(rest, "am/pm") ? 5 : 3;
            push(Kind::Date, std::string(rest.substr(0, length)));  // kept as written: its case is shown
            pos_ += length;
        } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
            // A run of one letter in any case becomes one lower-case token: "MMM" gives "mmm", and
            // "yyMM" gives "yy" then "mm".
            size_t end = pos_;
            while (end < s_.size() && lower_ascii(s_[end]) == lower) ++end;
            push(Kind::Date, std::string(end - pos_, lower));
            pos_ = end;
        } else if (lower == 'e' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == '+' || s_[pos_ + 1] == '-')) {
            // The case of E is kept; format_digit_section later gives nullopt for any core holding
            // it.
            push(Kind::Digits, std::string(rest.substr(0, 2)));
            pos_ += 2;
        } else if (c == '.' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '0' && is_seconds_code(section_)) {
            // After a seconds code, ".000" becomes one Date token instead of Digits, for the date
            // formatter.
            size_t end = pos_ + 1;
            while (end < s_.size() && s_[end] == '0') ++end;
            push(Kind::Date, std::string(s_.substr(pos_, end - pos_)));
            pos_ = end;
        } else if (std::strchr("0#?,.%/", c)) {
            // Each digit character is its own token; format_digit_section joins them back into one
            // pattern.
            push(Kind::Digits, std::string(1, c));
            ++pos_;
        } else if (c == '@') {
            push(Kind::At, "");
            ++pos_;
        } else if ((lower >= 'a' && lower <= 'z')) {
            section_.supported = false;  // b, e, g and the like: calendars and eras
        } else {
            // Any other character, including a whole multi-byte UTF-8 one, is shown as it is.
            const size_t length = char_length(s_, pos_);
            literal(s_.substr(pos_, length));
            pos_ += length;
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    FormatSection section_;
};

// The sections of a format: split at semicolons outside quotes, brackets and
// escapes.
std::vector<std::string_view> split_sections(std::string_view format) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    bool quoted = false, bracketed = false;
    // Quotes and brackets are tracked so their semicolons stay inside a section: "\"a;b\";0" gives
    // two parts, not three.
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracketed) {
            bracketed = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracketed = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after a backslash, an underscore or a star is skipped, so a backslash
            // before ';' does not split.
            ++i;
        } else if (c == ';') {
            parts.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    // A trailing semicolon leaves start at the size, giving an empty last section: "0;" has two
    // sections.
    parts.push_back(format.substr(std::min(start, format.size())));
    return parts;
}

// A section of digits between literal texts: "$#,##0.00", "0.0%", "ZERO".
// Only the lone section of a format shows a minus sign: the negative
// section is given the magnitude.
std::optional<EvalValue> format_digit_section(double x, const FormatSection& section) {
    // prefix takes literals before the first digit or General token, core the digit characters,
    // suffix every literal after them.
    std::string prefix, core, suffix;
    bool general = false;
    for (const FormatToken& token : section.tokens) {
        switch (token.kind) {
            case Kind::Literal: (core.empty() && !general ? prefix : suffix) += token.text; break;
            case Kind::Digits:
                if (!suffix.empty() || general) return std::nullopt;  // text between digits: "000-00-0000"
                core += token.text;
                break;
            case Kind::General:
            case Kind::At:
                // General or @ may appear once and only before any digit; mixing it with a digit
                // pattern gives nullopt.
                if (general || !core.empty()) return std::nullopt;
                general = true;
                break;
            case Kind::Date: return std::nullopt;
        }
    }
    std::string text;
    if (general) {
        text = general_text(x);
    } else {
        if (core.find_first_of("/Ee") != std::string::npos) return std::nullopt;  // fractions, scientific
        std::optional<EvalValue> digits = format_number(x, core);
        // A non-text result from format_number, whether an error or nullopt, is returned
        // unchanged.
        if (!digits || digits->kind != EvalValue::Kind::Text) return digits;
        text = digits->text.str();
    }
    // The minus sign from format_number or general_text is moved before the prefix: -5 in "$0"
    // gives "-$5", not "$-5".
    const bool minus = !text.empty() && text.front() == '-';
    if (minus) text.erase(0, 1);
    return EvalValue::make_text((minus ? "-" : "") + prefix + text + suffix);
}

EvalValue value_error() { return EvalValue::make_error("#VALUE!"); }

// Whether the format is one the application refuses: more than four
// sections, a broken quote or bracket, or @ in a section for numbers.
bool is_refused(const std::vector<FormatSection>& sections) {
    if (sections.size() > 4) return true;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!sections[i].valid) return true;
        // In a format of two to four sections the number sections (the first three) may not hold
        // @; a lone section may.
        if (sections.size() > 1 && i < 3 && sections[i].has(Kind::At)) return true;
    }
    return false;
}

}  // namespace

bool FormatSection::has(FormatToken::Kind kind) const {
    return std::any_of(tokens.begin(), tokens.end(), [&](const FormatToken& t) { return t.kind == kind; });
}

std::vector<FormatSection> read_format(std::string_view format) {
    std::vector<FormatSection> sections;
    // Each part gets a fresh reader, so a flag set in one section never affects another.
    for (std::string_view part : split_sections(format)) sections.push_back(SectionReader(part).read());
    return sections;
}

std::optional<EvalValue> format_number_value(double x, std::string_view format, bool date1904) {
    // Infinity and NaN are refused before the format is read.
    if (!std::isfinite(x)) return EvalValue::make_error("#NUM!");
    const std::vector<FormatSection> sections = read_format(format);
    if (is_refused(sections)) return value_error();
    // Two sections: positive and zero; negative. Three or four: positive;
    // negative; zero. The negative section shows the magnitude.
    size_t index = 0;
    // With "0;(0)" the value -3 takes section 1 and 0 takes section 0; with "0;(0);\"zero\"" the
    // value 0 takes section 2. A number never takes a fourth section.
    if (sections.size() >= 2 && x < 0) index = 1;
    else if (sections.size() >= 3 && x == 0) index = 2;
    const FormatSection& section = sections[index];
    if (!section.supported) return std::nullopt;
    // Only the negative section gets the magnitude, so -3 in "0;(0)" shows "(3)"; a lone section
    // keeps the sign.
    const double shown = index == 1 ? -x : x;
    // One Date token makes the whole section a date or time format, whatever digit characters
    // surround it.
    if (section.has(Kind::Date)) return format_date_section(shown, section, date1904);
    return format_digit_section(shown, section);
}

std::optional<EvalValue> format_text_value(const std::string& text, std::string_view format) {
    const std::vector<FormatSection> sections = read_format(format);
    if (is_refused(sections)) return value_error();
    // The fourth section is for texts; a lone section is only when it has @.
    const FormatSection* section = nullptr;
    if (sections.size() == 4) section = &sections[3];
    else if (sections.size() == 1 && sections[0].has(Kind::At)) section = &sections[0];
    // With two or three sections, or one without @, no section serves texts, and the text comes
    // back unchanged.
    if (!section) return EvalValue::make_text(text);
    if (!section->supported) return std::nullopt;
    std::string out;
    // A text section may hold only literals and @, each @ inserting the text: "\"Name: \"@" with
    // "Bob" gives "Name: Bob"; any other token gives nullopt.
    for (const FormatToken& token : section->tokens) {
        if (token.kind == Kind::Literal) out += token.text;
        else if (token.kind == Kind::At) out += text;
        else return std::nullopt;
    }
    return EvalValue::make_text(std::move(out));
}

std::string general_text(double x) {
    // Zero and non-finite values return before the logarithm, which is undefined for them.
    if (x == 0 || !std::isfinite(x)) return "0";
    const std::string sign = x < 0 ? "-" : "";
    const double magnitude = std::fabs(x);
    // The exponent of the leading digit: 123.456 gives 2, 0.05 gives -2.
    int exponent = int(std::floor(std::log10(magnitude)));
    const auto strip_zeros = [](std::string text) {
        if (text.find('.') == std::string::npos) return text;
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text;
    };
    if (exponent >= -9 && exponent < 11) {
        // Eleven characters: the whole digits, the point and the places.
        const int places = std::max(0, 10 - std::max(1, exponent + 1));
        std::string text = strip_zeros(decimal_text(magnitude, places, false));
        // The fixed form is dropped when rounding pushed it past 11 characters (99999999999.6
        // becomes twelve digits) or left it at "0".
        if (text.size() <= 11 && text != "0") return sign + text;
    }
    // Five places give six significant digits: 1.23456789e15 gives the mantissa "1.23457".
    std::string mantissa = decimal_text(magnitude / std::pow(10.0, exponent), 5, false);
    // 9.999996e20 gives "10.00000", so the exponent rises to 21 and the mantissa is redone as
    // "1.00000".
    if (mantissa.size() > 7) {  // rounded up to 10
        ++exponent;
        mantissa = decimal_text(magnitude / std::pow(10.0, exponent), 5, false);
    }
    // 1.23456789e15 shows as "1.23457E+15", 1.5e-12 as "1.5E-12".
    return fmt::format("{}{}E{}{:02d}", sign, strip_zeros(mantissa), exponent < 0 ? '-' : '+', std::abs(exponent));
}

}  // namespace cellvet
