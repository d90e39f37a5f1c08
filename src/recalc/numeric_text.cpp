#include "recalc/numeric_text.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "util/float_text.h"
#include "util/text.h"

namespace cellvet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of digits at `pos` as a number (at most 9 digits, enough for any
// date or time part); advances `pos`.
std::optional<int> read_int(std::string_view s, size_t& pos, size_t max_digits = 9) {
    size_t start = pos;
    int value = 0;
    while (pos < s.size() && is_digit(s[pos]) && pos - start < max_digits) value = value * 10 + (s[pos++] - '0');
    if (pos == start) return std::nullopt;
    return value;
}

// Days from 1899-12-30 in the proleptic Gregorian calendar: the 1900
// system's serial for every date from March 1900 on. The application counts
// a 29 February 1900 that never was, so earlier dates are one less.
std::optional<double> date_serial(int year, int month, int day) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr std::array<int, 12> days_in = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int limit = days_in[size_t(month - 1)] + (month == 2 && (leap || year == 1900) ? 1 : 0);
    if (day > limit) return std::nullopt;
    if (year == 1900 && month <= 2) return double((month - 1) * 31 + day);  // 1 Jan 1900 is 1; 29 Feb is 60
    // Days since 1 March of year 0 (civil-from-days, inverted).
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
    return double(days + 25569);
}

std::optional<int> month_from_name(std::string_view word) {
    static constexpr std::array<const char*, 12> names = {"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};
    if (word.size() < 3) return std::nullopt;
    const std::string lower = ascii_lower(word);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        if (lower == name || (lower.size() == 3 && name.substr(0, 3) == lower) || (lower == "sept" && i == 8))
            return int(i + 1);
    }
    return std::nullopt;
}

// A two-digit year: 00-29 are 2000-2029, 30-99 are 1930-1999.
int full_year(int year, size_t digits) {
    if (digits > 2) return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// The rest of a time after its last part: nothing, or AM/PM after an hour
// of 1-12.
std::optional<double> finish_time(std::string_view s, size_t pos, int hours, int minutes, double seconds) {
    std::string_view rest = trim_ws(s.substr(pos));
    int h = hours;
    if (!rest.empty()) {
        const std::string marker = ascii_lower(rest);
        if (marker != "am" && marker != "pm" && marker != "a" && marker != "p") return std::nullopt;
        if (h < 1 || h > 12) return std::nullopt;
        h = h % 12 + (marker[0] == 'p' ? 12 : 0);
    }
    return (double(h) * 3600 + double(minutes) * 60 + seconds) / 86400;
}

// "h:mm", "h:mm:ss", "h:mm:ss.fff", "mm:ss.f", with an optional AM/PM, from
// `pos` to the end of `s`; as a fraction of a day (hours may pass 24). The
// last part may run past its unit, up to 9999, when the parts before it
// stay within theirs: "23:99" is 1:39 the next day, "0:59:99" and
// "59:9999.0" read, "24:99", "23:60:9999" and "60:9999.0" do not
// (pycel/text.xlsx TextDates!A30:A48).
std::optional<double> parse_time(std::string_view s, size_t pos) {
    constexpr int kOverflowLimit = 10000;
    auto first = read_int(s, pos, 5);
    if (!first || pos >= s.size() || s[pos] != ':') return std::nullopt;
    ++pos;
    auto second = read_int(s, pos, 4);
    if (!second) return std::nullopt;
    if (pos < s.size() && s[pos] == ':') {
        if (*second >= 60) return std::nullopt;
        ++pos;
        size_t start = pos;
        while (pos < s.size() && (is_digit(s[pos]) || s[pos] == '.')) ++pos;
        auto sec = parse_decimal_float(s.substr(start, pos - start));
        if (!sec || *sec >= kOverflowLimit || (*sec >= 60 && *first >= 24)) return std::nullopt;
        return finish_time(s, pos, *first, *second, *sec);
    }
    if (pos < s.size() && s[pos] == '.' && pos + 1 < s.size() && is_digit(s[pos + 1])) {
        // "mm:ss.f": the first part was minutes.
        size_t start = pos;
        while (pos < s.size() && (is_digit(s[pos]) || s[pos] == '.')) ++pos;
        auto frac = parse_decimal_float(s.substr(start, pos - start));
        if (!frac || (*second >= 60 && *first >= 60)) return std::nullopt;
        if (trim_ws(s.substr(pos)).size() != 0) return std::nullopt;
        return (double(*first) * 60 + *second + *frac) / 86400;
    }
    // "h:mm." (a point and no digits) is h:mm.
    if (pos < s.size() && s[pos] == '.') ++pos;
    if (*second >= 60 && *first >= 24) return std::nullopt;
    return finish_time(s, pos, *first, *second, 0);
}

// A date at the start of `s`; `pos` is left after it.
std::optional<double> parse_date(std::string_view s, size_t& pos) {
    size_t start = pos;
    if (pos < s.size() && is_digit(s[pos])) {
        size_t first_start = pos;
        auto first = read_int(s, pos, 4);
        const size_t first_digits = pos - first_start;
        if (!first || pos >= s.size()) return std::nullopt;
        const char sep = s[pos];
        if (sep != '/' && sep != '-' && sep != ' ') return std::nullopt;
        ++pos;
        if (pos < s.size() && is_digit(s[pos])) {
            auto second = read_int(s, pos, 2);
            if (!second || pos >= s.size() || s[pos] != sep || sep == ' ') return std::nullopt;
            ++pos;
            size_t third_start = pos;
            auto third = read_int(s, pos, 4);
            if (!third) return std::nullopt;
            const size_t third_digits = pos - third_start;
            if (first_digits == 4) return date_serial(*first, *second, *third);       // 2024-01-15, 2024/1/15
            if (first_digits > 2) return std::nullopt;
            return date_serial(full_year(*third, third_digits), *first, *second);    // 1/15/2024, 1-15-24
        }
        // 15-Jan-2024, 15 January 2024
        size_t word_start = pos;
        while (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) ++pos;
        auto month = month_from_name(s.substr(word_start, pos - word_start));
        if (!month || first_digits > 2 || pos >= s.size() || s[pos] != sep) return std::nullopt;
        ++pos;
        size_t year_start = pos;
        auto year = read_int(s, pos, 4);
        if (!year) return std::nullopt;
        return date_serial(full_year(*year, pos - year_start), *month, *first);
    }
    // January 15, 2024 / Jan 15 2024
    while (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) ++pos;
    auto month = month_from_name(s.substr(start, pos - start));
    if (!month || pos >= s.size() || (s[pos] != ' ' && s[pos] != '-')) return std::nullopt;
    ++pos;
    auto day = read_int(s, pos, 2);
    if (!day) return std::nullopt;
    if (pos < s.size() && s[pos] == ',') ++pos;
    if (pos >= s.size() || (s[pos] != ' ' && s[pos] != '-')) return std::nullopt;
    ++pos;
    size_t year_start = pos;
    auto year = read_int(s, pos, 4);
    if (!year) return std::nullopt;
    return date_serial(full_year(*year, pos - year_start), *month, *day);
}

std::optional<double> parse_date_time(std::string_view s) {
    size_t pos = 0;
    if (auto date = parse_date(s, pos)) {
        if (pos == s.size()) return date;
        if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
        auto time = parse_time(s, pos + 1);
        if (!time) return std::nullopt;
        return *date + *time;
    }
    return parse_time(s, 0);
}

// A number with optional thousands separators (groups of three after the
// first), fraction and exponent.
std::optional<double> parse_grouped(std::string_view s) {
    std::string digits;
    digits.reserve(s.size());
    size_t pos = 0;
    size_t group = 0;
    bool grouped = false;
    while (pos < s.size() && (is_digit(s[pos]) || s[pos] == ',')) {
        if (s[pos] == ',') {
            if ((grouped && group != 3) || (!grouped && group == 0)) return std::nullopt;
            grouped = true;
            group = 0;
        } else {
            digits += s[pos];
            ++group;
        }
        ++pos;
    }
    if (grouped && group != 3) return std::nullopt;
    std::string_view rest = s.substr(pos);
    if (!rest.empty() && rest[0] != '.' && rest[0] != 'e' && rest[0] != 'E') return std::nullopt;
    digits += rest;
    if (digits.empty() || !(is_digit(digits[0]) || digits[0] == '.')) return std::nullopt;
    return parse_decimal_float(digits);
}

// "2024-01-15": a year of four digits, a dash, digits.
bool is_iso_date(std::string_view s) {
    return s.size() > 5 && is_digit(s[0]) && is_digit(s[1]) && is_digit(s[2]) && is_digit(s[3]) && s[4] == '-';
}

}  // namespace

bool is_day_first_date(std::string_view text) {
    const std::string_view s = trim_ws(text);
    size_t pos = 0;
    const auto day = read_int(s, pos, 2);
    if (!day || *day <= 12 || pos >= s.size() || (s[pos] != '/' && s[pos] != '-')) return false;
    const char sep = s[pos++];
    const auto month = read_int(s, pos, 2);
    if (!month || pos >= s.size() || s[pos] != sep) return false;
    ++pos;
    const size_t year_start = pos;
    const auto year = read_int(s, pos, 4);
    if (!year || pos != s.size()) return false;
    return date_serial(full_year(*year, pos - year_start), *month, *day).has_value();
}

std::optional<double> parse_numeric_text(std::string_view text) {
    std::string_view s = trim_ws(text);
    if (s.empty() || s.size() > 64) return std::nullopt;
    // The application reads " 10 " as 10 but leaves " 2024-01-10 " a text.
    if (s.size() != text.size() && is_iso_date(s)) return std::nullopt;
    bool negative = false;
    if (s.front() == '(' && s.back() == ')') {
        negative = true;
        s = trim_ws(s.substr(1, s.size() - 2));
    }
    bool percent = false;
    if (!s.empty() && s.back() == '%') {
        percent = true;
        s = trim_ws(s.substr(0, s.size() - 1));
    }
    bool signed_ = false;
    if (!s.empty() && s.front() == '$') s = trim_ws(s.substr(1));
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = negative != (s.front() == '-');
        signed_ = true;
        s = trim_ws(s.substr(1));
        if (!s.empty() && s.front() == '$') s = trim_ws(s.substr(1));
    }
    if (s.empty()) return std::nullopt;
    std::optional<double> x = parse_grouped(s);
    if (!x && !signed_ && !percent) x = parse_date_time(s);
    if (!x && (signed_ || percent))
        if (auto t = parse_time(s, 0)) x = t;
    if (!x || !std::isfinite(*x)) return std::nullopt;
    double value = percent ? *x / 100 : *x;
    return negative ? -value : value;
}

}  // namespace cellvet
