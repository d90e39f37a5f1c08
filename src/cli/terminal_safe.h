#pragma once

#include <string>
#include <string_view>

namespace cellvet {

// Escapes control and bidirectional-control characters as \u{hex}, so that
// text from a workbook, the command line or the system cannot move the
// cursor, change colours or reorder a line when printed for a human.
std::string terminal_safe(std::string_view text);

// terminal_safe applied to each line of a multi-line text (the command-line
// parser's messages, which quote the user's arguments), keeping its line feeds.
std::string terminal_safe_lines(std::string_view text);

}  // namespace cellvet
