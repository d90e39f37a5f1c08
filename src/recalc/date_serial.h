// Dates as the application numbers them: serial days with the time of day as
// the fraction. In the 1900 system serial 1 is 1900-01-01 and serial 60 the
// 29 February 1900 that never was (kept for compatibility with older
// spreadsheets), so real dates from March 1900 on count from 1899-12-30. In
// the 1904 system serial 0 is 1904-01-01.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cellvet {

inline constexpr double kMaxDateSerial = 2958465;  // 9999-12-31 in the 1900 system

struct YearMonthDay {
    int64_t year;
    int64_t month;  // 1-12
    int64_t day;    // 1-31; 0 only for serial 0 of the 1900 system ("1900-01-00")
};

bool is_leap_year(int64_t year);
int64_t days_in_month(int64_t year, int64_t month);

// The serial of a date, months and days past their ends rolling over
// (month 13 is January of the next year, day 0 the last of the month before);
// nullopt before the system's first day or after 9999-12-31.
std::optional<double> date_serial(int64_t year, int64_t month, int64_t day, bool date1904);
// The date of a whole serial (0 or more, at most the last serial).
YearMonthDay serial_date(int64_t serial, bool date1904);
// The day of the week of a whole serial: 0 Sunday ... 6 Saturday.
int weekday_of(int64_t serial, bool date1904);

// A date or time text in the forms en-US accepts ("2024-01-31", "1/31/2024",
// "31-Jan-2024", "January 31, 2024", "16:48", "4:48:10 PM", or a date and
// a time): the date's serial (0 without one) plus the time's fraction.
// nullopt when the text is no date or time, or names no year.
std::optional<double> parse_date_time(std::string_view text, bool date1904);

}  // namespace cellvet
