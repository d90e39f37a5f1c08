/*
 * Parses ISO 8601 date and time texts into spreadsheet date serials, and "A1:B2" texts into cell
 * ranges. Small cursor helpers (fixed_digits, take) share a position with their callers and move
 * it only when they succeed. The date, time and zone readers chain them, and parse_iso8601_serial
 * checks at the end that the whole text was used.
 */
#include "workbook/part_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "util/civil_days.h"
#include "util/text.h"

namespace cellvet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (sign already removed) is digits with an optional fraction
// and exponent, with at least one digit in the mantissa.
// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> fixed_digits(std::string_view text, size_t& pos, size_t width) {
    // Fails without moving `pos` when fewer than `width` characters remain or any of them is not a
    // digit.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

bool take(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12; the caller checks the month before asking.
    return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

// "HH:MM[:SS[.fff]]" as a fraction of a day; 24:00:00 is allowed.
std::optional<double> parse_time_of_day(std::string_view text, size_t& pos) {
    auto hours = fixed_digits(text, pos, 2);
    if (!hours || !take(text, pos, ':')) return std::nullopt;
    auto minutes = fixed_digits(text, pos, 2);
    // Hours up to 24 and seconds up to 60 pass here; the total check below then allows 24:00:00
    // and 23:59:60, both exactly 86400 seconds (1.0), and rejects 24:00:01.
    if (!minutes || *hours > 24 || *minutes > 59) return std::nullopt;
    double seconds = 0;
    if (take(text, pos, ':')) {
        auto whole = fixed_digits(text, pos, 2);
        if (!whole || *whole > 60) return std::nullopt;
        seconds = *whole;
        if (take(text, pos, '.')) {
            double scale = 0.1;
            size_t start = pos;
            while (pos < text.size() && is_digit(text[pos])) {
                seconds += (text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            // A '.' must be followed by at least one digit, so "13:45:30." fails.
            if (pos == start) return std::nullopt;
        }
    }
    double total = *hours * 3600.0 + *minutes * 60.0 + seconds;
    if (total > 86400) return std::nullopt;
    // Example: "13:45:30.5" is 46800 + 2700 + 30.5 = 49530.5 seconds, about 0.5733 of a day.
    return total / 86400;
}

// A trailing "Z" or "+HH:MM" / "-HH:MM": accepted and ignored, as the
// spreadsheet application keeps local times without a zone.
bool skip_zone(std::string_view text, size_t& pos) {
    if (take(text, pos, 'Z')) return true;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
        auto h = fixed_digits(text, pos, 2);
        if (!h) return false;
        // The minutes of an offset are optional: "+05" and "+05:30" pass, but "+05:" does not.
        if (take(text, pos, ':') && !fixed_digits(text, pos, 2)) return false;
        return true;
    }
    // Text with no zone at all is accepted too, leaving `pos` for the caller's end-of-text check.
    return true;
}

}  // namespace

std::optional<double> parse_iso8601_serial(std::string_view text, DateSystem system) {
    size_t pos = 0;
    double days = 0;
    // A date is assumed only when a '-' sits at index 4 of a text of at least ten characters;
    // "13:45:30" is read as a time alone, on day 0.
    bool has_date = text.size() >= 10 && text[4] == '-';
    if (has_date) {
        auto year = fixed_digits(text, pos, 4);
        if (!year || !take(text, pos, '-')) return std::nullopt;
        auto month = fixed_digits(text, pos, 2);
        if (!month || *month < 1 || *month > 12 || !take(text, pos, '-')) return std::nullopt;
        auto day = fixed_digits(text, pos, 2);
        if (!day || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
        int64_t since_epoch = days_from_civil(*year, *month, *day);
        if (system == DateSystem::From1904) {
            // In the 1904 system 1904-01-01 is serial 0.
            days = double(since_epoch - days_from_civil(1904, 1, 1));
        } else {
            // Serial 1 is 1900-01-01 and serial 60 the 29 February 1900 that
            // never was, so dates from March 1900 on count from 1899-12-30.
            // Without that leap day, and before 1900, every date does.
            bool in_phantom_span = system == DateSystem::From1900 && since_epoch >= days_from_civil(1900, 1, 1) &&
                                   since_epoch < days_from_civil(1900, 3, 1);
            // Example: 1900-01-01 lies in the span and counts from 1899-12-31, giving 1;
            // 1900-03-01 counts from 1899-12-30, giving 61; 2024-02-29 gives 45351. In
            // From1900Plain, 1900-01-01 gives 2.
            days = double(since_epoch - days_from_civil(1899, 12, in_phantom_span ? 31 : 30));
        }
        // A bare date is returned as whole days; anything after it must start with 'T' and carry a
        // time.
        if (pos == text.size()) return days;
        if (!take(text, pos, 'T')) return std::nullopt;
    } else {
        // A lone time may carry a leading 'T', as in "T13:45".
        take(text, pos, 'T');
    }
    auto time = parse_time_of_day(text, pos);
    if (!time || !skip_zone(text, pos) || pos != text.size()) return std::nullopt;
    return days + *time;
}

std::optional<CellRange> parse_range_text(std::string_view text) {
    size_t colon = text.find(':');
    std::string_view first = text.substr(0, colon);
    // With no ':' both sides are the same text, so "A1" becomes a one-cell range.
    std::string_view second = first;
    if (colon != std::string_view::npos) {
        second = text.substr(colon + 1);
        second = second.substr(0, second.find(':'));
    }
    auto a = parse_cell_ref(first);
    auto b = parse_cell_ref(second);
    if (!a || !b) return std::nullopt;
    return CellRange::normalized(*a, *b);
}

}  // namespace cellvet
