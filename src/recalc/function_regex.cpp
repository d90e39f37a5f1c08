// REGEXTEST, REGEXEXTRACT and REGEXREPLACE, with ICU's regular expressions,
// whose syntax is that of the application's (PCRE) for everything real
// workbooks write: classes, quantifiers, groups, anchors, \d \w \s.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

// Steps of ICU's match engine one call may take, a few milliseconds: a
// pattern that backtracks without end is left unsupported, not waited for.
constexpr int32_t kMatchTimeLimit = 20;

EvalValue value_error() { return EvalValue::make_error("#VALUE!"); }

EvalValue regex_problem() {
    return EvalValue::unsupported("regular expression over the match engine's time limit");
}

// A whole number argument with its default, truncated; `stop` set when it
// is not a number.
bool integer_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, double fallback, double& out,
                      EvalValue& stop) {
    if (i >= args.size() || args[i].is<Expr::Missing>()) return out = fallback, true;
    EvalValue value = number_argument(ctx, args, i, sheet);
    if (value.kind != Kind::Number) return stop = std::move(value), false;
    out = std::trunc(value.number);
    return true;
}

// The text and pattern of a call and the matcher over them; `stop` holds
// the value that ends the call once a step fails.
struct RegexCall {
    EvalValue subject, pattern, stop;
    icu::UnicodeString text;
    std::unique_ptr<icu::RegexMatcher> matcher;

    // The text (argument 0) and the pattern (1), read first as the
    // application reads them.
    bool read(EvalContext& ctx, const Args& args, size_t sheet) {
        subject = text_argument(ctx, args, 0, sheet);
        if (subject.kind != Kind::Text) return fail(std::move(subject));
        pattern = text_argument(ctx, args, 1, sheet);
        if (pattern.kind != Kind::Text) return fail(std::move(pattern));
        return true;
    }

    // The matcher, with letter case kept (argument `case_arg` 0, the
    // default) or ignored (1); any other value is "#VALUE!".
    bool compile(EvalContext& ctx, const Args& args, size_t sheet, size_t case_arg) {
        double ignore_case = 0;
        if (!integer_argument(ctx, args, case_arg, sheet, 0, ignore_case, stop)) return false;
        if (ignore_case != 0 && ignore_case != 1) return fail(value_error());
        if (!charge_text(ctx, subject.text.size() + pattern.text.size())) return fail(budget_exhausted(ctx));
        text = icu::UnicodeString::fromUTF8(subject.text.str());
        UErrorCode status = U_ZERO_ERROR;
        const uint32_t flags = ignore_case == 1 ? UREGEX_CASE_INSENSITIVE : 0;
        matcher = std::make_unique<icu::RegexMatcher>(icu::UnicodeString::fromUTF8(pattern.text.str()), text, flags,
                                                      status);
        if (U_FAILURE(status)) return fail(value_error());  // a pattern that does not compile
        matcher->setTimeLimit(kMatchTimeLimit, status);
        return true;
    }

    bool ok() const { return stop.kind == Kind::Blank; }
    bool fail(EvalValue why) {
        stop = std::move(why);
        matcher.reset();
        return false;
    }

    // The next match; false at the end, or with `stop` set when the engine
    // gave up.
    bool next() {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher->find(status);
        if (U_FAILURE(status)) return fail(regex_problem());
        return found;
    }

    std::string group(int32_t i) {
        UErrorCode status = U_ZERO_ERROR;
        std::string out;
        matcher->group(i, status).toUTF8String(out);
        return out;
    }
};

// A replacement both engines read alike: ICU takes a backslash as an
// escape and a $ before a name as a named group, where the application's
// engine reads them otherwise.
bool is_plain_replacement(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') return false;
        if (text[i] == '$' && (i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9')) return false;
    }
    return true;
}

EvalValue regex_test(EvalContext& ctx, const Args& args, size_t sheet) {
    RegexCall call;
    if (!call.read(ctx, args, sheet) || !call.compile(ctx, args, sheet, 2)) return call.stop;
    const bool found = call.next();
    if (!call.ok()) return call.stop;
    return EvalValue::make_bool(found);
}

// REGEXEXTRACT(text, pattern, [mode], [case]): mode 0 the first match, 1
// every match, 2 the capture groups of the first match; no match is
// "#N/A". Modes 1 and 2 give an array, which is evaluated only when it holds
// one value.
EvalValue regex_extract(EvalContext& ctx, const Args& args, size_t sheet) {
    RegexCall call;
    if (!call.read(ctx, args, sheet)) return call.stop;
    double mode = 0;
    if (!integer_argument(ctx, args, 2, sheet, 0, mode, call.stop)) return call.stop;
    if (mode < 0 || mode > 2) return value_error();
    if (!call.compile(ctx, args, sheet, 3)) return call.stop;
    if (!call.next()) return call.ok() ? EvalValue::make_error("#N/A") : call.stop;
    if (mode == 0) return EvalValue::make_text(call.group(0));
    if (mode == 2) {
        const int32_t groups = call.matcher->groupCount();
        if (groups == 0) return value_error();  // formulas/test.xlsx EXTRA!K3
        if (groups > 1) return EvalValue::unsupported("REGEXEXTRACT of several capture groups (an array) is not evaluated");
        return EvalValue::make_text(call.group(1));
    }
    std::string first = call.group(0);
    if (call.next()) return EvalValue::unsupported("REGEXEXTRACT of several matches (an array) is not evaluated");
    if (!call.ok()) return call.stop;
    return EvalValue::make_text(std::move(first));
}

// REGEXREPLACE(text, pattern, replacement, [occurrence], [case]): every
// match replaced when occurrence is 0, else the n-th (from the end when
// negative); $1 in the replacement is the first capture group.
EvalValue regex_replace(EvalContext& ctx, const Args& args, size_t sheet) {
    RegexCall call;
    if (!call.read(ctx, args, sheet)) return call.stop;
    EvalValue replacement = text_argument(ctx, args, 2, sheet);
    if (replacement.kind != Kind::Text) return replacement;
    if (!is_plain_replacement(replacement.text.str()))
        return EvalValue::unsupported("REGEXREPLACE with a backslash or a $ not before a group number is not evaluated");
    double occurrence = 0;
    if (!integer_argument(ctx, args, 3, sheet, 0, occurrence, call.stop)) return call.stop;
    if (!call.compile(ctx, args, sheet, 4)) return call.stop;
    // Matches are counted first, so the n-th from the end can be picked.
    double count = 0;
    while (call.next()) ++count;
    if (!call.ok()) return call.stop;
    const icu::UnicodeString with = icu::UnicodeString::fromUTF8(replacement.text.str());
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    if (occurrence == 0) {
        out = call.matcher->replaceAll(with, status);
    } else {
        const double pick = occurrence > 0 ? occurrence - 1 : count + occurrence;
        if (pick < 0 || pick >= count) {
            out = call.text;
        } else {
            // Find the chosen match again, then splice its replacement in.
            call.matcher->reset();
            for (double i = 0; i <= pick; ++i) call.matcher->find(status);
            call.matcher->appendReplacement(out, with, status);
            call.matcher->appendTail(out);
        }
    }
    if (status == U_REGEX_TIME_OUT) return regex_problem();
    if (U_FAILURE(status)) return value_error();  // a replacement naming a group the pattern lacks
    std::string result;
    out.toUTF8String(result);
    if (result.size() > kTextByteCap)
        return EvalValue::unsupported(fmt::format("evaluated text over the {}-byte cap", kTextByteCap));
    return EvalValue::make_text(std::move(result));
}

}  // namespace

EvalValue regex_function(EvalContext& ctx, RegexFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case RegexFn::Test: return regex_test(ctx, args, sheet);
        case RegexFn::Extract: return regex_extract(ctx, args, sheet);
        case RegexFn::Replace: return regex_replace(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
