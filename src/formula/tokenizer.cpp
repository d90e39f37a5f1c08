#include "formula/tokenizer.h"

#include <cstdio>
#include <cstring>

#include "formula/ident_chars.h"
#include "util/float_text.h"
#include "util/text.h"

namespace cellvet {

bool operator==(const FormulaToken& a, const FormulaToken& b) {
    return a.kind == b.kind && a.num == b.num && a.text == b.text;
}

namespace {

using Kind = FormulaToken::Kind;

constexpr std::string_view kKnownErrors[] = {"#N/A",   "#NUM!",    "#REF!",   "#NAME?",
                                             "#NULL!", "#DIV/0!", "#VALUE!", "#GETTING_DATA"};

// Characters that end an error literal such as "#SPILL!".
bool is_error_delimiter(char c) {
    switch (c) {
        case ' ': case '&': case '(': case ')': case '*': case '+': case ',': case '-':
        case '/': case ':': case ';': case '<': case '=': case '>': case '^':
        case '{': case '}':  // an error value inside an array constant: {1,#N/A}
            return true;
        default:
            return false;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : s_(text) {}

    Result<std::vector<FormulaToken>> run() {
        std::vector<FormulaToken> out;
        out.reserve(std::min<size_t>(s_.size() / 2 + 1, 64));
        while (pos_ < s_.size()) {
            skipped_ = false;
            kept_space_ = false;
            if (!step(out)) return Error{std::move(error_)};
            if (skipped_) {
                space_pending_ = true;
                continue;
            }
            if (!kept_space_) out.back().space_before = space_pending_;
            space_pending_ = false;
            token_end_ = pos_;
        }
        return out;
    }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    static void push(std::vector<FormulaToken>& out, Kind kind, std::string text = {}) {
        FormulaToken& t = out.emplace_back();
        t.kind = kind;
        t.text = std::move(text);
    }

    bool step(std::vector<FormulaToken>& out) {
        char c = s_[pos_];
        if (static_cast<unsigned char>(c) >= 0x80) return non_ascii(out);
        switch (c) {
            case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
                ++pos_;
                skipped_ = true;
                return true;
            case '!': return single(out, Kind::Bang);
            case '%': return single(out, Kind::Percent);
            case '(': return single(out, Kind::LParen);
            case ')': return single(out, Kind::RParen);
            case ',': return single(out, Kind::Comma);
            case ':': return single(out, Kind::Colon);
            case ';': return single(out, Kind::Semi);
            case '{': return single(out, Kind::LBrace);
            case '}': return single(out, Kind::RBrace);
            case '&': case '*': case '+': case '-': case '/': case '^': case '=':
                push(out, Kind::Op, std::string(1, c));
                ++pos_;
                return true;
            case '<': case '>': return comparison(out, c);
            case '"': return quoted(out, '"', Kind::Str, "unterminated string in formula");
            case '\'': return quoted(out, '\'', Kind::Ident, "unterminated quoted sheet name in formula");
            case '[': return bracket(out);
            case '#': return error_literal(out);
            case '.':
                if (pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) return number(out);
                return unexpected(c);
            default:
                if (is_digit(c)) return number(out);
                if (is_ident_start_ascii(c)) return identifier(out);
                return unexpected(c);
        }
    }

    bool single(std::vector<FormulaToken>& out, Kind kind) {
        push(out, kind);
        ++pos_;
        return true;
    }

    bool unexpected(char32_t cp) {
        std::string message = "unexpected character '";
        append_utf8(message, cp);
        message += "' in formula";
        return fail(std::move(message));
    }

    bool non_ascii(std::vector<FormulaToken>& out) {
        size_t next = pos_;
        char32_t cp = next_code_point(s_, next);
        if (is_white_space(cp)) {
            pos_ = next;
            skipped_ = true;
            return true;
        }
        if (is_alphabetic(cp)) return identifier(out);
        return unexpected(cp);
    }

    bool comparison(std::vector<FormulaToken>& out, char c) {
        char next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        if (next == '=' || (c == '<' && next == '>')) {
            push(out, Kind::Op, std::string{c, next});
            pos_ += 2;
        } else {
            push(out, Kind::Op, std::string(1, c));
            ++pos_;
        }
        return true;
    }

    // A literal closed by `quote`, in which a doubled quote stands for one.
    bool quoted(std::vector<FormulaToken>& out, char quote, Kind kind, const char* unterminated) {
        std::string text;
        size_t i = pos_ + 1;
        for (;;) {
            size_t close = s_.find(quote, i);
            if (close == std::string_view::npos) return fail(unterminated);
            text.append(s_.substr(i, close - i));
            if (close + 1 < s_.size() && s_[close + 1] == quote) {
                text += quote;
                i = close + 2;
                continue;
            }
            pos_ = close + 1;
            break;
        }
        push(out, kind, std::move(text));
        return true;
    }

    // A '[' opens a book prefix ([1]Sheet1!A1, [0]!Name) or a structured
    // reference (Table1[Col], [@Col], [[#This Row],[A]]). Right after a name
    // it is always the latter; on its own, a book is what a sheet name or
    // '!' follows.
    bool bracket(std::vector<FormulaToken>& out) {
        bool after_name = !out.empty() && out.back().kind == Kind::Ident && token_end_ == pos_ && pos_ > 0 &&
                          s_[pos_ - 1] != '\'';
        if (after_name || starts_structured(pos_)) return structured(out, after_name);
        size_t close = s_.find(']', pos_ + 1);
        if (close == std::string_view::npos) return fail("unterminated [Book] reference in formula");
        push(out, Kind::Book, std::string(s_.substr(pos_ + 1, close - pos_ - 1)));
        pos_ = close + 1;
        return true;
    }

    bool starts_structured(size_t open) const {
        if (open + 1 < s_.size() && (s_[open + 1] == '[' || s_[open + 1] == '@' || s_[open + 1] == '#'))
            return true;
        size_t close = s_.find(']', open + 1);
        if (close == std::string_view::npos || close + 1 >= s_.size()) return close != std::string_view::npos;
        char next = s_[close + 1];
        if (next == '!' || next == '\'' || is_digit(next) || is_ident_start_ascii(next)) return false;
        return static_cast<unsigned char>(next) < 0x80;
    }

    // The bracketed text up to its matching ']'; "'" escapes the next character.
    bool structured(std::vector<FormulaToken>& out, bool after_name) {
        size_t i = pos_;
        size_t open = 0;
        for (; i < s_.size(); ++i) {
            char c = s_[i];
            if (c == '\'') {
                ++i;
            } else if (c == '[') {
                ++open;
            } else if (c == ']' && --open == 0) {
                break;
            }
        }
        if (i >= s_.size()) return fail("unterminated [Book] reference in formula");
        std::string text;
        bool space = false;
        if (after_name) {
            text = std::move(out.back().text);
            space = out.back().space_before;
            out.pop_back();
        }
        text.append(s_.substr(pos_, i + 1 - pos_));
        push(out, Kind::StructRef, std::move(text));
        if (after_name) {
            // The table name's token is replaced, white space before it included.
            out.back().space_before = space;
            kept_space_ = true;
        }
        pos_ = i + 1;
        return true;
    }

    bool error_literal(std::vector<FormulaToken>& out) {
        std::string_view rest = s_.substr(pos_);
        for (std::string_view known : kKnownErrors) {
            if (rest.starts_with(known) && (rest.size() == known.size() || is_error_delimiter(rest[known.size()]))) {
                push(out, Kind::Err, std::string(known));
                pos_ += known.size();
                return true;
            }
        }
        size_t len = 1;
        while (len < rest.size() && !is_error_delimiter(rest[len])) ++len;
        std::string_view literal = rest.substr(0, len);
        // A literal that spells a known code only when followed by a delimiter
        // has been taken above, so anything left is unsupported.
        push(out, Kind::Unsupported, std::string(literal));
        pos_ += len;
        return true;
    }

    bool number(std::vector<FormulaToken>& out) {
        size_t start = pos_;
        size_t i = pos_;
        while (i < s_.size() && (is_digit(s_[i]) || s_[i] == '.')) ++i;
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (j < s_.size() && is_digit(s_[j])) {
                while (j < s_.size() && is_digit(s_[j])) ++j;
                i = j;
            }
        }
        std::string_view text = s_.substr(start, i - start);
        const std::optional<double> value = parse_decimal_float(text);
        if (!value) return fail("bad number '" + std::string(text) + "' in formula");
        FormulaToken& t = out.emplace_back();
        t.kind = Kind::Num;
        t.num = *value;
        pos_ = i;
        return true;
    }

    bool identifier(std::vector<FormulaToken>& out) {
        size_t end = identifier_end(s_, pos_);
        push(out, Kind::Ident, std::string(s_.substr(pos_, end - pos_)));
        pos_ = end;
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    size_t token_end_ = 0;       // where the last token ended
    bool space_pending_ = false;  // white space since that token
    bool skipped_ = false;        // the current step skipped white space
    bool kept_space_ = false;     // the current step set space_before itself
    std::string error_;
};

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::Num: return "Num";
        case Kind::Str: return "Str";
        case Kind::Ident: return "Ident";
        case Kind::Book: return "Book";
        case Kind::Err: return "Err";
        case Kind::Unsupported: return "Unsupported";
        case Kind::Op: return "Op";
        case Kind::LParen: return "LParen";
        case Kind::RParen: return "RParen";
        case Kind::Comma: return "Comma";
        case Kind::Colon: return "Colon";
        case Kind::Bang: return "Bang";
        case Kind::Percent: return "Percent";
        case Kind::LBrace: return "LBrace";
        case Kind::RBrace: return "RBrace";
        case Kind::Semi: return "Semi";
        case Kind::StructRef: return "StructRef";
    }
    return "?";
}

// Double-quoted with backslash escapes; control characters as \u{hex}.
void append_quoted_debug(std::string& out, std::string_view text) {
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp = next_code_point(text, pos);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(cp));
                    out += buf;
                } else {
                    out.append(text.substr(start, pos - start));
                }
        }
    }
    out += '"';
}

}  // namespace

Result<std::vector<FormulaToken>> tokenize(std::string_view text) {
    // Tokens take dozens of bytes per character of text, and a few kilobytes
    // of a compressed part can hold a formula of many megabytes.
    if (text.size() > kMaxTokenizedBytes)
        return Error{"formula over the " + std::to_string(kMaxTokenizedBytes) + "-byte parse cap"};
    if (!is_valid_utf8(text)) {
        std::string clean = utf8_lossy(text);
        return Tokenizer(clean).run();
    }
    return Tokenizer(text).run();
}

std::string token_debug_text(const FormulaToken& token) {
    std::string out = kind_name(token.kind);
    switch (token.kind) {
        case Kind::Num:
            out += '(';
            out += float_debug(token.num);
            out += ')';
            break;
        case Kind::Str: case Kind::Ident: case Kind::Book: case Kind::Err: case Kind::Unsupported: case Kind::Op:
        case Kind::StructRef:
            out += '(';
            append_quoted_debug(out, token.text);
            out += ')';
            break;
        case Kind::LParen: case Kind::RParen: case Kind::Comma: case Kind::Colon: case Kind::Bang:
        case Kind::Percent: case Kind::LBrace: case Kind::RBrace: case Kind::Semi:
            break;
    }
    return out;
}

std::string token_debug_text(const FormulaToken* token) {
    if (!token) return "None";
    return "Some(" + token_debug_text(*token) + ")";
}

}  // namespace cellvet
