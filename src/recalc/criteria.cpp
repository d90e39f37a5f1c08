/*
 * Parses a criterion value once, in the constructor, into an operator, a kind (Number, Bool,
 * Error, Empty or Text) and a number or lower-cased text. matches then judges each cell against
 * it. matches answers "<>" by negating test, so test only ever checks equality or ordering.
 * wildcard_match handles *, ? and ~ patterns, where ? takes one whole UTF-8 character. Texts are
 * lowered with to_lower_full on both sides, so case never matters.
 */
#include "recalc/criteria.h"

#include "recalc/numeric_text.h"
#include "util/text.h"

namespace cellvet {
namespace {

// The length of the UTF-8 character starting at `s[i]`.
size_t char_length(std::string_view s, size_t i) {
    // Counts the continuation bytes (10xxxxxx) after s[i], stopping at the end of the string, so a
    // cut-off sequence never reads past it.
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

bool has_wildcards(std::string_view pattern) { return pattern.find_first_of("*?~") != std::string_view::npos; }

// For "a*c" against "abbc": 'a' matches, the star records text position 1, and 'c' fails against
// both 'b's, each failure moving the star's start one character on. It then matches at position 3
// and the whole pattern is used, so the result is true.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy with one back-track point, the last star: linear in practice
    // and never worse than pattern x text.
    size_t p = 0, t = 0;
    size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_text = t;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            t += char_length(text, t);
            continue;
        }
        if (p < pattern.size()) {
            size_t q = p;
            // A lone '~' at the end stays a literal tilde.
            if (pattern[q] == '~' && q + 1 < pattern.size()) ++q;  // ~*, ~?, ~~ are literal
            const size_t n = char_length(pattern, q);
            if (text.compare(t, n, pattern.substr(q, n)) == 0) {
                p = q + n;
                t += n;
                continue;
            }
        }
        if (star == std::string_view::npos) return false;
        p = star;
        star_text += char_length(text, star_text);
        t = star_text;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Criterion::Criterion(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: kind_ = Kind::Number; number_ = value.number; return;
        case EvalValue::Kind::Bool: kind_ = Kind::Bool; number_ = value.boolean ? 1 : 0; return;
        case EvalValue::Kind::Error: kind_ = Kind::Error; text_ = value.text.str(); return;
        case EvalValue::Kind::Blank:  // an empty cell as the criterion is 0
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: kind_ = Kind::Number; return;
        case EvalValue::Kind::Text: break;
    }
    std::string_view s = value.text.str();
    bool has_op = true;
    // Two-character operators are tried first, so "<=5" is not read as "<" followed by "=5".
    if (s.starts_with("<=")) op_ = Op::Le, s.remove_prefix(2);
    else if (s.starts_with(">=")) op_ = Op::Ge, s.remove_prefix(2);
    else if (s.starts_with("<>")) op_ = Op::Ne, s.remove_prefix(2);
    else if (s.starts_with("<")) op_ = Op::Lt, s.remove_prefix(1);
    else if (s.starts_with(">")) op_ = Op::Gt, s.remove_prefix(1);
    else if (s.starts_with("=")) op_ = Op::Eq, s.remove_prefix(1);
    else has_op = false;
    // "=" matches only blank cells, "" matches blanks and texts of no characters, and "<>"
    // (negated in matches) matches everything that is not blank.
    if (s.empty()) {
        // "=" and "<>" alone ask for empty and non-empty cells; "" takes
        // texts of no characters as empty too.
        kind_ = Kind::Empty;
        boolean_ = !has_op;  // whether a text of no characters counts as empty
        return;
    }
    // ">5" becomes Number 5 with Gt; "=abc" goes on to become a Text criterion.
    if (auto x = parse_numeric_text(s)) {
        kind_ = Kind::Number;
        number_ = *x;
        return;
    }
    const std::string upper = ascii_upper(s);
    if (upper == "TRUE" || upper == "FALSE") {
        kind_ = Kind::Bool;
        number_ = upper == "TRUE" ? 1 : 0;
        return;
    }
    // Only these seven codes become Error criteria, upper-cased so "#n/a" works; any other '#'
    // text, such as "#foo", stays a plain text criterion.
    if (s.front() == '#' && (upper == "#N/A" || upper == "#DIV/0!" || upper == "#VALUE!" || upper == "#REF!" ||
                             upper == "#NAME?" || upper == "#NUM!" || upper == "#NULL!")) {
        kind_ = Kind::Error;
        text_ = upper;
        return;
    }
    kind_ = Kind::Text;
    text_ = to_lower_full(s);
    // Wildcards apply only to = and <>; "<a*" compares against the literal text "a*".
    wildcards_ = (op_ == Op::Eq || op_ == Op::Ne) && has_wildcards(text_);
}

bool Criterion::meets_number(double x) const {
    switch (op_) {
        case Op::Eq:
        // Ne tests equality here too, because matches negates the result.
        case Op::Ne: return x == number_;
        case Op::Lt: return x < number_;
        case Op::Le: return x <= number_;
        case Op::Gt: return x > number_;
        case Op::Ge: return x >= number_;
    }
    return false;
}

bool Criterion::meets_text(const std::string& lower) const {
    switch (op_) {
        case Op::Eq:
        case Op::Ne: return wildcards_ ? wildcard_match(text_, lower) : lower == text_;
        // Ordering is byte order of the lowered texts.
        case Op::Lt: return lower < text_;
        case Op::Le: return lower <= text_;
        case Op::Gt: return lower > text_;
        case Op::Ge: return lower >= text_;
    }
    return false;
}

bool Criterion::test(const EvalValue& cell) const {
    using K = EvalValue::Kind;
    switch (kind_) {
        case Kind::Number:
            if (cell.kind == K::Number) return meets_number(cell.number);
            // A text that reads as a number is that number, for equality only.
            if (cell.kind == K::Text && (op_ == Op::Eq || op_ == Op::Ne))
                if (auto x = parse_numeric_text(cell.text.str())) return meets_number(*x);
            return false;
        case Kind::Text: return cell.kind == K::Text && meets_text(to_lower_full(cell.text.str()));
        case Kind::Bool:
            // Truth values only, ordered FALSE before TRUE: "<=TRUE" takes both.
            if (cell.kind != K::Bool) return false;
            return meets_number(cell.boolean ? 1 : 0);
        // The cell's code must equal the upper-cased criterion code byte for byte.
        case Kind::Error: return cell.kind == K::Error && cell.text == text_;
        case Kind::Empty: return cell.kind == K::Blank || (boolean_ && cell.kind == K::Text && cell.text.empty());
    }
    return false;
}

bool Criterion::matches(const EvalValue& cell) const {
    // The negation covers every kind, so "<>5" also matches texts, blanks and errors.
    if (op_ == Op::Ne) return !test(cell);
    // An empty criterion with an ordering operator, such as "<" alone, matches nothing.
    if (kind_ == Kind::Empty && op_ != Op::Eq) return false;
    return test(cell);
}

}  // namespace cellvet
