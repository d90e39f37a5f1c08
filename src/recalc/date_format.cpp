#include "recalc/date_format.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "recalc/date_serial.h"

namespace cellvet {
namespace {

using Kind = FormatToken::Kind;

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// The unit of a time code ('h', 'm', 's'; 0 for others); elapsed codes are
// written in brackets: [h], [mm].
bool is_elapsed(const std::string& code) { return code.front() == '['; }
char time_unit(const std::string& code) {
    const char unit = is_elapsed(code) ? code[1] : code.front();
    return unit == 'h' || unit == 'm' || unit == 's' ? unit : 0;
}
bool is_fraction(const std::string& code) { return code.front() == '.'; }
bool is_calendar(const std::string& code) { return code.front() == 'y' || code.front() == 'd'; }

// Whether the m or mm at `index` means minutes: right after an hour or a
// second, or right before a second (other codes between decide; literal
// text does not): "s:m" is seconds and minutes (apache-poi/
// ElapsedFormatTests.xlsx Tests!A8).
bool is_minute(const std::vector<FormatToken>& tokens, size_t index) {
    for (size_t i = index; i-- > 0;) {
        if (tokens[i].kind != Kind::Date) continue;
        const char unit = time_unit(tokens[i].text);
        if (unit == 'h' || unit == 's') return true;
        break;
    }
    for (size_t i = index + 1; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Date) continue;
        return time_unit(tokens[i].text) == 's';
    }
    return false;
}

// The parts of a time rounded to what the section shows.
struct Clock {
    int64_t days = 0;
    int64_t units = 0;      // of the day, in the shown fraction of a second
    int64_t per_second = 1; // 10^places
    int places = 0;

    int64_t total_seconds() const { return days * 86400 + units / per_second; }
    int64_t hour() const { return units / per_second / 3600; }
    int64_t minute() const { return units / per_second / 60 % 60; }
    int64_t second() const { return units / per_second % 60; }
    // A count of `unit` since 0: all of them when `elapsed`, else within
    // the next larger unit.
    int64_t count(char unit, bool elapsed) const {
        const int64_t total = total_seconds();
        switch (unit) {
            case 'h': return elapsed ? total / 3600 : hour();
            case 'm': return elapsed ? total / 60 : minute();
            default: return elapsed ? total : second();
        }
    }
};

std::string padded(int64_t n, size_t width) { return fmt::format("{:0{}d}", n, width); }

}  // namespace

std::optional<EvalValue> format_date_section(double x, const FormatSection& section, bool date1904) {
    const std::vector<FormatToken>& tokens = section.tokens;
    int codes = 0, places = 0;
    bool only_elapsed = true, twelve_hour = false, calendar = false;
    std::string elapsed_units;  // the units counted in full: a plain code of one shows the count too
    for (const FormatToken& token : tokens) {
        if (token.kind == Kind::At || token.kind == Kind::General) return std::nullopt;
        if (token.kind == Kind::Digits && token.text != "/" && token.text != "," && token.text != ".")
            return std::nullopt;
        if (token.kind != Kind::Date) continue;
        ++codes;
        if (is_fraction(token.text)) places = std::max(places, int(token.text.size()) - 1);
        if (is_elapsed(token.text)) elapsed_units += token.text[1];
        else only_elapsed = false;
        if (token.text.front() == 'a' || token.text.front() == 'A') twelve_hour = true;
        if (is_calendar(token.text) || (token.text.front() == 'm' && token.text.size() > 2)) calendar = true;
    }
    if (places > 3) return std::nullopt;
    // A negative value shows with a minus sign in a lone elapsed count, or
    // as a time in the 1904 system (apache-poi/ElapsedFormatTests.xlsx,
    // a 1904 book, Tests!A32:A51); else it is refused (pycel/text.xlsx
    // TextDates!C19, C27), as is a date past the last day.
    const bool signed_count = codes == 1 && only_elapsed;
    if (x < 0 && !signed_count && !(date1904 && !calendar)) return EvalValue::make_error("#VALUE!");
    const double last = kMaxDateSerial - (date1904 ? 1462 : 0);
    if (!only_elapsed && x >= last + 1) return EvalValue::make_error("#VALUE!");
    if (std::fabs(x) > 1e9) return EvalValue::make_error("#VALUE!");

    Clock clock;
    clock.places = places;
    clock.per_second = int64_t(std::pow(10, places));
    const int64_t per_day = 86400 * clock.per_second;
    const auto total = int64_t(std::llround(std::fabs(x) * double(per_day)));
    clock.days = total / per_day;
    clock.units = total % per_day;
    const bool dated = !only_elapsed && x >= 0;
    const YearMonthDay date = serial_date(dated ? clock.days : 0, date1904);
    const int weekday = dated ? weekday_of(clock.days, date1904) : 0;

    std::string out = x < 0 ? "-" : "";
    for (size_t i = 0; i < tokens.size(); ++i) {
        const FormatToken& token = tokens[i];
        if (token.kind != Kind::Date) {
            out += token.text;
            continue;
        }
        const std::string& code = token.text;
        const size_t n = code.size();
        char unit = time_unit(code);
        if (unit == 'm' && !is_elapsed(code) && (n > 2 || !is_minute(tokens, i))) unit = 0;  // a month
        if (unit != 0) {
            const bool elapsed = is_elapsed(code) || elapsed_units.find(unit) != std::string::npos;
            int64_t value = clock.count(unit, elapsed);
            if (unit == 'h' && twelve_hour && !elapsed) value = value % 12 == 0 ? 12 : value % 12;
            const size_t letters = is_elapsed(code) ? n - 2 : n;
            out += padded(value, std::min<size_t>(letters, 2));
            continue;
        }
        switch (code.front()) {
            case 'y': out += n <= 2 ? padded(date.year % 100, 2) : padded(date.year, 4); break;
            case 'd':
                if (n <= 2) out += padded(date.day, n);
                else out += n == 3 ? std::string(kWeekdays[size_t(weekday)]).substr(0, 3) : kWeekdays[size_t(weekday)];
                break;
            case 'm': {
                if (n <= 2) {
                    out += padded(date.month, n);
                    break;
                }
                const std::string name = kMonths[size_t(date.month - 1)];
                out += n == 3 ? name.substr(0, 3) : n == 5 ? name.substr(0, 1) : name;
                break;
            }
            case '.': {
                const std::string digits = padded(clock.units % clock.per_second, size_t(places));
                out += '.';
                out.append(digits, 0, n - 1);
                break;
            }
            default: {
                // AM/PM or A/P, in the letter case written.
                const bool pm = clock.hour() >= 12;
                if (n == 5) out += pm ? code.substr(3, 2) : code.substr(0, 2);
                else out += pm ? code.substr(2, 1) : code.substr(0, 1);
                break;
            }
        }
    }
    return EvalValue::make_text(std::move(out));
}

}  // namespace cellvet
