// Serial numbers of both date systems. Expected values are the
// application's (its serials for the same dates).
#include <gtest/gtest.h>

#include <optional>

#include "recalc/date_serial.h"

namespace cellvet {
namespace {

// date_serial gives nullopt outside each system's range. In the 1900 system serial 1 is 1900-01-01
// and 60 is the nonexistent 1900-02-29. In the 1904 system serial 0 is 1904-01-01, so a date there
// is 1462 lower (39448 against 37986). Out-of-range months and days roll over. Month 14 of 2008 is
// 2009-02, serial 39846. Day -15 of January 2008 is 15 days before day 0 (39447), giving 39432.
TEST(DateSerial, BothSystems) {
    struct Case {
        int64_t year, month, day;
        bool date1904;
        std::optional<double> serial;
    };
    const Case cases[] = {
        {1900, 1, 1, false, 1},        {1900, 2, 28, false, 59},     {1900, 2, 29, false, 60},
        {1900, 3, 1, false, 61},       {2008, 1, 1, false, 39448},   {9999, 12, 31, false, 2958465},
        {1899, 12, 30, false, std::nullopt},  {10000, 1, 1, false, std::nullopt},
        {2008, 14, 2, false, 39846},   {2008, 1, -15, false, 39432},  // months and days roll over
        {1904, 1, 1, true, 0},         {1904, 2, 29, true, 59},      {2008, 1, 1, true, 37986},
        {1903, 12, 31, true, std::nullopt},  {9999, 12, 31, true, 2957003},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_serial(c.year, c.month, c.day, c.date1904), c.serial)
            << c.year << "-" << c.month << "-" << c.day << (c.date1904 ? " (1904)" : "");
}

// serial_date inverts date_serial, including the nonexistent day 60. weekday_of counts Sunday as
// 0.
TEST(DateSerial, DatesAndWeekdaysOfSerials) {
    auto ymd = [](int64_t serial, bool date1904) {
        YearMonthDay d = serial_date(serial, date1904);
        return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
    };
    EXPECT_EQ(ymd(0, false), "1900-1-0");  // the application's "January 0, 1900"
    EXPECT_EQ(ymd(60, false), "1900-2-29");
    EXPECT_EQ(ymd(61, false), "1900-3-1");
    EXPECT_EQ(ymd(39448, false), "2008-1-1");
    EXPECT_EQ(ymd(0, true), "1904-1-1");
    EXPECT_EQ(ymd(37986, true), "2008-1-1");
    EXPECT_EQ(weekday_of(1, false), 0);      // 1900-01-01 counts as a Sunday
    EXPECT_EQ(weekday_of(39448, false), 2);  // 2008-01-01, a Tuesday
    EXPECT_EQ(weekday_of(0, true), 5);       // 1904-01-01, a Friday
    EXPECT_EQ(weekday_of(37986, true), 2);
}

// parse_date_time reads several written orders and month names. A bare time is a fraction of a
// day. A two-digit year 29 means 2029 and 30 means 1930.
TEST(DateSerial, DateAndTimeTexts) {
    struct Case {
        const char* text;
        bool date1904;
        std::optional<double> serial;
    };
    const Case cases[] = {
        {"2008-01-01", false, 39448},      {"1/1/2008", false, 39448},     {"1-Jan-2008", false, 39448},
        {"January 1, 2008", false, 39448}, {"1 jan 08", false, 39448},     {"2008/1/1", false, 39448},
        {"1/1/2008", true, 37986},         {"12:00", false, 0.5},          {"6:00 PM", false, 0.75},
        {"1/1/2008 12:00", false, 39448.5}, {"2/30/2008", false, std::nullopt}, {"Jan 2008", false, std::nullopt},
        {"13:00 PM", false, std::nullopt}, {"hello", false, std::nullopt},  {"", false, std::nullopt},
        {"1/1/29", false, 47119},          {"1/1/30", false, 10959},  // two-digit years: 1930-2029
    };
    for (const Case& c : cases) EXPECT_EQ(parse_date_time(c.text, c.date1904), c.serial) << c.text;
}

}  // namespace
}  // namespace cellvet
