// The extended properties part (docProps/app.xml): the program that saved
// the workbook, whose platform decides a few calculated values.
#pragma once

#include <string>
#include <string_view>

namespace cellvet {

// The text of <Application> ("Microsoft Excel", "Microsoft Macintosh
// Excel"), at most 255 bytes; empty when the part has none or is no XML.
std::string parse_application_name(std::string_view bytes);

}  // namespace cellvet
