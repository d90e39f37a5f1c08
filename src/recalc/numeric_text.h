// Text the spreadsheet application reads as a number where a number is
// wanted (arithmetic, VALUE, numeric arguments), in the en-US locale the
// file format is written in.
#pragma once

#include <optional>
#include <string_view>

namespace cellvet {

// Accepts, around optional spaces: plain decimals ("1.5e3"), thousands
// separators in groups of three ("6,132,509,241"), a leading sign or
// surrounding parentheses for a negative ("(12)"), a dollar sign before the
// digits ("$1,000.50", "-$3"), a trailing percent ("50%" is 0.5), times
// ("16:48", "16:48:00", "4:48 PM", "1:02:03.5"), dates ("2024-01-15",
// "1/15/2024", "15-Jan-2024", "January 15, 2024") as serial numbers of the
// 1900 system, and a date followed by a time. Anything else, and words such
// as "inf" or "nan", gives nullopt.
std::optional<double> parse_numeric_text(std::string_view text);

// Whether the text is a date only when read day first ("29/02/1900",
// "13-01-2024"): no number in en-US, a date where the day comes first. Such a
// workbook was calculated in the other locale, which the file does not name.
bool is_day_first_date(std::string_view text);

}  // namespace cellvet
