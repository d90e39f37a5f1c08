/*
 * Makes text printable for a human: invalid UTF-8 becomes U+FFFD, then each C0 or C1 control, DEL,
 * or bidirectional mark, embedding, override or isolate is replaced by a hex escape. The line-wise
 * variant keeps line feeds, which the single-line form would escape.
 */
#include "cli/terminal_safe.h"

#include <fmt/format.h>

#include "util/text.h"

namespace cellvet {
namespace {

bool needs_escape(char32_t cp) {
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string terminal_safe(std::string_view raw) {
    // Paths and system texts may carry invalid UTF-8; show it as U+FFFD.
    const std::string text = utf8_lossy(raw);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        // next_code_point moves pos past one code point, so text[start, pos) holds its UTF-8
        // bytes, which are copied unchanged when no escape is needed.
        char32_t cp = next_code_point(text, pos);
        if (needs_escape(cp))
            out += fmt::format("\\u{{{:x}}}", uint32_t(cp));
        else
            out.append(text, start, pos - start);
    }
    return out;
}

std::string terminal_safe_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        out += terminal_safe(text.substr(begin, end - begin));
        // A line feed is appended only where the input had one, so "a\n" keeps its trailing break
        // and empty input gives empty output.
        if (end < text.size()) out += '\n';
        begin = end + 1;
    }
    return out;
}

}  // namespace cellvet
