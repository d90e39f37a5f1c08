// Text functions that look for one text inside another or rebuild it: FIND,
// SEARCH, SUBSTITUTE, REPLACE, REPT, EXACT, TEXTBEFORE and TEXTAFTER.
// Positions count characters (code points), as LEN does. Every text scanned
// is charged to the run's work budget.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/text_units.h"
#include "util/text.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue value_error() { return EvalValue::make_error("#VALUE!"); }

// One character of a SEARCH pattern: a literal or "?" (any one character).
struct PatternChar {
    char32_t cp;
    bool any;
};
using Segment = std::vector<PatternChar>;

// SEARCH's pattern as the runs between "*": "?" is any character, "~"
// makes the next "?", "*" or "~" literal.
std::vector<Segment> split_pattern(const std::u32string& pattern) {
    std::vector<Segment> segments(1);
    for (size_t i = 0; i < pattern.size(); ++i) {
        char32_t cp = pattern[i];
        if (cp == U'~' && i + 1 < pattern.size() &&
            (pattern[i + 1] == U'?' || pattern[i + 1] == U'*' || pattern[i + 1] == U'~')) {
            segments.back().push_back({pattern[++i], false});
        } else if (cp == U'*') {
            segments.emplace_back();
        } else {
            segments.back().push_back({cp, cp == U'?'});
        }
    }
    return segments;
}

bool segment_matches_at(const std::u32string& text, size_t at, const Segment& segment) {
    if (at + segment.size() > text.size()) return false;
    for (size_t k = 0; k < segment.size(); ++k)
        if (!segment[k].any && segment[k].cp != text[at + k]) return false;
    return true;
}

// The first position at or after `from` where the segment matches; npos if none.
size_t find_segment(const std::u32string& text, size_t from, const Segment& segment) {
    for (size_t at = from; at + segment.size() <= text.size(); ++at)
        if (segment_matches_at(text, at, segment)) return at;
    return std::u32string::npos;
}

// Where the pattern first matches a stretch of `text` starting at or after
// `from`. The first run fixes the start; each later run is taken at its
// first occurrence after the one before, which finds a match whenever one
// exists because nothing anchors the pattern's end.
size_t search_pattern(const std::vector<Segment>& segments, const std::u32string& text, size_t from) {
    size_t start = find_segment(text, from, segments[0]);
    if (start == std::u32string::npos) return start;
    size_t at = start + segments[0].size();
    for (size_t i = 1; i < segments.size(); ++i) {
        size_t found = find_segment(text, at, segments[i]);
        if (found == std::u32string::npos) return found;
        at = found + segments[i].size();
    }
    return start;
}

// FIND and SEARCH: the 1-based position of the first match at or after
// character `start`; "#VALUE!" when there is none or `start` is outside the text.
[[gnu::noinline]] EvalValue find_text(EvalContext& ctx, bool search, const std::string& needle,
                                      const std::string& haystack, double start_num) {
    // A search costs up to the text times the pattern.
    if (!charge_text(ctx, haystack.size() * std::max<size_t>(1, search ? needle.size() : 1) + needle.size()))
        return budget_exhausted(ctx);
    std::u32string text = search ? fold_case(haystack) : code_points(haystack);
    std::u32string pattern = search ? fold_case(needle) : code_points(needle);
    double start = std::trunc(start_num);
    if (!(start >= 1) || start > double(text.size()) + (text.empty() ? 1 : 0)) return value_error();
    size_t from = size_t(start) - 1;
    size_t found = search ? search_pattern(split_pattern(pattern), text, from) : text.find(pattern, from);
    if (found == std::u32string::npos) return value_error();
    return EvalValue::make_number(double(found) + 1);
}

[[gnu::noinline]] EvalValue find_function(EvalContext& ctx, bool search, const Args& args, size_t sheet) {
    EvalValue needle = text_argument(ctx, args, 0, sheet);
    if (needle.kind != Kind::Text) return needle;
    EvalValue haystack = text_argument(ctx, args, 1, sheet);
    if (haystack.kind != Kind::Text) return haystack;
    EvalValue start = number_argument(ctx, args, 2, sheet, 1);
    if (start.kind != Kind::Number) return start;
    return find_text(ctx, search, needle.text, haystack.text, start.number);
}

// SUBSTITUTE(text, old, new, [instance]): every occurrence, or only the
// instance-th; an empty `old` leaves the text as it is.
[[gnu::noinline]] EvalValue substitute_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue text = text_argument(ctx, args, 0, sheet);
    if (text.kind != Kind::Text) return text;
    EvalValue old_text = text_argument(ctx, args, 1, sheet);
    if (old_text.kind != Kind::Text) return old_text;
    EvalValue new_text = text_argument(ctx, args, 2, sheet);
    if (new_text.kind != Kind::Text) return new_text;
    double instance = 0;  // 0: every occurrence
    if (args.size() > 3) {
        EvalValue n = number_argument(ctx, args, 3, sheet);
        if (n.kind != Kind::Number) return n;
        instance = std::trunc(n.number);
        if (!(instance >= 1)) return value_error();
    }
    if (!charge_text(ctx, text.text.size())) return budget_exhausted(ctx);
    const std::string& source = text.text;
    const std::string& from = old_text.text;
    if (from.empty()) return text;
    std::string out;
    size_t pos = 0;
    double seen = 0;
    for (size_t hit = source.find(from); hit != std::string::npos; hit = source.find(from, hit + from.size())) {
        ++seen;
        if (instance != 0 && seen != instance) continue;
        out.append(source, pos, hit - pos);
        out += new_text.text.str();
        pos = hit + from.size();
        if (out.size() > kCellTextBytes) return value_error();
        if (instance != 0) break;
    }
    out.append(source, pos, std::string::npos);
    return cell_text_result(std::move(out));
}

// REPLACE(text, start, count, new): `count` characters from `start` become `new`.
[[gnu::noinline]] EvalValue replace_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue text = text_argument(ctx, args, 0, sheet);
    if (text.kind != Kind::Text) return text;
    EvalValue start = number_argument(ctx, args, 1, sheet);
    if (start.kind != Kind::Number) return start;
    EvalValue count = number_argument(ctx, args, 2, sheet);
    if (count.kind != Kind::Number) return count;
    EvalValue new_text = text_argument(ctx, args, 3, sheet);
    if (new_text.kind != Kind::Text) return new_text;
    double first = std::trunc(start.number), n = std::trunc(count.number);
    if (!(first >= 1) || !(n >= 0)) return value_error();
    if (!charge_text(ctx, text.text.size())) return budget_exhausted(ctx);
    std::string_view source = text.text.str();
    size_t begin = char_offset(source, first - 1);
    size_t end = begin + char_offset(source.substr(begin), n);
    std::string out(source.substr(0, begin));
    out += new_text.text.str();
    out += source.substr(end);
    return cell_text_result(std::move(out));
}

// REPT(text, n): n copies; "#VALUE!" past the application's cell text limit.
[[gnu::noinline]] EvalValue rept_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue text = text_argument(ctx, args, 0, sheet);
    if (text.kind != Kind::Text) return text;
    EvalValue count = number_argument(ctx, args, 1, sheet);
    if (count.kind != Kind::Number) return count;
    double n = std::trunc(count.number);
    if (!(n >= 0)) return value_error();
    if (text.text.empty() || n == 0) return EvalValue::make_text("");
    if (n * double(text.text.size()) > double(kCellTextBytes)) return value_error();
    if (!charge_text(ctx, size_t(n) * text.text.size())) return budget_exhausted(ctx);
    std::string out;
    out.reserve(size_t(n) * text.text.size());
    for (double i = 0; i < n; ++i) out += text.text.str();
    return cell_text_result(std::move(out));
}

// EXACT: the two texts are the same, letter case included.
[[gnu::noinline]] EvalValue exact_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue a = text_argument(ctx, args, 0, sheet);
    if (a.kind != Kind::Text) return a;
    EvalValue b = text_argument(ctx, args, 1, sheet);
    if (b.kind != Kind::Text) return b;
    if (!charge_text(ctx, a.text.size())) return budget_exhausted(ctx);
    return EvalValue::make_bool(a.text == b.text);
}

// The start of each delimiter, searched from the start (instance > 0) or
// from the end, until the instance-th; npos when there are not that many.
size_t nth_delimiter(const std::u32string& text, const std::u32string& delimiter, double instance) {
    size_t hit = std::u32string::npos;
    double seen = 0;
    if (instance > 0) {
        for (size_t from = 0; seen < instance; from = hit + delimiter.size(), ++seen) {
            hit = text.find(delimiter, from);
            if (hit == std::u32string::npos) return hit;
        }
        return hit;
    }
    for (size_t before = text.size(); seen < -instance; ++seen) {
        if (before < delimiter.size()) return std::u32string::npos;
        hit = text.rfind(delimiter, before - delimiter.size());
        if (hit == std::u32string::npos) return hit;
        before = hit;
    }
    return hit;
}

double count_delimiters(const std::u32string& text, const std::u32string& delimiter) {
    if (delimiter.empty()) return 0;
    double count = 0;
    for (size_t hit = text.find(delimiter); hit != std::u32string::npos; hit = text.find(delimiter, hit + delimiter.size()))
        ++count;
    return count;
}

// TEXTBEFORE and TEXTAFTER(text, delimiter, [instance], [match_mode], [match_end], [if_not_found]).
[[gnu::noinline]] EvalValue text_around_function(EvalContext& ctx, bool before, const Args& args, size_t sheet) {
    EvalValue text = text_argument(ctx, args, 0, sheet);
    if (text.kind != Kind::Text) return text;
    EvalValue delimiter = text_argument(ctx, args, 1, sheet);
    if (delimiter.kind != Kind::Text) return delimiter;
    EvalValue instance = number_argument(ctx, args, 2, sheet, 1);
    if (instance.kind != Kind::Number) return instance;
    EvalValue ignore_case = bool_argument(ctx, args, 3, sheet);
    if (ignore_case.kind != Kind::Bool) return ignore_case;
    EvalValue match_end = bool_argument(ctx, args, 4, sheet);
    if (match_end.kind != Kind::Bool) return match_end;
    if (!charge_text(ctx, text.text.size())) return budget_exhausted(ctx);
    const std::u32string chars = code_points(text.text);
    const double n = std::trunc(instance.number);
    if (n == 0 || std::isnan(n) || std::fabs(n) > double(chars.size())) return value_error();
    std::u32string haystack = ignore_case.boolean ? fold_case(text.text) : chars;
    std::u32string needle = ignore_case.boolean ? fold_case(delimiter.text) : code_points(delimiter.text);
    if (needle.empty() && std::fabs(n) != 1)
        return EvalValue::unsupported("TEXTBEFORE/TEXTAFTER with an empty delimiter and an instance other than 1 or -1");
    size_t hit = nth_delimiter(haystack, needle, n);
    size_t length = needle.size();
    // With match_end the text's end (its start, searching backwards) is one
    // more delimiter after the last.
    if (hit == std::u32string::npos && match_end.boolean && count_delimiters(haystack, needle) + 1 == std::fabs(n)) {
        hit = n > 0 ? haystack.size() : 0;
        length = 0;
    }
    if (hit == std::u32string::npos) {
        if (args.size() > 5) return value_argument(ctx, args, 5, sheet);
        return EvalValue::make_error("#N/A");
    }
    if (before) return EvalValue::make_text(utf8_text(std::u32string_view(chars).substr(0, hit)));
    return EvalValue::make_text(utf8_text(std::u32string_view(chars).substr(hit + length)));
}

}  // namespace

EvalValue text_search_function(EvalContext& ctx, TextSearchFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case TextSearchFn::Find: return find_function(ctx, false, args, sheet);
        case TextSearchFn::Search: return find_function(ctx, true, args, sheet);
        case TextSearchFn::Substitute: return substitute_function(ctx, args, sheet);
        case TextSearchFn::Replace: return replace_function(ctx, args, sheet);
        case TextSearchFn::Rept: return rept_function(ctx, args, sheet);
        case TextSearchFn::Exact: return exact_function(ctx, args, sheet);
        case TextSearchFn::TextBefore: return text_around_function(ctx, true, args, sheet);
        case TextSearchFn::TextAfter: return text_around_function(ctx, false, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
