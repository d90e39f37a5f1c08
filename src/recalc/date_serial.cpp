/*
 * Converts between calendar dates, serial day numbers of the 1900 and 1904 systems, and en-US date
 * and time texts. Dates become a day count through days_from_civil and come back through
 * civil_from_days. serial_of_day and serial_date add the 1900 system's offset and its phantom 29
 * February, one in each direction. parse_date_time splits a text into number, word and separator
 * tokens and matches one of four date layouts at the front. It checks that date, turns it into a
 * serial with date_serial, and adds the fraction of a day that parse_time reads from any tokens
 * left.
 */
#include "recalc/date_serial.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "util/civil_days.h"

namespace cellvet {
namespace {

// Turns a day count on days_from_civil's scale into a date. It works in 400-year eras of 146097
// days whose years begin in March, so a leap day falls last in its year. The era is floored for
// negative counts. January and February, the last two months of a March-based year, are moved into
// the next calendar year by the (m <= 2) term.
YearMonthDay civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

// With 1899-12-30 as the epoch, every real date from 1 March 1900 on comes out as its own serial,
// and each earlier date comes out one too high.
const int64_t kMarch1900 = days_from_civil(1900, 3, 1);
const int64_t kEpoch1900 = days_from_civil(1899, 12, 30);
const int64_t kEpoch1904 = days_from_civil(1904, 1, 1);

// The serial of a real day (days since 1970), before any range check.
int64_t serial_of_day(int64_t day, bool date1904) {
    if (date1904) return day - kEpoch1904;
    // Before March 1900 the extra one is taken off: 1900-02-28 is 60 days after the epoch but
    // serial 59, while 1900-03-01 is 61 days after and serial 61, which leaves 60 for the phantom
    // day.
    return day - kEpoch1900 - (day < kMarch1900 ? 1 : 0);
}

}  // namespace

bool is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t days_in_month(int64_t year, int64_t month) {
    static constexpr std::array<int64_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, as it indexes the table directly.
    return month == 2 && is_leap_year(year) ? 29 : kDays[size_t(month - 1)];
}

std::optional<double> date_serial(int64_t year, int64_t month, int64_t day, bool date1904) {
    // Whole years of months first, then the first of that month plus the days:
    // the 1900 system's February has 29 days because serials run on through
    // its phantom day.
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    // Worked through: month 13 adds a year and gives 1, month 0 takes a year off and gives 12, and
    // month -11 takes a year off and gives 1.
    month = ((month - 1) % 12 + 12) % 12 + 1;
    // Refuses inputs far outside any date before any day arithmetic is done on them.
    if (year < -400000 || year > 400000 || std::llabs(day) > 100000000) return std::nullopt;
    // The serial of the month's first day plus day - 1, so day 0 is the last of the month before.
    // In the 1900 system (1900, 2, 29) gives 32 + 28 = 60, the phantom day, and (1900, 1, 0) gives
    // serial 0.
    const int64_t serial = serial_of_day(days_from_civil(year, month, 1), date1904) + day - 1;
    // The same final day lies 1462 days nearer the 1904 epoch, so that system's last serial is
    // 1462 lower.
    if (serial < 0 || double(serial) > kMaxDateSerial - (date1904 ? 1462 : 0)) return std::nullopt;
    return double(serial);
}

YearMonthDay serial_date(int64_t serial, bool date1904) {
    if (date1904) return civil_from_days(kEpoch1904 + serial);
    // Serials 0 and 60 have no real day and are answered directly. Below 60 a serial is one day
    // short of its offset from the epoch, so one is added: serial 59 gives 1899-12-30 plus 60
    // days, 1900-02-28.
    if (serial == 0) return {1900, 1, 0};
    if (serial == 60) return {1900, 2, 29};
    return civil_from_days(kEpoch1900 + serial + (serial < 60 ? 1 : 0));
}

// Serial 61 (1 March 1900) gives (61 + 6) % 7 = 4, a Thursday.
int weekday_of(int64_t serial, bool date1904) {
    // 1900-01-01 (serial 1) counts as a Sunday, which it is not, though every
    // date from March 1900 on is right; 1904-01-01 was a Friday.
    return int((serial + (date1904 ? 5 : 6)) % 7);
}

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                      "july",    "august",   "september", "october", "november", "december"};

// A month name or its first three letters or more ("Sept").
std::optional<int64_t> month_number(std::string_view word) {
    // A word under three letters is no month. No two month names share their first three letters,
    // so at most one can match, and a word longer than its month's name never matches.
    if (word.size() < 3) return std::nullopt;
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i].substr(0, word.size()) == word) return int64_t(i + 1);
    return std::nullopt;
}

struct Token {
    enum class Kind { Number, Word, Sep } kind;
    std::string text;
    char sep = 0;
};

// Splits the text into digit runs, lower-cased letter runs and the separators - / : . Blanks and
// commas are dropped, so "January 31, 2024" becomes a word and two numbers. Any other character
// refuses the whole text.
std::optional<std::vector<Token>> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            // Digit runs of more than nine digits are refused, which keeps the later stoll and
            // stod conversions small.
            if (j - i > 9) return std::nullopt;
            tokens.push_back({Token::Kind::Number, std::string(text.substr(i, j - i))});
            i = j;
        } else if (std::isalpha(c)) {
            size_t j = i;
            std::string word;
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
                word += char(std::tolower(static_cast<unsigned char>(text[j++])));
            tokens.push_back({Token::Kind::Word, word});
            i = j;
        } else if (c == ' ' || c == ',') {
            ++i;  // blanks and commas only separate
        } else if (c == '-' || c == '/' || c == ':' || c == '.') {
            tokens.push_back({Token::Kind::Sep, "", char(c)});
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// The time part: h:mm[:ss[.fff]] [AM|PM], or h AM|PM; the tokens from `at` on.
std::optional<double> parse_time(const std::vector<Token>& t, size_t at) {
    std::array<double, 3> parts = {0, 0, 0};
    size_t count = 0;
    size_t i = at;
    // Reads up to three numbers, each followed by ':'. A number with no ':' after it ends the run,
    // so "16:48" gives parts 16 and 48.
    while (i < t.size() && t[i].kind == Token::Kind::Number && count < 3) {
        parts[count++] = std::stod(t[i].text);
        ++i;
        if (i < t.size() && t[i].kind == Token::Kind::Sep && t[i].sep == ':') ++i;
        else break;
    }
    double fraction = 0;
    // Fractions of a second are read only after seconds: "4:48:10.5" adds 0.5 to the seconds.
    if (count == 3 && i + 1 < t.size() && t[i].kind == Token::Kind::Sep && t[i].sep == '.' &&
        t[i + 1].kind == Token::Kind::Number) {
        fraction = std::stod("0." + t[i + 1].text);
        i += 2;
    }
    std::optional<bool> pm;
    if (i < t.size() && t[i].kind == Token::Kind::Word) {
        if (t[i].text == "am" || t[i].text == "a") pm = false;
        else if (t[i].text == "pm" || t[i].text == "p") pm = true;
        else return std::nullopt;
        ++i;
    }
    // Every token must be used, and a lone hour is a time only with AM or PM: "4 PM" passes, "4"
    // does not.
    if (i != t.size() || count == 0 || (count == 1 && !pm)) return std::nullopt;
    double hour = parts[0];
    if (pm) {
        // With AM or PM the hour must be 1 to 12. The fmod makes 12 AM hour 0 and 12 PM hour 12,
        // and 4 PM becomes 16. Without AM or PM the hour is not checked.
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = std::fmod(hour, 12) + (*pm ? 12 : 0);
    }
    if (parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
    // "16:48" gives (16 * 3600 + 48 * 60) / 86400 = 0.7 of a day.
    return (hour * 3600 + parts[1] * 60 + parts[2] + fraction) / 86400;
}

int64_t full_year(int64_t year, size_t digits) {
    // Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999.
    if (digits <= 2) return year < 30 ? 2000 + year : 1900 + year;
    // Only the count of written digits decides: "0024" stays 24 and is then refused as before
    // 1900.
    return year;
}

bool is_num(const std::vector<Token>& t, size_t i) { return i < t.size() && t[i].kind == Token::Kind::Number; }
bool is_word(const std::vector<Token>& t, size_t i) { return i < t.size() && t[i].kind == Token::Kind::Word; }
bool is_sep(const std::vector<Token>& t, size_t i, char c) {
    return i < t.size() && t[i].kind == Token::Kind::Sep && t[i].sep == c;
}
// Called only on a position that is_num has already checked.
int64_t num(const std::vector<Token>& t, size_t i) { return std::stoll(t[i].text); }

}  // namespace

std::optional<double> parse_date_time(std::string_view text, bool date1904) {
    auto tokens = tokenize(text);
    if (!tokens || tokens->empty()) return std::nullopt;
    const std::vector<Token>& t = *tokens;
    int64_t y = 0, m = 0, d = 0;
    size_t next = 0;
    bool has_date = true;
    // A four-digit first number means the year comes first. The second separator must repeat the
    // first, so "2024-01/31" matches no date layout.
    if (is_num(t, 0) && t[0].text.size() == 4 && (is_sep(t, 1, '-') || is_sep(t, 1, '/')) && is_num(t, 2) &&
        is_sep(t, 3, t[1].sep) && is_num(t, 4)) {
        y = num(t, 0), m = num(t, 2), d = num(t, 4), next = 5;  // 2024-01-31, 2024/01/31
    } else if (is_num(t, 0) && (is_sep(t, 1, '/') || is_sep(t, 1, '-')) && is_num(t, 2) && is_sep(t, 3, t[1].sep) &&
               is_num(t, 4)) {
        m = num(t, 0), d = num(t, 2), y = full_year(num(t, 4), t[4].text.size()), next = 5;  // 1/31/2024
    } else if (size_t w = 1 + size_t(is_sep(t, 1, '-')); is_num(t, 0) && is_word(t, w) && month_number(t[w].text)) {
        d = num(t, 0), m = *month_number(t[w].text);  // 31-Jan-2024, 31 January 2024
        size_t yi = w + 1 + is_sep(t, w + 1, '-');
        if (!is_num(t, yi)) return std::nullopt;
        y = full_year(num(t, yi), t[yi].text.size()), next = yi + 1;
    } else if (is_word(t, 0) && month_number(t[0].text) && is_num(t, 1) && is_num(t, 2)) {
        m = *month_number(t[0].text), d = num(t, 1), y = full_year(num(t, 2), t[2].text.size()), next = 3;  // Jan 31, 2024
    } else {
        // With no date layout matched, the text is read as a time alone on serial 0. So "1/31",
        // which names no year, fails there as a time.
        has_date = false;
    }
    double serial = 0;
    if (has_date) {
        // Checked before date_serial, whose rollover would otherwise accept 31 April as 1 May, or
        // 29 February 1900 as the phantom serial 60.
        if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
        auto s = date_serial(y, m, d, date1904);
        if (!s) return std::nullopt;
        serial = *s;
        // A date with nothing after it is a whole serial; any tokens left must parse fully as a
        // time.
        if (next == t.size()) return serial;
    }
    auto time = parse_time(t, next);
    if (!time) return std::nullopt;
    return serial + *time;
}

}  // namespace cellvet
