// Matching two sequences of line signatures (rows or columns of a sheet) in
// near-linear time: unique lines anchor the match as in patience diff, and
// the stretches between anchors get a bounded shortest-edit search.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace cellvet {

// A line of one side that has no partner on the other.
inline constexpr uint32_t kUnmatched = UINT32_MAX;

// For each line of `a`, the index of its partner in `b` or kUnmatched.
// Partners have equal signatures and increase with the index (no crossing).
// The work is bounded: stretches too different to search within the bound
// are left unmatched.
std::vector<uint32_t> align_sequences(std::span<const uint64_t> a, std::span<const uint64_t> b);

// How alike line i of `a` and line j of `b` are: the more, the more alike.
using LineSimilarity = std::function<uint64_t(uint32_t i, uint32_t j)>;

// Pairs the lines left unmatched between two partners (or the ends) of a
// crossing-free `a_to_b`: first by `loose_a`/`loose_b` signatures, then what
// still faces each other in a stretch is paired in order, as a plain
// comparison would; when one side of a stretch is longer, the shorter side
// is laid against the run of the longer one that is most alike by
// `similarity` (from the start on ties, or when the stretch is too large to
// weigh). Stretches open on one side only stay unmatched. Once any line
// is paired, lines past the last nonzero loose signature of a side are room:
// they are paired with the other side's room in order and never with a
// line holding something.
void pair_open_stretches(std::vector<uint32_t>& a_to_b, std::span<const uint64_t> loose_a,
                         std::span<const uint64_t> loose_b, const LineSimilarity& similarity);

// Pairs unmatched lines of `a` with unmatched lines of `b` that carry the same
// signature, in runs: a block moved elsewhere. Lines with signature 0 (empty)
// are never paired. Marks paired lines of `a` in `moved`.
void pair_moved_lines(std::vector<uint32_t>& a_to_b, std::span<const uint64_t> a, std::span<const uint64_t> b,
                      std::vector<bool>& moved);

}  // namespace cellvet
