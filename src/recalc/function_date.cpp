// Date and time functions over serial numbers, in the workbook's date system
// (1900 with its phantom 29 February, or 1904).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include "recalc/coercions.h"
#include "recalc/date_serial.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "util/text.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }
EvalValue value_error() { return EvalValue::make_error("#VALUE!"); }

// Whether the workbook counts its dates from 1904.
bool uses_1904(const EvalContext& ctx) { return ctx.workbook.date1904; }

// A date argument: a number, or a text the application reads as a date or
// time ("2024-01-31"); "#NUM!" below 0 or past 9999-12-31. A truth value is
// "#VALUE!" in the functions of the old Analysis ToolPak (`toolpak`). Gives a
// Number or the value that ends the call.
EvalValue date_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, bool toolpak = false) {
    EvalValue value = value_argument(ctx, args, i, sheet);
    if (value.is_abort() || value.kind == Kind::Error) return value;
    if (toolpak && value.kind == Kind::Bool) return value_error();
    if (value.kind == Kind::Text) {
        if (auto serial = parse_date_time(value.text, uses_1904(ctx))) return EvalValue::make_number(*serial);
    }
    coerce_to_number(value);
    if (value.kind != Kind::Number) return value;
    if (value.number < 0 || value.number >= kMaxDateSerial + 1) return num_error();
    return value;
}

YearMonthDay date_of(const EvalContext& ctx, double serial) {
    return serial_date(int64_t(std::floor(serial)), uses_1904(ctx));
}

EvalValue serial_or_num_error(std::optional<double> serial) {
    return serial ? EvalValue::make_number(*serial) : num_error();
}

// The time of day in whole seconds, rounded as the application shows it.
int64_t day_seconds(double serial) {
    double fraction = serial - std::floor(serial);
    return int64_t(std::llround(fraction * 86400)) % 86400;
}

// DATE(year, month, day): years 0-1899 are counted from 1900.
EvalValue make_date(EvalContext& ctx, double year, double month, double day) {
    year = std::trunc(year), month = std::trunc(month), day = std::trunc(day);
    if (!(year >= 0 && year < 10000)) return num_error();
    if (year < 1900) year += 1900;
    if (std::fabs(month) > 1e6 || std::fabs(day) > 1e8) return num_error();
    return serial_or_num_error(date_serial(int64_t(year), int64_t(month), int64_t(day), uses_1904(ctx)));
}

// TIME(hour, minute, second): the fraction of a day, whole days dropped.
EvalValue make_time(double hour, double minute, double second) {
    hour = std::trunc(hour), minute = std::trunc(minute), second = std::trunc(second);
    if (!(hour <= 32767 && minute <= 32767 && second <= 32767)) return num_error();
    double total = hour * 3600 + minute * 60 + second;
    if (!(total >= 0)) return num_error();
    return EvalValue::make_number(std::fmod(total, 86400) / 86400);
}

// WEEKDAY's numbering: the weekday (0 Sunday) the week starts on, and the
// number of that first day.
std::optional<std::pair<int, int>> weekday_numbering(double type) {
    switch (int64_t(std::trunc(type))) {
        case 1: case 17: return std::pair{0, 1};
        case 2: case 11: return std::pair{1, 1};
        case 3: return std::pair{1, 0};
        case 12: return std::pair{2, 1};
        case 13: return std::pair{3, 1};
        case 14: return std::pair{4, 1};
        case 15: return std::pair{5, 1};
        case 16: return std::pair{6, 1};
        default: return std::nullopt;
    }
}

int64_t iso_week(EvalContext& ctx, int64_t serial) {
    // The week holding the Thursday of this date's Monday-based week; its
    // year's week 1 is the one holding 4 January.
    const bool d1904 = uses_1904(ctx);
    const int monday_based = (weekday_of(serial, d1904) + 6) % 7;
    const int64_t thursday = serial - monday_based + 3;
    // Serials 0 and 1 of the 1900 system (a Saturday and a Sunday) and 1904's
    // first days belong to the last week of the year before: 52 weeks in
    // 1899, 53 in 1903.
    if (thursday < (d1904 ? 0 : 1)) return d1904 ? 53 : 52;
    const YearMonthDay date = serial_date(thursday, d1904);
    const double jan1 = date_serial(date.year, 1, 1, d1904).value_or(1);
    return (thursday - int64_t(jan1)) / 7 + 1;
}

EvalValue week_number(EvalContext& ctx, double serial, double type) {
    const int64_t day = int64_t(std::floor(serial));
    if (int64_t(std::trunc(type)) == 21) return EvalValue::make_number(double(iso_week(ctx, day)));
    auto numbering = weekday_numbering(type);
    if (!numbering || int64_t(std::trunc(type)) == 3) return num_error();
    const bool d1904 = uses_1904(ctx);
    const YearMonthDay date = date_of(ctx, serial);
    const int64_t jan1 = int64_t(date_serial(date.year, 1, 1, d1904).value_or(0));
    const int lead = (weekday_of(jan1, d1904) - numbering->first + 7) % 7;  // days of week 1 before 1 January
    // Serial 0, "1900-01-00", lies before week 1: week 0.
    const int64_t days = day - jan1 + lead;
    return EvalValue::make_number(double((days >= 0 ? days / 7 : (days - 6) / 7) + 1));
}

// EDATE and EOMONTH: the same day (or the last day) `months` later.
EvalValue shift_months(EvalContext& ctx, double serial, double months, bool month_end) {
    const YearMonthDay date = date_of(ctx, serial);
    months = std::trunc(months);
    if (std::fabs(months) > 120000) return num_error();
    int64_t index = date.year * 12 + (date.month - 1) + int64_t(months);
    int64_t year = index >= 0 ? index / 12 : -1;
    int64_t month = index - year * 12 + 1;
    if (year < 1900 - (uses_1904(ctx) ? 0 : 1) || year > 9999) return num_error();
    int64_t last = days_in_month(year, month);
    // Serial 0 is day 0 of January 1900, and stays day 0 of its month: the
    // last day of the month before.
    int64_t day = month_end ? last : std::min(date.day, last);
    return serial_or_num_error(date_serial(year, month, day, uses_1904(ctx)));
}

// DATEDIF(start, end, unit): whole years, months or days between two dates.
EvalValue date_difference(EvalContext& ctx, double start, double end, const std::string& unit_text) {
    start = std::floor(start), end = std::floor(end);
    if (start > end) return num_error();
    const YearMonthDay a = date_of(ctx, start), b = date_of(ctx, end);
    const std::string unit = ascii_lower(unit_text);
    int64_t months = (b.year - a.year) * 12 + (b.month - a.month) - (b.day < a.day ? 1 : 0);
    if (unit == "y") return EvalValue::make_number(double(months / 12));
    if (unit == "m") return EvalValue::make_number(double(months));
    if (unit == "d") return EvalValue::make_number(end - start);
    if (unit == "ym") return EvalValue::make_number(double(months % 12));
    if (unit == "md") {
        if (b.day >= a.day) return EvalValue::make_number(double(b.day - a.day));
        int64_t prev_month = b.month == 1 ? 12 : b.month - 1;
        int64_t prev_year = b.month == 1 ? b.year - 1 : b.year;
        return EvalValue::make_number(double(days_in_month(prev_year, prev_month) - a.day + b.day));
    }
    if (unit == "yd") {
        // The end's month and day are moved into the start's year (the
        // year after when they come earlier), so the start's year decides
        // whether a 29 February lies between: DATEDIF(8,1987,"YD") is 153
        // across the 1900 system's 29 February 1900 (formulas/test.xlsx
        // DATE & TIME!R4).
        const bool same_year = a.month < b.month || (a.month == b.month && a.day <= b.day);
        auto to = date_serial(same_year ? a.year : a.year + 1, b.month, b.day, uses_1904(ctx));
        if (!to) return num_error();
        return EvalValue::make_number(*to - start);
    }
    return num_error();
}

bool is_last_of_february(const YearMonthDay& d) { return d.month == 2 && d.day == days_in_month(d.year, 2); }

// DAYS360 (and YEARFRAC's 30/360 bases): 30-day months by the US (NASD) rule
// or the European one.
double days_360(const YearMonthDay& a, const YearMonthDay& b, bool european, bool yearfrac_us) {
    int64_t d1 = a.day, d2 = b.day;
    if (european) {
        d1 = std::min<int64_t>(d1, 30), d2 = std::min<int64_t>(d2, 30);
    } else {
        if (yearfrac_us && is_last_of_february(a) && is_last_of_february(b)) d2 = 30;
        if (d1 == 31 || is_last_of_february(a)) d1 = 30;
        if (d2 == 31 && d1 >= 30) d2 = 30;
    }
    return double((b.year - a.year) * 360 + (b.month - a.month) * 30 + (d2 - d1));
}

EvalValue year_fraction(EvalContext& ctx, double start, double end, double basis_number) {
    start = std::floor(start), end = std::floor(end);
    if (start > end) std::swap(start, end);
    const int64_t basis = int64_t(std::trunc(basis_number));
    const YearMonthDay a = date_of(ctx, start), b = date_of(ctx, end);
    const double days = end - start;
    switch (basis) {
        case 0: return EvalValue::make_number(days_360(a, b, false, true) / 360);
        case 2: return EvalValue::make_number(days / 360);
        case 3: return EvalValue::make_number(days / 365);
        case 4: return EvalValue::make_number(days_360(a, b, true, false) / 360);
        case 1: break;
        default: return num_error();
    }
    // Actual/actual: within one year the year's length is 366 when a 29
    // February lies between; over more, the average length of the years spanned.
    const bool within_year = a.year == b.year ||
                             (b.year == a.year + 1 && (a.month > b.month || (a.month == b.month && a.day >= b.day)));
    if (within_year) {
        bool leap = false;
        if (a.year == b.year) {
            leap = is_leap_year(a.year);
        } else {
            leap = (is_leap_year(a.year) && a.month <= 2) || (is_leap_year(b.year) && (b.month > 2 || (b.month == 2 && b.day == 29)));
        }
        return EvalValue::make_number(days / (leap ? 366 : 365));
    }
    double year_days = 0;
    for (int64_t y = a.year; y <= b.year; ++y) year_days += is_leap_year(y) ? 366 : 365;
    return EvalValue::make_number(days / (year_days / double(b.year - a.year + 1)));
}

// The weekend of NETWORKDAYS.INTL and WORKDAY.INTL: a number (1 Saturday and
// Sunday ... 7 Friday and Saturday, 11-17 one day) or seven 0/1 characters
// from Monday; by weekday, 0 Sunday.
std::optional<std::array<bool, 7>> weekend_days(const EvalValue& weekend) {
    std::array<bool, 7> off{};
    if (weekend.kind == Kind::Text) {
        const std::string& mask = weekend.text;
        if (mask.size() != 7 || mask == "1111111") return std::nullopt;
        for (size_t i = 0; i < 7; ++i) {
            if (mask[i] != '0' && mask[i] != '1') return std::nullopt;
            off[(i + 1) % 7] = mask[i] == '1';
        }
        return off;
    }
    auto code = to_number(weekend);
    if (!code) return std::nullopt;
    const int64_t n = int64_t(std::trunc(*code));
    if (n >= 1 && n <= 7) {
        // 1: Saturday and Sunday, 2: Sunday and Monday, ... 7: Friday and Saturday.
        off[size_t((n + 5) % 7)] = true;
        off[size_t((n + 6) % 7)] = true;
        return off;
    }
    if (n >= 11 && n <= 17) {
        off[size_t((n - 11) % 7)] = true;  // 11 Sunday only ... 17 Saturday only
        return off;
    }
    return std::nullopt;
}

// NETWORKDAYS(.INTL) and WORKDAY(.INTL). The holidays are read from the last
// argument as whole serials.
EvalValue work_days(EvalContext& ctx, DateFn fn, const Args& args, size_t sheet) {
    const bool intl = fn == DateFn::NetworkDaysIntl || fn == DateFn::WorkDayIntl;
    const bool counting = fn == DateFn::NetworkDays || fn == DateFn::NetworkDaysIntl;
    const bool toolpak = !intl;
    EvalValue start = date_argument(ctx, args, 0, sheet, toolpak);
    if (start.kind != Kind::Number) return start;
    EvalValue second = counting ? date_argument(ctx, args, 1, sheet, toolpak)
                     : toolpak  ? toolpak_number_argument(ctx, args, 1, sheet)
                                : number_argument(ctx, args, 1, sheet);
    if (second.kind != Kind::Number) return second;
    std::array<bool, 7> off{};
    off[0] = off[6] = true;
    size_t holiday_arg = 2;
    if (intl) {
        holiday_arg = 3;
        if (args.size() > 2 && !args[2].is<Expr::Missing>()) {
            EvalValue weekend = value_argument(ctx, args, 2, sheet);
            if (weekend.is_abort() || weekend.kind == Kind::Error) return weekend;
            auto days = weekend_days(weekend);
            if (!days) return weekend.kind == Kind::Text ? value_error() : num_error();
            off = *days;
        }
    }
    std::set<int64_t> holidays;
    std::optional<EvalValue> failure;
    if (args.size() > holiday_arg) {
        EvalValue stop = visit_values(ctx, args[holiday_arg], sheet, false, [&](const EvalValue& value, bool) {
            EvalValue x = value;
            if (x.kind == Kind::Blank) return true;
            if (x.kind == Kind::Text) {
                auto serial = parse_date_time(x.text, uses_1904(ctx));
                x = serial ? EvalValue::make_number(*serial) : value_error();
            }
            coerce_to_number(x);
            if (x.kind == Kind::Error || x.number < 0) {
                failure = x.kind == Kind::Error ? x : num_error();
                return false;
            }
            holidays.insert(int64_t(std::floor(x.number)));
            return true;
        });
        if (stop.kind != Kind::Blank) return stop;
        if (failure) return *failure;
    }
    const bool d1904 = uses_1904(ctx);
    auto is_work_day = [&](int64_t day) { return !off[size_t(weekday_of(day, d1904))] && !holidays.contains(day); };
    int64_t day = int64_t(std::floor(start.number));
    if (counting) {
        int64_t last = int64_t(std::floor(second.number));
        int64_t step = last >= day ? 1 : -1;
        int64_t count = 0;
        if (!ctx.budget.spend(uint64_t(std::llabs(last - day)) / 16 + 1)) return budget_exhausted(ctx);
        for (;; day += step) {
            count += is_work_day(day);
            if (day == last) break;
        }
        return EvalValue::make_number(double(step * count));
    }
    double n = std::trunc(second.number);
    if (std::fabs(n) > kMaxDateSerial) return num_error();
    int64_t left = int64_t(std::fabs(n));
    int64_t step = n >= 0 ? 1 : -1;
    while (left > 0) {
        day += step;
        if (day < 0 || double(day) > kMaxDateSerial) return num_error();
        if (!ctx.budget.spend(1)) return budget_exhausted(ctx);
        left -= is_work_day(day);
    }
    return EvalValue::make_number(double(day));
}

EvalValue date_parts(EvalContext& ctx, DateFn fn, const Args& args, size_t sheet) {
    EvalValue serial = date_argument(ctx, args, 0, sheet, fn == DateFn::WeekNum);
    if (serial.kind != Kind::Number) return serial;
    const double x = serial.number;
    switch (fn) {
        case DateFn::Year: return EvalValue::make_number(double(date_of(ctx, x).year));
        case DateFn::Month: return EvalValue::make_number(double(date_of(ctx, x).month));
        case DateFn::Day: return EvalValue::make_number(double(date_of(ctx, x).day));
        case DateFn::Hour: return EvalValue::make_number(double(day_seconds(x) / 3600));
        case DateFn::Minute: return EvalValue::make_number(double(day_seconds(x) / 60 % 60));
        case DateFn::Second: return EvalValue::make_number(double(day_seconds(x) % 60));
        case DateFn::IsoWeekNum: return EvalValue::make_number(double(iso_week(ctx, int64_t(std::floor(x)))));
        case DateFn::Weekday:
        case DateFn::WeekNum: break;
        case DateFn::Date: case DateFn::Time: case DateFn::EDate: case DateFn::EoMonth: case DateFn::DateDif:
        case DateFn::Days: case DateFn::Days360: case DateFn::NetworkDays: case DateFn::NetworkDaysIntl:
        case DateFn::WorkDay: case DateFn::WorkDayIntl: case DateFn::YearFrac: case DateFn::DateValue:
        case DateFn::TimeValue: return EvalValue::blank();  // not reached: dispatched elsewhere
    }
    EvalValue type = fn == DateFn::WeekNum ? toolpak_number_argument(ctx, args, 1, sheet, 1)
                                           : number_argument(ctx, args, 1, sheet, 1);
    if (type.kind != Kind::Number) return type;
    if (fn == DateFn::WeekNum) return week_number(ctx, x, type.number);
    auto numbering = weekday_numbering(type.number);
    if (!numbering) return num_error();
    int weekday = weekday_of(int64_t(std::floor(x)), uses_1904(ctx));
    return EvalValue::make_number(double((weekday - numbering->first + 7) % 7 + numbering->second));
}

// DATEVALUE and TIMEVALUE read a text: the whole day, or the time's fraction.
EvalValue read_date_text(EvalContext& ctx, DateFn fn, const Args& args, size_t sheet) {
    EvalValue text = value_argument(ctx, args, 0, sheet);
    if (text.is_abort() || text.kind == Kind::Error) return text;
    if (text.kind != Kind::Text) return value_error();
    if (!charge_text(ctx, text.text.size())) return budget_exhausted(ctx);
    auto serial = parse_date_time(text.text, uses_1904(ctx));
    if (!serial) return value_error();
    if (fn == DateFn::DateValue) return EvalValue::make_number(std::floor(*serial));
    return EvalValue::make_number(*serial - std::floor(*serial));
}

}  // namespace

EvalValue date_function(EvalContext& ctx, DateFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case DateFn::Date:
        case DateFn::Time: {
            std::array<double, 3> parts{};
            for (size_t i = 0; i < 3; ++i) {
                EvalValue part = number_argument(ctx, args, i, sheet);
                if (part.kind != Kind::Number) return part;
                parts[i] = part.number;
            }
            if (fn == DateFn::Date) return make_date(ctx, parts[0], parts[1], parts[2]);
            return make_time(parts[0], parts[1], parts[2]);
        }
        case DateFn::EDate:
        case DateFn::EoMonth: {
            EvalValue start = date_argument(ctx, args, 0, sheet, true);
            if (start.kind != Kind::Number) return start;
            EvalValue months = toolpak_number_argument(ctx, args, 1, sheet);
            if (months.kind != Kind::Number) return months;
            return shift_months(ctx, start.number, months.number, fn == DateFn::EoMonth);
        }
        case DateFn::DateDif:
        case DateFn::Days:
        case DateFn::Days360:
        case DateFn::YearFrac: {
            const bool toolpak = fn == DateFn::YearFrac;
            // YEARFRAC reads its basis first: a bad basis is the result
            // whatever the dates hold (pycel/yearfrac.xlsx P3, L8).
            EvalValue basis = toolpak ? toolpak_number_argument(ctx, args, 2, sheet, 0) : EvalValue::make_number(0);
            if (basis.kind != Kind::Number) return basis;
            if (const double b = std::trunc(basis.number); b < 0 || b > 4) return num_error();
            EvalValue first = date_argument(ctx, args, 0, sheet, toolpak);
            if (first.kind != Kind::Number) return first;
            EvalValue second = date_argument(ctx, args, 1, sheet, toolpak);
            if (second.kind != Kind::Number) return second;
            if (fn == DateFn::Days) return EvalValue::make_number(std::floor(first.number) - std::floor(second.number));
            if (fn == DateFn::DateDif) {
                EvalValue unit = text_argument(ctx, args, 2, sheet);
                if (unit.kind != Kind::Text) return unit;
                return date_difference(ctx, first.number, second.number, unit.text);
            }
            if (fn == DateFn::YearFrac) return year_fraction(ctx, first.number, second.number, basis.number);
            EvalValue european = bool_argument(ctx, args, 2, sheet);
            if (european.kind != Kind::Bool) return european;
            return EvalValue::make_number(
                days_360(date_of(ctx, first.number), date_of(ctx, second.number), european.boolean, false));
        }
        case DateFn::NetworkDays:
        case DateFn::NetworkDaysIntl:
        case DateFn::WorkDay:
        case DateFn::WorkDayIntl: return work_days(ctx, fn, args, sheet);
        case DateFn::DateValue:
        case DateFn::TimeValue: return read_date_text(ctx, fn, args, sheet);
        case DateFn::Year:
        case DateFn::Month:
        case DateFn::Day:
        case DateFn::Hour:
        case DateFn::Minute:
        case DateFn::Second:
        case DateFn::Weekday:
        case DateFn::WeekNum:
        case DateFn::IsoWeekNum: return date_parts(ctx, fn, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
