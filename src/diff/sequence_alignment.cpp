#include "diff/sequence_alignment.h"

#include <algorithm>
#include <unordered_map>

namespace cellvet {
namespace {

// The edit search keeps one row of its frontier per edit; a stretch needing
// more edits than this is treated as unrelated.
constexpr int64_t kMaxEdits = 2048;
// Steps one edit search may take, and all searches of one alignment together.
constexpr uint64_t kSearchSteps = uint64_t(1) << 23;
constexpr uint64_t kTotalSearchSteps = uint64_t(1) << 26;
// Anchor passes touch each line at most this many times over; past that the
// remaining stretches go straight to the edit search.
constexpr uint64_t kAnchorPasses = 16;
// Line pairs weighed in all to place the shorter side of uneven stretches.
constexpr uint64_t kSimilarityPairs = uint64_t(1) << 22;

struct Stretch {
    uint32_t a_lo, a_hi, b_lo, b_hi;
};

struct Budget {
    uint64_t anchor_lines = 0;
    uint64_t search_steps = kTotalSearchSteps;
};

// Myers' greedy shortest-edit search over one stretch; records the common
// lines in `a_to_b`. Returns false, recording nothing, when the stretch needs
// more edits or steps than allowed.
bool search_edits(std::span<const uint64_t> a, std::span<const uint64_t> b, const Stretch& s,
                  std::vector<uint32_t>& a_to_b, Budget& budget) {
    const int64_t n = s.a_hi - s.a_lo;
    const int64_t m = s.b_hi - s.b_lo;
    const int64_t max_d = std::min(n + m, kMaxEdits);
    const int64_t off = max_d + 1;
    std::vector<int32_t> v(size_t(2 * off + 1), 0);
    std::vector<int32_t> trace;  // the frontier after each edit count, k from -d to d
    std::vector<size_t> trace_at;
    uint64_t steps = 0;
    const uint64_t allowed = std::min(kSearchSteps, budget.search_steps);
    for (int64_t d = 0; d <= max_d; ++d) {
        for (int64_t k = -d; k <= d; k += 2) {
            int64_t x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
            int64_t y = x - k;
            while (x < n && y < m && a[s.a_lo + x] == b[s.b_lo + y]) {
                ++x;
                ++y;
                ++steps;
            }
            v[off + k] = int32_t(x);
            if (++steps > allowed) {
                budget.search_steps -= std::min(budget.search_steps, steps);
                return false;
            }
            if (x < n || y < m) continue;
            budget.search_steps -= std::min(budget.search_steps, steps);
            // Walk back from the end, one edit per frontier, taking the
            // diagonal (common) lines on the way.
            int64_t cx = n, cy = m;
            for (int64_t e = d; e > 0; --e) {
                const int32_t* prev = trace.data() + trace_at[e - 1];
                auto at = [&](int64_t kk) { return int64_t(prev[kk + (e - 1)]); };
                const int64_t ck = cx - cy;
                const bool down = ck == -e || (ck != e && at(ck - 1) < at(ck + 1));
                const int64_t pk = down ? ck + 1 : ck - 1;
                const int64_t px = at(pk);
                const int64_t py = px - pk;
                const int64_t sx = down ? px : px + 1;
                while (cx > sx) {
                    --cx;
                    --cy;
                    a_to_b[s.a_lo + cx] = uint32_t(s.b_lo + cy);
                }
                cx = px;
                cy = py;
            }
            while (cx > 0 && cy > 0) {
                --cx;
                --cy;
                a_to_b[s.a_lo + cx] = uint32_t(s.b_lo + cy);
            }
            return true;
        }
        trace_at.push_back(trace.size());
        trace.insert(trace.end(), v.begin() + (off - d), v.begin() + (off + d + 1));
    }
    budget.search_steps -= std::min(budget.search_steps, steps);
    return false;
}

// Lines whose signature occurs exactly once on each side, as (a, b) pairs
// ordered by a; empty lines (signature 0) never anchor.
std::vector<std::pair<uint32_t, uint32_t>> unique_pairs(std::span<const uint64_t> a, std::span<const uint64_t> b,
                                                        const Stretch& s) {
    struct Seen {
        uint32_t count_a = 0, count_b = 0, pos_a = 0, pos_b = 0;
    };
    std::unordered_map<uint64_t, Seen> seen;
    seen.reserve(s.a_hi - s.a_lo);
    for (uint32_t i = s.a_lo; i < s.a_hi; ++i) {
        if (a[i] == 0) continue;
        Seen& e = seen[a[i]];
        ++e.count_a;
        e.pos_a = i;
    }
    for (uint32_t j = s.b_lo; j < s.b_hi; ++j) {
        auto it = seen.find(b[j]);
        if (it == seen.end()) continue;
        ++it->second.count_b;
        it->second.pos_b = j;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = s.a_lo; i < s.a_hi; ++i) {
        if (a[i] == 0) continue;
        const Seen& e = seen[a[i]];
        if (e.count_a == 1 && e.count_b == 1) pairs.emplace_back(i, e.pos_b);
    }
    return pairs;
}

// The longest run of `pairs` increasing in b (patience sorting).
std::vector<std::pair<uint32_t, uint32_t>> increasing_pairs(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    std::vector<size_t> tails;                          // index of the pair ending each pile
    std::vector<size_t> before(pairs.size(), SIZE_MAX);  // the pair under it when it was placed
    for (size_t i = 0; i < pairs.size(); ++i) {
        auto pile = std::lower_bound(tails.begin(), tails.end(), pairs[i].second,
                                     [&](size_t t, uint32_t bj) { return pairs[t].second < bj; });
        if (pile != tails.begin()) before[i] = *(pile - 1);
        if (pile == tails.end())
            tails.push_back(i);
        else
            *pile = i;
    }
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) out.push_back(pairs[i]);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<uint32_t> align_sequences(std::span<const uint64_t> a, std::span<const uint64_t> b) {
    std::vector<uint32_t> a_to_b(a.size(), kUnmatched);
    Budget budget;
    const uint64_t anchor_limit = kAnchorPasses * (a.size() + b.size()) + 1024;
    // Stretches still to match; an explicit stack, as anchors may nest deeply.
    std::vector<Stretch> todo{{0, uint32_t(a.size()), 0, uint32_t(b.size())}};
    while (!todo.empty()) {
        Stretch s = todo.back();
        todo.pop_back();
        while (s.a_lo < s.a_hi && s.b_lo < s.b_hi && a[s.a_lo] == b[s.b_lo]) a_to_b[s.a_lo++] = s.b_lo++;
        while (s.a_lo < s.a_hi && s.b_lo < s.b_hi && a[s.a_hi - 1] == b[s.b_hi - 1]) a_to_b[--s.a_hi] = --s.b_hi;
        if (s.a_lo == s.a_hi || s.b_lo == s.b_hi) continue;
        budget.anchor_lines += (s.a_hi - s.a_lo) + (s.b_hi - s.b_lo);
        std::vector<std::pair<uint32_t, uint32_t>> anchors;
        if (budget.anchor_lines <= anchor_limit) anchors = increasing_pairs(unique_pairs(a, b, s));
        if (anchors.empty()) {
            search_edits(a, b, s, a_to_b, budget);
            continue;
        }
        uint32_t a_from = s.a_lo, b_from = s.b_lo;
        for (const auto& [i, j] : anchors) {
            a_to_b[i] = j;
            todo.push_back({a_from, i, b_from, j});
            a_from = i + 1;
            b_from = j + 1;
        }
        todo.push_back({a_from, s.a_hi, b_from, s.b_hi});
    }
    return a_to_b;
}

namespace {

// The stretches between consecutive partners that are open on both sides.
std::vector<Stretch> open_stretches(const std::vector<uint32_t>& a_to_b, size_t b_size) {
    std::vector<Stretch> out;
    uint32_t a_from = 0, b_from = 0;
    auto close = [&](uint32_t a_to, uint32_t b_to) {
        if (a_to > a_from && b_to > b_from) out.push_back({a_from, a_to, b_from, b_to});
        a_from = a_to + 1;
        b_from = b_to + 1;
    };
    for (uint32_t i = 0; i < a_to_b.size(); ++i)
        if (a_to_b[i] != kUnmatched) close(i, a_to_b[i]);
    close(uint32_t(a_to_b.size()), uint32_t(b_size));
    return out;
}

// One past the last line holding anything: beyond it a side has only room.
uint32_t content_end(std::span<const uint64_t> lines) {
    uint32_t end = uint32_t(lines.size());
    while (end > 0 && lines[end - 1] == 0) --end;
    return end;
}

// The room past the last partnered pair is paired in order from where each
// side's content ends, and the last stretch is cut at the content's end: so
// lines deleted (or inserted) at the end of the content are left unmatched,
// not set against empty lines of the other side's room.
void pair_trailing_room(std::vector<uint32_t>& a_to_b, uint32_t end_a, uint32_t end_b, size_t b_size) {
    uint32_t next_a = 0, next_b = 0;  // just past the last partnered pair
    for (uint32_t i = uint32_t(a_to_b.size()); i-- > 0;) {
        if (a_to_b[i] == kUnmatched) continue;
        next_a = i + 1;
        next_b = a_to_b[i] + 1;
        break;
    }
    for (uint32_t i = std::max(end_a, next_a), j = std::max(end_b, next_b); i < a_to_b.size() && j < b_size; ++i, ++j)
        a_to_b[i] = j;
}

std::vector<Stretch> content_stretches(const std::vector<uint32_t>& a_to_b, size_t b_size, uint32_t end_a,
                                       uint32_t end_b) {
    std::vector<Stretch> stretches = open_stretches(a_to_b, b_size);
    for (Stretch& s : stretches) {
        s.a_hi = std::max(s.a_lo, std::min(s.a_hi, end_a));
        s.b_hi = std::max(s.b_lo, std::min(s.b_hi, end_b));
    }
    std::erase_if(stretches, [](const Stretch& s) { return s.a_hi == s.a_lo || s.b_hi == s.b_lo; });
    return stretches;
}

}  // namespace

void pair_open_stretches(std::vector<uint32_t>& a_to_b, std::span<const uint64_t> loose_a,
                         std::span<const uint64_t> loose_b, const LineSimilarity& similarity) {
    // Sides that share no line at all are compared in place, room included.
    const bool anchored = std::any_of(a_to_b.begin(), a_to_b.end(), [](uint32_t j) { return j != kUnmatched; });
    const uint32_t end_a = anchored ? content_end(loose_a) : uint32_t(loose_a.size());
    const uint32_t end_b = anchored ? content_end(loose_b) : uint32_t(loose_b.size());
    if (anchored) pair_trailing_room(a_to_b, end_a, end_b, loose_b.size());
    for (const Stretch& s : content_stretches(a_to_b, loose_b.size(), end_a, end_b)) {
        const std::vector<uint32_t> inner = align_sequences(loose_a.subspan(s.a_lo, s.a_hi - s.a_lo),
                                                            loose_b.subspan(s.b_lo, s.b_hi - s.b_lo));
        for (uint32_t i = 0; i < inner.size(); ++i)
            if (inner[i] != kUnmatched) a_to_b[s.a_lo + i] = s.b_lo + inner[i];
    }
    uint64_t weighed = 0;
    for (const Stretch& s : content_stretches(a_to_b, loose_b.size(), end_a, end_b)) {
        const uint32_t n_a = s.a_hi - s.a_lo, n_b = s.b_hi - s.b_lo;
        const uint32_t shorter = std::min(n_a, n_b), extra = std::max(n_a, n_b) - shorter;
        // Where the shorter side starts along the longer one.
        uint32_t best = 0;
        if (extra > 0 && weighed + uint64_t(extra + 1) * shorter <= kSimilarityPairs) {
            weighed += uint64_t(extra + 1) * shorter;
            uint64_t best_score = 0;
            for (uint32_t offset = 0; offset <= extra; ++offset) {
                uint64_t score = 0;
                for (uint32_t t = 0; t < shorter; ++t)
                    score += n_a > n_b ? similarity(s.a_lo + offset + t, s.b_lo + t)
                                       : similarity(s.a_lo + t, s.b_lo + offset + t);
                if (score > best_score) best_score = score, best = offset;
            }
        }
        for (uint32_t t = 0; t < shorter; ++t) {
            if (n_a > n_b)
                a_to_b[s.a_lo + best + t] = s.b_lo + t;
            else
                a_to_b[s.a_lo + t] = s.b_lo + best + t;
        }
    }
}

void pair_moved_lines(std::vector<uint32_t>& a_to_b, std::span<const uint64_t> a, std::span<const uint64_t> b,
                      std::vector<bool>& moved) {
    moved.assign(a.size(), false);
    std::vector<bool> b_taken(b.size(), false);
    for (uint32_t target : a_to_b)
        if (target != kUnmatched) b_taken[target] = true;
    // Unmatched lines of a by signature, in order, with a cursor past the used ones.
    std::unordered_map<uint64_t, std::pair<std::vector<uint32_t>, size_t>> free_a;
    for (uint32_t i = 0; i < a.size(); ++i)
        if (a_to_b[i] == kUnmatched && a[i] != 0) free_a[a[i]].first.push_back(i);
    if (free_a.empty()) return;
    uint32_t j = 0;
    while (j < b.size()) {
        if (b_taken[j] || b[j] == 0) {
            ++j;
            continue;
        }
        auto it = free_a.find(b[j]);
        if (it == free_a.end()) {
            ++j;
            continue;
        }
        auto& [lines, cursor] = it->second;
        while (cursor < lines.size() && a_to_b[lines[cursor]] != kUnmatched) ++cursor;
        if (cursor == lines.size()) {
            ++j;
            continue;
        }
        uint32_t i = lines[cursor];
        while (j < b.size() && i < a.size() && !b_taken[j] && a_to_b[i] == kUnmatched && b[j] != 0 && a[i] == b[j]) {
            a_to_b[i] = j;
            moved[i] = true;
            b_taken[j] = true;
            ++i;
            ++j;
        }
    }
}

}  // namespace cellvet
