// Expected values are the application's: the examples of its function
// reference where one exists (marked "ref"), else its rules worked by hand.
// Serials are days since 1899-12-30 from March 1900 on (1900 system) or
// since 1904-01-01 (1904 system).
#include <gtest/gtest.h>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::expect_all;

TEST(RecalcDates, DatesAndTimesFromParts) {
    expect_all(WorkbookBuilder().build(), {
        {"DATE(2008,1,1)", "39448"},     // ref
        {"DATE(108,1,2)", "39449"},      // ref: years below 1900 count from 1900
        {"DATE(2008,14,2)", "39846"},    // ref: 2 February 2009
        {"DATE(2008,1,-15)", "39432"},   // ref: 16 December 2007
        {"DATE(1900,1,1)", "1"},
        {"DATE(1900,2,29)", "60"},       // the day that never was
        {"DATE(1900,3,1)", "61"},
        {"DATE(1900,1,0)", "0"},
        {"DATE(9999,12,31)", "2958465"},
        {"DATE(10000,1,1)", "error:#NUM!"},
        {"DATE(-1,1,1)", "error:#NUM!"},
        {"DATE(1899,12,31)=DATE(3799,12,31)", "TRUE"},  // years below 1900 count from 1900
        {"TIME(12,0,0)", "0.5"},          // ref
        {"TIME(16,48,10)=(16*3600+48*60+10)/86400", "TRUE"},  // ref
        {"TIME(27,0,0)", "0.125"},        // whole days are dropped
        {"TIME(0,-1,0)", "error:#NUM!"},
        {"TIME(0,750,0)=TIME(12,30,0)", "TRUE"},
    });
}

TEST(RecalcDates, PartsOfASerial) {
    expect_all(WorkbookBuilder().build(), {
        {"YEAR(39448)", "2008"},  {"MONTH(39448)", "1"},  {"DAY(39448)", "1"},
        {"YEAR(60)", "1900"},     {"MONTH(60)", "2"},     {"DAY(60)", "29"},
        {"YEAR(0)", "1900"},      {"MONTH(0)", "1"},      {"DAY(0)", "0"},
        {"DAY(61)", "1"},
        {"YEAR(-1)", "error:#NUM!"},
        {"YEAR(2958466)", "error:#NUM!"},
        {"YEAR(\"2024-03-15\")", "2024"},    // a date text is read as its date
        {"MONTH(\"15-Apr-2011\")", "4"},     // ref
        {"DAY(\"x\")", "error:#VALUE!"},
        {"HOUR(0.75)", "18"},                // ref
        {"HOUR(\"7/18/2011 7:45\")", "7"},   // ref
        {"MINUTE(\"12:45:00 PM\")", "45"},   // ref
        {"SECOND(\"4:48:18 PM\")", "18"},    // ref
        {"SECOND(0.99999999)", "0"},         // rounds to the next midnight
        {"WEEKDAY(DATE(2008,2,14))", "5"},   // ref
        {"WEEKDAY(DATE(2008,2,14),2)", "4"},  // ref
        {"WEEKDAY(DATE(2008,2,14),3)", "3"},  // ref
        {"WEEKDAY(DATE(2008,2,14),16)", "6"},
        {"WEEKDAY(0)", "7"},
        {"WEEKDAY(1)", "1"},                 // 1900-01-01 counts as a Sunday
        {"WEEKDAY(1,4)", "error:#NUM!"},
        {"WEEKNUM(DATE(2012,3,9))", "10"},   // ref
        {"WEEKNUM(DATE(2012,3,9),2)", "11"},  // ref
        {"WEEKNUM(DATE(2021,1,1),21)", "53"},
        {"ISOWEEKNUM(DATE(2012,3,9))", "10"},  // ref
        {"ISOWEEKNUM(DATE(2021,1,1))", "53"},
        {"ISOWEEKNUM(DATE(2024,12,30))", "1"},
    });
}

TEST(RecalcDates, DateArithmetic) {
    Workbook book = WorkbookBuilder()
                        .number("H1", 39778).number("H2", 39786).number("H3", 39834)  // 2008-11-26, 12-04, 2009-01-21
                        .build();
    expect_all(book, {
        {"EDATE(DATE(2011,1,15),1)", "40589"},   // ref: 15 February 2011
        {"EDATE(DATE(2011,1,15),-1)", "40527"},  // ref: 15 December 2010
        {"EDATE(DATE(2011,1,31),1)", "40602"},   // the month's last day
        {"EOMONTH(DATE(2011,1,1),1)", "40602"},   // ref
        {"EOMONTH(DATE(2011,1,1),-3)", "40482"},  // ref
        {"DATEDIF(DATE(2001,1,1),DATE(2003,1,1),\"Y\")", "2"},     // ref
        {"DATEDIF(DATE(2001,6,1),DATE(2002,8,15),\"D\")", "440"},  // ref
        {"DATEDIF(DATE(2001,6,1),DATE(2002,8,15),\"YD\")", "75"},  // ref
        {"DATEDIF(8,1987,\"YD\")", "153"},  // counted in 1900, across its 29 February: formulas/test.xlsx DATE & TIME!R4
        {"DATEDIF(DATE(2001,6,1),DATE(2002,8,15),\"m\")", "14"},
        {"DATEDIF(DATE(2001,6,1),DATE(2002,8,15),\"YM\")", "2"},
        {"DATEDIF(DATE(2001,6,1),DATE(2002,8,15),\"MD\")", "14"},
        {"DATEDIF(DATE(2001,6,20),DATE(2001,8,15),\"MD\")", "26"},
        {"DATEDIF(DATE(2003,1,1),DATE(2001,1,1),\"Y\")", "error:#NUM!"},
        {"DATEDIF(1,2,\"W\")", "error:#NUM!"},
        {"DAYS(\"3/15/11\",\"2/1/11\")", "42"},          // ref
        {"DAYS(DATE(2021,12,31),DATE(2021,1,1))", "364"},  // ref
        {"DAYS360(DATE(2011,1,30),DATE(2011,2,1))", "1"},   // ref
        {"DAYS360(DATE(2011,1,1),DATE(2011,12,31))", "360"},  // ref
        {"DAYS360(DATE(2011,1,31),DATE(2011,3,31))", "60"},
        {"DAYS360(DATE(2011,1,31),DATE(2011,3,31),TRUE)", "60"},
        {"DAYS360(DATE(2011,1,1),DATE(2011,3,31),TRUE)", "89"},
        {"NETWORKDAYS(DATE(2012,10,1),DATE(2013,3,1))", "110"},  // ref
        {"NETWORKDAYS(DATE(2012,10,1),DATE(2013,3,1),DATE(2012,11,22))", "109"},  // ref
        {"NETWORKDAYS.INTL(DATE(2006,1,1),DATE(2006,1,31))", "22"},   // ref
        {"NETWORKDAYS.INTL(DATE(2006,2,28),DATE(2006,1,31))", "-21"},  // ref
        {"NETWORKDAYS.INTL(DATE(2006,1,1),DATE(2006,1,31),\"1111111\")", "error:#VALUE!"},
        {"NETWORKDAYS.INTL(DATE(2006,1,1),DATE(2006,1,31),8)", "error:#NUM!"},
        {"WORKDAY(DATE(2008,10,1),151)", "39933"},        // ref: 30 April 2009
        {"WORKDAY(DATE(2008,10,1),151,H1:H3)", "39938"},  // ref: 5 May 2009
        {"WORKDAY(DATE(2008,10,1),-1)", "39721"},
        {"WORKDAY.INTL(DATE(2012,1,1),30,0)", "error:#NUM!"},  // ref
        {"WORKDAY.INTL(DATE(2012,1,1),90,11)", "41013"},       // ref
        {"WORKDAY.INTL(DATE(2012,1,1),30,17)", "40944"},       // ref
        {"YEARFRAC(DATE(2012,1,1),DATE(2012,7,30))=209/360", "TRUE"},    // ref: 0.58055556
        {"YEARFRAC(DATE(2012,1,1),DATE(2012,7,30),1)=211/366", "TRUE"},  // ref: 0.57650273
        {"YEARFRAC(DATE(2012,1,1),DATE(2012,7,30),3)=211/365", "TRUE"},  // ref: 0.57808219
        {"YEARFRAC(DATE(2012,7,30),DATE(2012,1,1),2)=211/360", "TRUE"},
        {"YEARFRAC(DATE(2011,1,1),DATE(2013,1,1),1)=731/((365+366+365)/3)", "TRUE"},
        {"YEARFRAC(1,2,5)", "error:#NUM!"},
        {"DATEVALUE(\"8/22/2011\")", "40777"},     // ref
        {"DATEVALUE(\"22-MAY-2011\")", "40685"},   // ref
        {"DATEVALUE(\"2011/02/23\")", "40597"},    // ref
        {"DATEVALUE(\"July 4, 2024\")", "45477"},
        {"DATEVALUE(\"2024-01-31 10:00\")", "45322"},
        {"DATEVALUE(\"2/30/2024\")", "error:#VALUE!"},
        {"DATEVALUE(45000)", "error:#VALUE!"},
        {"TIMEVALUE(\"2:24 AM\")=0.1", "TRUE"},                       // ref
        {"ROUND(TIMEVALUE(\"22-Aug-2011 6:35 AM\"),9)", "0.274305556"},  // ref
        {"TIMEVALUE(\"13:00 PM\")", "error:#VALUE!"},
        {"TIMEVALUE(\"12:00 AM\")", "0"},
    });
}

// Serials before March 1900 and truth values, as the application's cached
// values show them.
TEST(RecalcDates, TheFirstSerialsAndTruthValues) {
    // A1 TRUE, A2 empty, A3 "1/1/1987 02:00 AM".
    Workbook book = WorkbookBuilder()
                        .value("A1", CellValue::make_bool(true)).text("A3", "1/1/1987 02:00 AM")
                        .build();
    expect_all(book, {
        {"EDATE(0,A2)", "0"},              // formulas/test.xlsx DATE & TIME!V9: day 0 stays day 0
        {"EDATE(0.7,A3)", "967223"},       // formulas/test.xlsx DATE & TIME!W9: 2548-02-29
        {"EOMONTH(0,0)", "31"},            // formulas/test.xlsx DATE & TIME!V10
        {"EDATE(A1,0)", "error:#VALUE!"},  // formulas/test.xlsx DATE & TIME!U9
        {"EDATE(A3,A1)", "error:#VALUE!"},  // formulas/test.xlsx DATE & TIME!Y9
        {"EOMONTH(A1,0)", "error:#VALUE!"},  // formulas/test.xlsx DATE & TIME!U10
        {"EDATE(366,FALSE)", "error:#VALUE!"},  // pycel/date-time.xlsx K12
        {"ISOWEEKNUM(0)", "52"},           // formulas/test.xlsx DATE & TIME!V12: 1899's last week
        {"ISOWEEKNUM(1)", "52"},           // formulas/test.xlsx DATE & TIME!T12
        {"ISOWEEKNUM(A2)", "52"},          // formulas/test.xlsx DATE & TIME!W12
        {"ISOWEEKNUM(A1)", "52"},          // formulas/test.xlsx DATE & TIME!Y12: TRUE is serial 1
        {"ISOWEEKNUM(2)", "1"},
        {"ISOWEEKNUM(8)", "1"},            // formulas/test.xlsx DATE & TIME!S12
        {"WEEKNUM(0,1)", "0"},             // formulas/test.xlsx DATE & TIME!V23
        {"WEEKNUM(0.7,1)", "0"},           // formulas/test.xlsx DATE & TIME!U23
        {"WEEKNUM(A2,1)", "0"},            // formulas/test.xlsx DATE & TIME!W23
        {"WEEKNUM(1,1)", "1"},             // formulas/test.xlsx DATE & TIME!T23
        {"WEEKNUM(A1,1)", "error:#VALUE!"},  // formulas/test.xlsx DATE & TIME!Y23
        {"YEARFRAC(3,345,A1)", "error:#VALUE!"},  // formulas/test.xlsx DATE & TIME!U27
        {"YEARFRAC(A1,345,1)", "error:#VALUE!"},  // formulas/test.xlsx DATE & TIME!Y27
        {"YEARFRAC(1,200,TRUE)", "error:#VALUE!"},  // pycel/yearfrac.xlsx K9
        {"YEARFRAC(1/0,200,-1)", "error:#NUM!"},    // pycel/yearfrac.xlsx P3: the basis is read first
        {"YEARFRAC(-1,200,\"x\")", "error:#VALUE!"},  // pycel/yearfrac.xlsx L8
        {"YEARFRAC(-1,200,NA())", "error:#N/A"},     // pycel/yearfrac.xlsx L11
        {"NETWORKDAYS(A1,10)", "error:#VALUE!"},
        {"DATEDIF(A1,2,\"D\")", "1"},     // not a ToolPak function: TRUE is 1
    });
}

// With workbookPr date1904 serial 0 is 1904-01-01: the same dates are 1,462 days smaller.
TEST(RecalcDates, The1904DateSystem) {
    Workbook book = WorkbookBuilder().build();
    book.date1904 = true;
    expect_all(book, {
        {"DATE(2008,1,1)", "37986"},
        {"DATE(1904,1,1)", "0"},
        {"DATE(1903,12,31)", "error:#NUM!"},
        {"YEAR(0)", "1904"},  {"MONTH(0)", "1"},  {"DAY(0)", "1"},
        {"DAY(59)", "29"},     // 1904 was a leap year: 29 February is real
        {"WEEKDAY(0)", "6"},   // a Friday
        {"WEEKDAY(DATE(2008,2,14))", "5"},
        {"EOMONTH(DATE(2011,1,1),1)", "39140"},
        {"DATEVALUE(\"1/2/1904\")", "1"},
        {"ISOWEEKNUM(0)", "53"},  // the Friday 1 January 1904 is in 1903's week 53
        {"NETWORKDAYS(DATE(2012,10,1),DATE(2013,3,1))", "110"},
        {"ISOWEEKNUM(DATE(2021,1,1))", "53"},
    });
}

}  // namespace
}  // namespace cellvet
