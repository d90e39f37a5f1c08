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

// A run of up to 15 decimal digits, read exactly (every such integer is a
// double); nullopt for anything else, which takes the general conversion.
std::optional<double> small_integer(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return double(value);
}

}  // namespace

// Outside the anonymous namespace: FormulaTokens lets it fill its storage.
class Tokenizer {
public:
    static Result<void> fill(std::string_view text, FormulaTokens& tokens) {
        tokens.tokens_.clear();
        tokens.store_.clear();
        // Tokens take dozens of bytes per character of text, and a few kilobytes
        // of a compressed part can hold a formula of many megabytes.
        if (text.size() > kMaxTokenizedBytes)
            return Error{"formula over the " + std::to_string(kMaxTokenizedBytes) + "-byte parse cap"};
        if (is_valid_utf8(text)) return Tokenizer(text, tokens, false).run();
        const std::string clean = utf8_lossy(text);
        // Room for the rewritten texts after the clean text: together never
        // more than its length again.
        tokens.store_.reserve(2 * clean.size());
        tokens.store_.assign(clean.begin(), clean.end());
        return Tokenizer(std::string_view(tokens.store_.data(), clean.size()), tokens, true).run();
    }

private:
    Tokenizer(std::string_view text, FormulaTokens& tokens, bool store_ready)
        : s_(text), out_(tokens.tokens_), store_(tokens.store_), store_ready_(store_ready) {}

    Result<void> run() {
        out_.reserve(std::min<size_t>(s_.size() / 2 + 1, 64));
        while (pos_ < s_.size()) {
            skipped_ = false;
            kept_space_ = false;
            if (!step()) {
                out_.clear();
                return Error{std::move(error_)};
            }
            if (skipped_) {
                space_pending_ = true;
                continue;
            }
            if (!kept_space_) out_.back().space_before = space_pending_;
            space_pending_ = false;
            token_end_ = pos_;
        }
        return {};
    }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    void push(Kind kind, std::string_view text = {}) {
        FormulaToken& t = out_.emplace_back();
        t.kind = kind;
        t.text = text;
    }

    bool step() {
        char c = s_[pos_];
        if (static_cast<unsigned char>(c) >= 0x80) return non_ascii();
        switch (c) {
            case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
                ++pos_;
                skipped_ = true;
                return true;
            case '!': return single(Kind::Bang);
            case '%': return single(Kind::Percent);
            case '(': return single(Kind::LParen);
            case ')': return single(Kind::RParen);
            case ',': return single(Kind::Comma);
            case ':': return single(Kind::Colon);
            case ';': return single(Kind::Semi);
            case '{': return single(Kind::LBrace);
            case '}': return single(Kind::RBrace);
            case '&': case '*': case '+': case '-': case '/': case '^': case '=':
                push(Kind::Op, s_.substr(pos_, 1));
                ++pos_;
                return true;
            case '<': case '>': return comparison(c);
            case '"': return quoted('"', Kind::Str, "unterminated string in formula");
            case '\'': return quoted('\'', Kind::Ident, "unterminated quoted sheet name in formula");
            case '[': return bracket();
            case '#': return error_literal();
            case '.':
                if (pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) return number();
                return unexpected(c);
            default:
                if (is_digit(c)) return number();
                if (is_ident_start_ascii(c)) return identifier();
                return unexpected(c);
        }
    }

    bool single(Kind kind) {
        push(kind);
        ++pos_;
        return true;
    }

    bool unexpected(char32_t cp) {
        std::string message = "unexpected character '";
        append_utf8(message, cp);
        message += "' in formula";
        return fail(std::move(message));
    }

    bool non_ascii() {
        size_t next = pos_;
        char32_t cp = next_code_point(s_, next);
        if (is_white_space(cp)) {
            pos_ = next;
            skipped_ = true;
            return true;
        }
        if (is_alphabetic(cp)) return identifier();
        return unexpected(cp);
    }

    bool comparison(char c) {
        char next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        const size_t size = next == '=' || (c == '<' && next == '>') ? 2 : 1;
        push(Kind::Op, s_.substr(pos_, size));
        pos_ += size;
        return true;
    }

    // A literal closed by `quote`, in which a doubled quote stands for one.
    // Without doubled quotes the token views the text between the quotes.
    bool quoted(char quote, Kind kind, const char* unterminated) {
        const size_t begin = pos_ + 1;
        size_t close = s_.find(quote, begin);
        if (close == std::string_view::npos) return fail(unterminated);
        if (close + 1 >= s_.size() || s_[close + 1] != quote) {
            push(kind, s_.substr(begin, close - begin));
            pos_ = close + 1;
            return true;
        }
        prepare_store();
        const size_t start = store_.size();
        for (size_t i = begin;; i = close + 2) {
            close = s_.find(quote, i);
            if (close == std::string_view::npos) return fail(unterminated);
            store_.insert(store_.end(), s_.begin() + i, s_.begin() + close);
            if (close + 1 < s_.size() && s_[close + 1] == quote) {
                store_.push_back(quote);
                continue;
            }
            break;
        }
        pos_ = close + 1;
        push(kind, std::string_view(store_.data() + start, store_.size() - start));
        return true;
    }

    // Makes room for this formula's rewritten texts before the first view of
    // the store is taken: each is shorter than the source it comes from, so
    // the length of the formula is enough for all of them.
    void prepare_store() {
        if (store_ready_) return;
        store_.reserve(s_.size());
        store_ready_ = true;
    }

    // A '[' opens a book prefix ([1]Sheet1!A1, [0]!Name) or a structured
    // reference (Table1[Col], [@Col], [[#This Row],[A]]). Right after a name
    // it is always the latter; on its own, a book is what a sheet name or
    // '!' follows.
    bool bracket() {
        bool after_name = !out_.empty() && out_.back().kind == Kind::Ident && token_end_ == pos_ && pos_ > 0 &&
                          s_[pos_ - 1] != '\'';
        if (after_name || starts_structured(pos_)) return structured(after_name);
        size_t close = s_.find(']', pos_ + 1);
        if (close == std::string_view::npos) return fail("unterminated [Book] reference in formula");
        push(Kind::Book, s_.substr(pos_ + 1, close - pos_ - 1));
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
    bool structured(bool after_name) {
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
        size_t start = pos_;
        if (after_name) {
            // The table name's token, unquoted and ending right here, is
            // replaced: the text runs from its start, white space before it kept.
            start -= out_.back().text.size();
            out_.back().kind = Kind::StructRef;
            out_.back().text = s_.substr(start, i + 1 - start);
            kept_space_ = true;
        } else {
            push(Kind::StructRef, s_.substr(start, i + 1 - start));
        }
        pos_ = i + 1;
        return true;
    }

    bool error_literal() {
        std::string_view rest = s_.substr(pos_);
        for (std::string_view known : kKnownErrors) {
            if (rest.starts_with(known) && (rest.size() == known.size() || is_error_delimiter(rest[known.size()]))) {
                push(Kind::Err, rest.substr(0, known.size()));
                pos_ += known.size();
                return true;
            }
        }
        size_t len = 1;
        while (len < rest.size() && !is_error_delimiter(rest[len])) ++len;
        // A literal that spells a known code only when followed by a delimiter
        // has been taken above, so anything left is unsupported.
        push(Kind::Unsupported, rest.substr(0, len));
        pos_ += len;
        return true;
    }

    bool number() {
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
        std::optional<double> value = small_integer(text);
        if (!value) value = parse_decimal_float(text);
        if (!value) return fail("bad number '" + std::string(text) + "' in formula");
        push(Kind::Num);
        out_.back().num = *value;
        pos_ = i;
        return true;
    }

    bool identifier() {
        // ASCII names are read here; one with other letters in it from
        // where those begin.
        size_t end = pos_;
        if (static_cast<unsigned char>(s_[end]) < 0x80)
            do ++end;
            while (end < s_.size() && is_ident_continue_ascii(s_[end]));
        if (end == pos_ || (end < s_.size() && static_cast<unsigned char>(s_[end]) >= 0x80))
            end = identifier_end(s_, pos_);
        push(Kind::Ident, s_.substr(pos_, end - pos_));
        pos_ = end;
        return true;
    }

    std::string_view s_;
    std::vector<FormulaToken>& out_;
    std::vector<char>& store_;
    bool store_ready_ = false;    // room for this formula's rewritten texts made
    size_t pos_ = 0;
    size_t token_end_ = 0;       // where the last token ended
    bool space_pending_ = false;  // white space since that token
    bool skipped_ = false;        // the current step skipped white space
    bool kept_space_ = false;     // the current step set space_before itself
    std::string error_;
};

namespace {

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

void FormulaTokens::trim_capacity() {
    // A reused list stays as large as the longest formula it held.
    constexpr size_t kKeptTokens = 4096, kKeptStore = 65536;
    if (tokens_.capacity() > kKeptTokens) tokens_ = {};
    if (store_.capacity() > kKeptStore) store_ = {};
}

Result<void> tokenize(std::string_view text, FormulaTokens& out) { return Tokenizer::fill(text, out); }

Result<FormulaTokens> tokenize(std::string_view text) {
    FormulaTokens tokens;
    if (Result<void> done = tokenize(text, tokens); !done) return Error{done.error()};
    return tokens;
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
