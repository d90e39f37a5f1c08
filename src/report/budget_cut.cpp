#include "report/budget_cut.h"

#include <algorithm>
#include <limits>

#include "util/text.h"

namespace cellvet {

void write_truncation(JsonWriter& out, const Truncation& truncation) {
    out.begin_object();
    out.member("shown", truncation.shown);
    out.member("omitted", truncation.omitted);
    out.key("omitted_by_category");
    out.begin_object();
    for (const auto& [category, count] : truncation.omitted_by_category) out.member(category, count);
    out.end_object();
    if (truncation.next_offset) out.member("next_offset", *truncation.next_offset);
    if (!truncation.omitted_from_lists.empty()) {
        out.key("omitted_from_lists");
        out.begin_object();
        for (const auto& [name, count] : truncation.omitted_from_lists) out.member(name, count);
        out.end_object();
    }
    out.end_object();
}

std::string json_page(const ReportJsonWriter& write, const Truncation* truncation, JsonStyle style) {
    return json_text(style, [&](JsonWriter& out) {
        write(out, [truncation](JsonWriter& members) {
            if (!truncation) return;
            members.key("truncated");
            write_truncation(members, *truncation);
        });
    });
}

uint64_t token_count(std::string_view text, TokenMeasure measure) {
    uint64_t units = 0;
    switch (measure) {
        case TokenMeasure::Characters: units = count_chars(text); break;
        // Less the two quotes around the string, which belong to the reply.
        case TokenMeasure::ReplyBytes: units = json_string_size(text) - 2; break;
        case TokenMeasure::ReplyBytesTwice: units = json_string_size(text) - 2 + text.size(); break;
    }
    return (units + 3) / 4;
}

namespace {

// Largest n in [0, size] with fits(n), for fits true up to some n and false
// above it; 0 when none fits.
size_t largest_fitting(size_t size, const std::function<bool(size_t)>& fits) {
    size_t good = 0;
    size_t bad = size + 1;
    while (bad - good > 1) {
        size_t mid = good + (bad - good) / 2;
        if (fits(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

// Cuts the frame lists until `render_frame` fits `limit` tokens; a list whose
// cut would not shorten the text (one the rendering does not show) is kept.
std::map<std::string, uint64_t> cut_frame(uint64_t limit, TokenMeasure measure, std::vector<FrameList>& frame,
                                          const std::function<std::string()>& render_frame) {
    std::map<std::string, uint64_t> omitted;
    for (FrameList& list : frame) {
        const uint64_t before = token_count(render_frame(), measure);
        if (before <= limit) break;
        size_t keep = largest_fitting(list.size, [&](size_t n) {
            list.keep(n);
            bool fits = token_count(render_frame(), measure) <= limit;
            list.keep(list.size);
            return fits;
        });
        list.keep(keep);
        if (keep == 0 && token_count(render_frame(), measure) >= before) {
            list.keep(list.size);
            continue;
        }
        if (keep < list.size) omitted[list.name] = list.size - keep;
    }
    return omitted;
}

}  // namespace

std::string render_page(size_t total, const ShapeOptions& options,
                        const std::function<std::string_view(size_t)>& category_of, const PageRenderer& render,
                        std::vector<FrameList> frame) {
    const size_t begin = size_t(std::min<uint64_t>(options.offset, total));
    if (!options.budget_tokens) return render(begin, total, nullptr);
    const uint64_t budget = *options.budget_tokens;
    auto fits = [&](const std::string& text) { return token_count(text, options.measure) <= budget; };

    std::map<std::string, uint64_t> frame_omitted;
    // Counts of everything after the page start; a cut subtracts what it shows.
    std::map<std::string, uint64_t> remaining;
    for (size_t i = begin; i < total; ++i) ++remaining[std::string(category_of(i))];
    auto truncated = [&](size_t shown) {
        Truncation t;
        t.shown = shown;
        t.omitted = total - begin - shown;
        t.omitted_by_category = remaining;
        for (size_t i = begin; i < begin + shown; ++i) {
            auto it = t.omitted_by_category.find(std::string(category_of(i)));
            if (--it->second == 0) t.omitted_by_category.erase(it);
        }
        if (options.paging) t.next_offset = begin + shown;
        t.omitted_from_lists = frame_omitted;
        return t;
    };
    auto cut_text = [&](size_t shown) {
        Truncation t = truncated(shown);
        return render(begin, begin + shown, &t);
    };

    // The frame gets at most half the budget when it would not fit whole.
    if (!fits(cut_text(0))) frame_omitted = cut_frame(budget / 2, options.measure, frame, [&] { return cut_text(0); });

    // Gallop to a page size that no longer fits, then bisect. Adding an item
    // only ever lengthens the text, so "fits" is monotone in the page size.
    const size_t available = total - begin;
    size_t good = 0;  // fits, or is the floor of zero items
    size_t bad = available;
    for (size_t shown = 1; shown < available; shown = shown > available / 2 ? available : shown * 2) {
        if (!fits(cut_text(shown))) {
            bad = shown;
            break;
        }
        good = shown;
    }
    // The whole list has no notice, so it may fit where a cut did not; it
    // cannot when its first `bad` items alone are already too long.
    if (bad == available || fits(render(begin, begin + bad, nullptr))) {
        // A cut frame needs its notice even when every item is shown.
        std::string whole = frame_omitted.empty() ? render(begin, total, nullptr) : cut_text(available);
        if (fits(whole) || available == 0) return whole;
    }
    while (bad - good > 1) {
        size_t mid = good + (bad - good) / 2;
        if (fits(cut_text(mid)))
            good = mid;
        else
            bad = mid;
    }
    // A page of no items would hand back the offset it was asked for, and a
    // client paging on would never get further: show one item over budget.
    if (good == 0 && available > 0)
        return available == 1 && frame_omitted.empty() ? render(begin, total, nullptr) : cut_text(1);
    return cut_text(good);
}

}  // namespace cellvet
