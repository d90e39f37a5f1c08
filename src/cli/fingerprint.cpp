/*
 * Derives a finding's stable identity by hashing its category, sheet, cell and the relative
 * pattern of the cell's formula, joined by a separator, with 64-bit FNV-1a. The result is printed
 * as 16 zero-padded lowercase hex digits.
 */
#include "cli/fingerprint.h"

#include <fmt/format.h>

#include "report/cell_runs.h"

namespace cellvet {

uint64_t stable_hash(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    // Each byte is XORed in before the multiply, which is the FNV-1a order; swapping the two steps
    // would change every stored fingerprint.
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string finding_fingerprint(std::string_view category, const std::optional<std::string>& sheet,
                                const std::optional<std::string>& cell, const Workbook& workbook) {
    std::string pattern;
    // A cell text that parse_cell_ref rejects gives no address, so no pattern is looked up and the
    // pattern part stays empty.
    const std::optional<CellAddr> addr = cell ? parse_cell_ref(*cell) : std::nullopt;
    if (sheet && addr) {
        for (const Sheet& candidate : workbook.sheets) {
            if (candidate.name != *sheet) continue;
            const Cell* found = candidate.cells.find(*addr);
            if (found && found->formula) pattern = formula_pattern(found->formula.view(), *addr);
            // Only the first sheet with that name is searched; a missing cell or a value cell
            // leaves the pattern empty.
            break;
        }
    }
    // The separator cannot occur in sheet names or cell texts.
    std::string key{category};
    key += '\x1f';
    if (sheet) key += *sheet;
    key += '\x1f';
    if (cell) key += *cell;
    key += '\x1f';
    key += pattern;
    // {:016x} pads to 16 digits, so a hash of 0xff prints as 00000000000000ff.
    return fmt::format("{:016x}", stable_hash(key));
}

}  // namespace cellvet
