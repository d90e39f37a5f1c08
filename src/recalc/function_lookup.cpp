// VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP, XMATCH, INDEX, OFFSET,
// INDIRECT, CHOOSE, ROW(S), COLUMN(S), ADDRESS and AREAS: searches over
// references and the references some of them return.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "formula/parser.h"
#include "recalc/coercions.h"
#include "recalc/criteria.h"
#include "recalc/function_groups.h"
#include "recalc/functions.h"
#include "util/text.h"

namespace cellvet {
namespace {

using K = EvalValue::Kind;

// Exact-match searches over vectors this long read the vector once into a
// hash index, kept for the run: a column of 10,000 VLOOKUPs over 100,000
// rows costs one pass, not one scan per call.
constexpr uint64_t kIndexedLength = 64;

RefResult failed(EvalValue why) { return {std::nullopt, std::move(why)}; }
RefResult not_a_reference() { return {std::nullopt, EvalValue::blank()}; }
RefResult as_reference(const Area& area) { return {area, EvalValue::blank()}; }

EvalValue unsupported_array(std::string_view fn) {
    return EvalValue::unsupported(fmt::format("function {} over an array or a value is not evaluated", fn));
}

// The last row any cell of the sheet uses: cells below it are all blank.
Area used_part(const Workbook& workbook, Area area) {
    const CellMap& cells = workbook.sheets[area.sheet].cells;
    const uint32_t last = cells.empty() ? area.row1 : std::prev(cells.end())->first.row;
    area.row2 = std::max(area.row1, std::min(area.row2, last));
    return area;
}

// Evaluates args[i] as a number: `fallback` when the argument is left out,
// 0 for an empty argument ("VLOOKUP(x,T,2,)"). False with `stop` set to the
// error or abort met.
bool number_arg(EvalContext& ctx, const Args& args, size_t i, size_t sheet, double fallback, double& out,
                EvalValue& stop) {
    if (i >= args.size()) return out = fallback, true;
    if (args[i].is<Expr::Missing>()) return out = 0, true;
    EvalValue value = evaluate(ctx, args[i], sheet);
    if (value.is_abort()) return stop = std::move(value), false;
    auto x = to_number(value);
    if (!x) return stop = EvalValue::make_error(x.error()), false;
    out = *x;
    return true;
}

bool bool_arg(EvalContext& ctx, const Args& args, size_t i, size_t sheet, bool fallback, bool& out, EvalValue& stop) {
    if (i >= args.size()) return out = fallback, true;
    if (args[i].is<Expr::Missing>()) return out = false, true;
    EvalValue value = evaluate(ctx, args[i], sheet);
    if (value.is_abort()) return stop = std::move(value), false;
    auto b = to_bool(value);
    if (!b) return stop = EvalValue::make_error(b.error()), false;
    out = *b;
    return true;
}

// The area an argument must be: a reference, else the error or abort it
// stands for (an array or a plain value is outside the subset).
std::optional<Area> area_arg(EvalContext& ctx, const Expr& arg, size_t sheet, std::string_view fn, EvalValue& stop) {
    RefResult ref = reference_of(ctx, arg, sheet);
    if (ref.area) return ref.area;
    if (ref.problem.kind != K::Blank) return stop = std::move(ref.problem), std::nullopt;
    EvalValue value = evaluate(ctx, arg, sheet);
    stop = value.kind == K::Error || value.is_abort() ? std::move(value) : unsupported_array(fn);
    return std::nullopt;
}

// ---- Comparing values the way look-ups do -------------------------------

// Numbers, texts and booleans form separate classes; a search only stops at
// a value of the class it looks for.
int value_class(const EvalValue& v) {
    switch (v.kind) {
        case K::Number: return 0;
        case K::Text: return 1;
        case K::Bool: return 2;
        case K::Error: return 3;
        case K::Blank:
        case K::Unsupported:
        case K::Circular: break;
    }
    return 4;
}

// Orders two values of one class: texts without letter case.
int compare_same_class(const EvalValue& a, const EvalValue& b) {
    switch (a.kind) {
        case K::Number: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        case K::Text: {
            const std::string x = to_lower_full(a.text.str()), y = to_lower_full(b.text.str());
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case K::Bool: return int(a.boolean) - int(b.boolean);
        case K::Error:
        case K::Blank:
        case K::Unsupported:
        case K::Circular: break;
    }
    return 0;
}

// The hash key of a value for exact matches: class, then content.
std::string match_key(const EvalValue& v) {
    std::string key;
    switch (v.kind) {
        case K::Number: {
            const double x = v.number == 0 ? 0.0 : v.number;  // -0 finds 0
            key.resize(1 + sizeof x);
            key[0] = 'n';
            std::memcpy(key.data() + 1, &x, sizeof x);
            return key;
        }
        case K::Text:
            // Appended rather than "t" + text: GCC 12 warns wrongly about the
            // operator's copy (-Wrestrict) at -O2 and above.
            key = 't';
            key += to_lower_full(v.text.str());
            return key;
        case K::Bool: return v.boolean ? "b1" : "b0";
        case K::Error:
        case K::Blank:
        case K::Unsupported:
        case K::Circular: break;
    }
    return "";
}

// One row or one column of cells, read by position.
struct Vector {
    Area area;
    bool by_row = true;  // positions run down a column
    uint32_t length() const { return by_row ? area.rows() : area.cols(); }
    EvalValue at(EvalContext& ctx, uint32_t i) const {
        return by_row ? area_cell(ctx, area, i, 0) : area_cell(ctx, area, 0, i);
    }
};

// Kept for the run: the first and last position of each value of a vector.
struct VectorIndex {
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> positions;
    bool on_cached_inputs = false;  // built from a precedent's cached value
};

struct VectorKey {
    size_t sheet;
    uint32_t row1, col1, row2, col2;
    bool operator==(const VectorKey&) const = default;
};

struct VectorKeyHash {
    size_t operator()(const VectorKey& k) const {
        uint64_t h = (uint64_t(k.sheet) << 40 | uint64_t(k.row1) << 20 | k.col1) * 0x9e3779b97f4a7c15ULL;
        h ^= (uint64_t(k.row2) << 20 | k.col2) + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
        return size_t(h ^ (h >> 29));
    }
};

// Null: the vector holds a value that aborts, so it is searched cell by cell.
using VectorIndexes = std::unordered_map<VectorKey, std::shared_ptr<const VectorIndex>, VectorKeyHash>;

VectorIndexes& vector_indexes(EvalContext& ctx) {
    if (!ctx.lookup_indexes) ctx.lookup_indexes = std::make_shared<VectorIndexes>();
    return *static_cast<VectorIndexes*>(ctx.lookup_indexes.get());
}

// The index of a vector, built on first use; null when a cell aborts or the
// budget runs out (`stop` says which when it is the budget).
std::shared_ptr<const VectorIndex> index_of(EvalContext& ctx, const Vector& vector, EvalValue& stop) {
    const Area& a = vector.area;
    const VectorKey key{a.sheet, a.row1, a.col1, a.row2, a.col2};
    VectorIndexes& indexes = vector_indexes(ctx);
    if (auto it = indexes.find(key); it != indexes.end()) {
        if (it->second && it->second->on_cached_inputs) ++ctx.cached_input_reads;
        return it->second;
    }
    auto index = std::make_shared<VectorIndex>();
    const uint64_t cached_before = ctx.cached_input_reads;
    for (uint32_t i = 0; i < vector.length(); ++i) {
        EvalValue v = vector.at(ctx, i);
        if (v.is_abort()) {
            if (v.cause == EvalValue::Cause::Budget) return stop = std::move(v), nullptr;
            indexes.emplace(key, nullptr);
            return nullptr;
        }
        std::string k = match_key(v);
        if (k.empty()) continue;
        auto [it, fresh] = index->positions.try_emplace(std::move(k), i, i);
        if (!fresh) it->second.second = i;
    }
    index->on_cached_inputs = ctx.cached_input_reads != cached_before;
    indexes.emplace(key, index);
    return index;
}

constexpr int64_t kNotFound = -1;
constexpr int64_t kStopped = -2;  // `stop` holds the abort or error to return

// The exact match of `value` in the vector, first (or last) of its kind;
// text may use wildcards when `wildcards` is set.
int64_t find_exact(EvalContext& ctx, const Vector& vector, const EvalValue& value, bool wildcards, bool last,
                   EvalValue& stop) {
    const std::string key = match_key(value);
    if (key.empty()) return kNotFound;
    const bool pattern = wildcards && value.kind == K::Text && has_wildcards(value.text.str());
    if (!pattern && vector.length() >= kIndexedLength) {
        if (auto index = index_of(ctx, vector, stop)) {
            auto it = index->positions.find(key);
            if (it == index->positions.end()) return kNotFound;
            return last ? it->second.second : it->second.first;
        }
        if (stop.kind != K::Blank) return kStopped;
    }
    const std::string lower = pattern ? to_lower_full(value.text.str()) : std::string();
    const uint32_t n = vector.length();
    for (uint32_t step = 0; step < n; ++step) {
        const uint32_t i = last ? n - 1 - step : step;
        EvalValue v = vector.at(ctx, i);
        if (v.is_abort()) return stop = std::move(v), kStopped;
        if (pattern ? v.kind == K::Text && wildcard_match(lower, to_lower_full(v.text.str())) : match_key(v) == key)
            return i;
    }
    return kNotFound;
}

// Binary search as the application does it over data it assumes sorted
// (ascending, or descending when `descending`): the last position whose value
// is <= `value` (>= when descending). Cells of another class are stepped
// over; unsorted data gives what the halving meets, not a scan's answer.
// The last index of the run of values equal to `value` that starts at `at`.
int64_t last_of_equal_run(EvalContext& ctx, const Vector& vector, const EvalValue& value, int64_t at,
                          EvalValue& stop) {
    const int cls = value_class(value);
    while (uint64_t(at) + 1 < vector.length()) {
        EvalValue next = vector.at(ctx, uint32_t(at + 1));
        if (next.is_abort()) return stop = std::move(next), kStopped;
        if (value_class(next) != cls || compare_same_class(next, value) != 0) break;
        ++at;
    }
    return at;
}

int64_t find_sorted(EvalContext& ctx, const Vector& vector, const EvalValue& value, bool descending,
                    EvalValue& stop) {
    int64_t lo = 0, hi = int64_t(vector.length()) - 1, found = kNotFound;
    const int cls = value_class(value);
    while (lo <= hi) {
        int64_t mid = lo + (hi - lo) / 2;
        // Step down from the middle to a value of the sought class.
        int64_t probe = mid;
        EvalValue v;
        for (; probe >= lo; --probe) {
            v = vector.at(ctx, uint32_t(probe));
            if (v.is_abort()) return stop = std::move(v), kStopped;
            if (value_class(v) == cls) break;
        }
        if (probe < lo) {
            lo = mid + 1;
            continue;
        }
        int c = compare_same_class(v, value);
        if (descending) c = -c;
        if (c == 0 && !descending) {
            // An equal value ends the search, then the run of equal values
            // after it is followed to its last: on unsorted data the halving
            // stops at the first equal value it meets (apache-poi/
            // FormulaEvalTestData_Copy.xlsx EverythingTests!D872, E872, G716).
            return last_of_equal_run(ctx, vector, value, probe, stop);
        }
        if (c <= 0) {
            found = probe;
            lo = mid + 1;
        } else {
            hi = probe - 1;
        }
    }
    return found;
}

// MATCH(value, vector, -1): the smallest value at least `value` in a vector
// sorted in descending order, found as the application finds it, in order:
// an equal value ends the search, and so does a smaller one, whose
// predecessor is the result (none before the first: not found). On data
// not sorted so, this is what the application gives (pycel/lookup.xlsx
// Lookup!C32: 0.5 in 0, 1, 2, 3, 4 is #N/A, -1 the fifth).
int64_t find_descending(EvalContext& ctx, const Vector& vector, const EvalValue& value, EvalValue& stop) {
    const int cls = value_class(value);
    int64_t last = kNotFound;  // the last value of the sought class, all at least `value`
    for (uint32_t i = 0; i < vector.length(); ++i) {
        EvalValue v = vector.at(ctx, i);
        if (v.is_abort()) return stop = std::move(v), kStopped;
        if (value_class(v) != cls) continue;
        const int c = compare_same_class(v, value);
        if (c == 0) return i;
        if (c < 0) return last;
        last = i;
    }
    return last;
}

// XLOOKUP and XMATCH with match mode -1 or 1 searched in order: an exact
// match, else the next smaller (-1) or larger (1) value.
int64_t find_nearest(EvalContext& ctx, const Vector& vector, const EvalValue& value, int mode, bool last,
                     EvalValue& stop) {
    const int cls = value_class(value);
    int64_t best = kNotFound;
    EvalValue best_value;
    const uint32_t n = vector.length();
    for (uint32_t step = 0; step < n; ++step) {
        const uint32_t i = last ? n - 1 - step : step;
        EvalValue v = vector.at(ctx, i);
        if (v.is_abort()) return stop = std::move(v), kStopped;
        if (value_class(v) != cls) continue;
        const int c = compare_same_class(v, value);
        if (c == 0) return i;
        if ((mode < 0 && c > 0) || (mode > 0 && c < 0)) continue;
        if (best == kNotFound || (mode < 0 ? compare_same_class(v, best_value) > 0 : compare_same_class(v, best_value) < 0)) {
            best = i;
            best_value = std::move(v);
        }
    }
    return best;
}

// The looked-up value: an error is the result, an empty cell finds nothing.
bool lookup_value(EvalContext& ctx, const Expr& arg, size_t sheet, EvalValue& value, EvalValue& stop) {
    value = evaluate(ctx, arg, sheet);
    if (value.is_abort() || value.kind == K::Error) return stop = value, false;
    return true;
}

EvalValue not_available() { return EvalValue::make_error("#N/A"); }

// ---- The functions ------------------------------------------------------

// VLOOKUP (by_row) and HLOOKUP.
EvalValue table_lookup(EvalContext& ctx, const Args& args, size_t sheet, bool by_row) {
    const char* fn = by_row ? "VLOOKUP" : "HLOOKUP";
    EvalValue stop, value;
    if (!lookup_value(ctx, args[0], sheet, value, stop)) return stop;
    std::optional<Area> table = area_arg(ctx, args[1], sheet, fn, stop);
    if (!table) return stop;
    double offset = 0;
    bool approximate = true;
    if (!number_arg(ctx, args, 2, sheet, 1, offset, stop) || !bool_arg(ctx, args, 3, sheet, true, approximate, stop))
        return stop;
    offset = std::trunc(offset);
    Area first = used_part(ctx.workbook, *table);
    if (by_row) first.col2 = first.col1;
    else first.row2 = first.row1;
    const Vector vector{first, by_row};
    if (value.kind == K::Blank && !approximate) return not_available();
    if (value.kind == K::Blank) value = EvalValue::make_number(0);  // a sorted search takes an empty cell as 0
    const int64_t at = approximate ? find_sorted(ctx, vector, value, false, stop)
                                   : find_exact(ctx, vector, value, true, false, stop);
    if (at == kStopped) return stop;
    // The search comes before the column is checked: a value not found is
    // #N/A whatever the column (calamine/errors.xlsx Feuil1!A7).
    if (at == kNotFound) return not_available();
    if (offset < 1) return EvalValue::make_error("#VALUE!");
    if (offset > (by_row ? table->cols() : table->rows())) return EvalValue::make_error("#REF!");
    const uint32_t k = uint32_t(offset) - 1;
    return by_row ? area_cell(ctx, *table, uint32_t(at), k) : area_cell(ctx, *table, k, uint32_t(at));
}

std::optional<Vector> as_vector(const Area& area) {
    if (area.cols() == 1) return Vector{area, true};
    if (area.rows() == 1) return Vector{area, false};
    return std::nullopt;
}

EvalValue match_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop, value;
    if (!lookup_value(ctx, args[0], sheet, value, stop)) return stop;
    std::optional<Area> area = area_arg(ctx, args[1], sheet, "MATCH", stop);
    if (!area) return stop;
    double type = 1;
    if (!number_arg(ctx, args, 2, sheet, 1, type, stop)) return stop;
    std::optional<Vector> vector = as_vector(used_part(ctx.workbook, *area));
    if (!vector || (value.kind == K::Blank && type == 0)) return not_available();
    if (value.kind == K::Blank) value = EvalValue::make_number(0);  // a sorted search takes an empty cell as 0
    int64_t at = type == 0  ? find_exact(ctx, *vector, value, true, false, stop)
                 : type < 0 ? find_descending(ctx, *vector, value, stop)
                            : find_sorted(ctx, *vector, value, false, stop);
    if (at == kStopped) return stop;
    if (at == kNotFound) return not_available();
    return EvalValue::make_number(double(at + 1));
}

// The position XLOOKUP and XMATCH find for match mode and search mode.
int64_t x_find(EvalContext& ctx, const Vector& vector, const EvalValue& value, int match_mode, int search_mode,
               EvalValue& stop) {
    if (search_mode == 2 || search_mode == -2) {
        if (match_mode == 2) return kNotFound;
        int64_t at = find_sorted(ctx, vector, value, search_mode == -2, stop);
        if (at < 0) {
            if (match_mode == 1 && at == kNotFound && vector.length() > 0) return kNotFound;
            return at;
        }
        EvalValue found = vector.at(ctx, uint32_t(at));
        if (found.is_abort()) return stop = std::move(found), kStopped;
        if (value_class(found) == value_class(value) && compare_same_class(found, value) == 0) return at;
        // The halving ends on the next smaller value in ascending data and
        // on the next larger in descending data (apache-poi/xlookup.xlsx
        // Sheet2!F12); the other neighbour sits right after it.
        const bool descending = search_mode == -2;
        if (match_mode == (descending ? 1 : -1)) return at;
        if (match_mode == (descending ? -1 : 1)) {
            const int64_t next = at + 1;
            return next < int64_t(vector.length()) ? next : kNotFound;
        }
        return kNotFound;
    }
    const bool last = search_mode == -1;
    if (match_mode == 0 || match_mode == 2) return find_exact(ctx, vector, value, match_mode == 2, last, stop);
    return find_nearest(ctx, vector, value, match_mode, last, stop);
}

bool x_modes(EvalContext& ctx, const Args& args, size_t first, size_t sheet, int& match_mode, int& search_mode,
             EvalValue& stop) {
    double m = 0, s = 1;
    if (!number_arg(ctx, args, first, sheet, 0, m, stop) || !number_arg(ctx, args, first + 1, sheet, 1, s, stop))
        return false;
    match_mode = int(std::trunc(m));
    search_mode = int(std::trunc(s));
    if (match_mode < -1 || match_mode > 2 || (search_mode != 1 && search_mode != -1 && search_mode != 2 &&
                                              search_mode != -2)) {
        stop = EvalValue::make_error("#VALUE!");
        return false;
    }
    return true;
}

EvalValue xmatch_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop, value;
    if (!lookup_value(ctx, args[0], sheet, value, stop)) return stop;
    std::optional<Area> area = area_arg(ctx, args[1], sheet, "XMATCH", stop);
    if (!area) return stop;
    int match_mode = 0, search_mode = 1;
    if (!x_modes(ctx, args, 2, sheet, match_mode, search_mode, stop)) return stop;
    std::optional<Vector> vector = as_vector(used_part(ctx.workbook, *area));
    if (!vector) return EvalValue::make_error("#VALUE!");
    if (value.kind == K::Blank) return not_available();
    const int64_t at = x_find(ctx, *vector, value, match_mode, search_mode, stop);
    if (at == kStopped) return stop;
    if (at == kNotFound) return not_available();
    return EvalValue::make_number(double(at + 1));
}

EvalValue xlookup_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop, value;
    if (!lookup_value(ctx, args[0], sheet, value, stop)) return stop;
    std::optional<Area> area = area_arg(ctx, args[1], sheet, "XLOOKUP", stop);
    if (!area) return stop;
    std::optional<Area> results = area_arg(ctx, args[2], sheet, "XLOOKUP", stop);
    if (!results) return stop;
    int match_mode = 0, search_mode = 1;
    if (!x_modes(ctx, args, 4, sheet, match_mode, search_mode, stop)) return stop;
    std::optional<Vector> vector = as_vector(*area);
    if (!vector) return EvalValue::make_error("#VALUE!");
    if (vector->length() != (vector->by_row ? results->rows() : results->cols())) return EvalValue::make_error("#VALUE!");
    const Vector searched{used_part(ctx.workbook, vector->area), vector->by_row};
    const int64_t at = value.kind == K::Blank ? kNotFound : x_find(ctx, searched, value, match_mode, search_mode, stop);
    if (at == kStopped) return stop;
    if (at == kNotFound) {
        if (args.size() > 3 && !args[3].is<Expr::Missing>()) return evaluate(ctx, args[3], sheet);
        return not_available();
    }
    Area hit = *results;
    if (vector->by_row) hit.row1 = hit.row2 = results->row1 + uint32_t(at);
    else hit.col1 = hit.col2 = results->col1 + uint32_t(at);
    if (hit.cells() != 1) return EvalValue::unsupported("function XLOOKUP returning several cells is not evaluated");
    return area_cell(ctx, hit, 0, 0);
}

// LOOKUP(value, vector, [results]) and LOOKUP(value, array): the sorted
// search over the vector, or over the array's first column (first row when
// it is wider than tall), giving the matching cell of the results, or of
// the array's last column (row).
EvalValue lookup_vector_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop, value;
    if (!lookup_value(ctx, args[0], sheet, value, stop)) return stop;
    std::optional<Area> area = area_arg(ctx, args[1], sheet, "LOOKUP", stop);
    if (!area) return stop;
    Vector searched{*area, true};
    Area results = *area;
    if (args.size() == 3) {
        std::optional<Area> given = area_arg(ctx, args[2], sheet, "LOOKUP", stop);
        if (!given) return stop;
        results = *given;
        // A searched block is searched by its first column, or its first row
        // when wider than tall, for a results vector (pycel/lookup.xlsx
        // Lookup!C28); with a results block it finds nothing (J30).
        if (auto v = as_vector(*area)) searched = *v;
        else if (!as_vector(results)) return not_available();
        else if (area->rows() >= area->cols()) searched.area.col2 = area->col1;
        else searched = Vector{Area{area->sheet, area->row1, area->col1, area->row1, area->col2}, false};
    } else if (area->rows() >= area->cols()) {
        searched.area.col2 = area->col1;
        results.col1 = area->col2;
    } else {
        searched = Vector{Area{area->sheet, area->row1, area->col1, area->row1, area->col2}, false};
        results.row1 = area->row2;
    }
    searched.area = used_part(ctx.workbook, searched.area);
    if (value.kind == K::Blank) value = EvalValue::make_number(0);  // a sorted search takes an empty cell as 0
    const int64_t at = find_sorted(ctx, searched, value, false, stop);
    if (at == kStopped) return stop;
    if (at == kNotFound) return not_available();
    // A results vector runs in its own direction, whatever the searched one does.
    if (results.cols() == 1 || (args.size() == 2 && searched.by_row)) {
        if (uint32_t(at) >= results.rows()) return not_available();
        return area_cell(ctx, results, uint32_t(at), 0);
    }
    if (uint32_t(at) >= results.cols()) return not_available();
    return area_cell(ctx, results, 0, uint32_t(at));
}

// ---- Functions that return references -----------------------------------

RefResult index_reference(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    std::optional<Area> area = area_arg(ctx, args[0], sheet, "INDEX", stop);
    if (!area) return failed(std::move(stop));
    double row = 0, col = 0, which = 1;
    if (!number_arg(ctx, args, 1, sheet, 0, row, stop) || !number_arg(ctx, args, 2, sheet, 0, col, stop) ||
        !number_arg(ctx, args, 3, sheet, 1, which, stop))
        return failed(std::move(stop));
    row = std::trunc(row);
    col = std::trunc(col);
    if (std::trunc(which) != 1) return failed(EvalValue::make_error("#REF!"));
    if (row < 0 || col < 0) return failed(EvalValue::make_error("#VALUE!"));  // pycel/lookup.xlsx Index!C11:C18
    if (args.size() == 2 && area->rows() > 1 && area->cols() > 1)
        return failed(EvalValue::make_error("#REF!"));  // a block needs both: formulas/test.xlsx LOOKUP!R53
    // One number into a single row picks a column.
    if (args.size() == 2 && area->rows() == 1 && area->cols() > 1) std::swap(row, col);
    if (row > area->rows() || col > area->cols()) return failed(EvalValue::make_error("#REF!"));
    Area hit = *area;
    if (row > 0) hit.row1 = hit.row2 = area->row1 + uint32_t(row) - 1;
    if (col > 0) hit.col1 = hit.col2 = area->col1 + uint32_t(col) - 1;
    return as_reference(hit);
}

RefResult offset_reference(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    RefResult base = reference_of(ctx, args[0], sheet);
    if (!base.area)
        return failed(base.problem.kind == K::Blank ? EvalValue::make_error("#VALUE!") : std::move(base.problem));
    double rows = 0, cols = 0, height = base.area->rows(), width = base.area->cols();
    if (!number_arg(ctx, args, 1, sheet, 0, rows, stop) || !number_arg(ctx, args, 2, sheet, 0, cols, stop) ||
        !number_arg(ctx, args, 3, sheet, height, height, stop) || !number_arg(ctx, args, 4, sheet, width, width, stop))
        return failed(std::move(stop));
    if (args.size() > 3 && args[3].is<Expr::Missing>()) height = base.area->rows();
    if (args.size() > 4 && args[4].is<Expr::Missing>()) width = base.area->cols();
    rows = std::trunc(rows), cols = std::trunc(cols), height = std::trunc(height), width = std::trunc(width);
    const double row1 = base.area->row1 + rows, col1 = base.area->col1 + cols;
    if (height < 1 || width < 1 || row1 < 1 || col1 < 1 || row1 + height - 1 > kMaxRow ||
        col1 + width - 1 > kMaxCol)
        return failed(EvalValue::make_error("#REF!"));
    return as_reference(Area{base.area->sheet, uint32_t(row1), uint32_t(col1), uint32_t(row1 + height - 1),
                             uint32_t(col1 + width - 1)});
}

// R1C1, R[-1]C[2], RC, R5, C3 (whole rows and columns) at `pos`.
std::optional<std::pair<uint32_t, uint32_t>> r1c1_part(std::string_view s, size_t& pos, CellAddr at, char letter,
                                                       uint32_t base, uint32_t cap, bool& given) {
    given = false;
    if (pos >= s.size() || (s[pos] != letter && s[pos] != letter + ('a' - 'A'))) return std::pair{0u, 0u};
    given = true;
    ++pos;
    (void)at;
    bool relative = false;
    if (pos < s.size() && s[pos] == '[') relative = true, ++pos;
    bool negative = false;
    if (relative && pos < s.size() && (s[pos] == '-' || s[pos] == '+')) negative = s[pos] == '-', ++pos;
    int64_t n = 0;
    size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 8) n = n * 10 + (s[pos++] - '0'), ++digits;
    if (relative) {
        if (pos >= s.size() || s[pos] != ']' || digits == 0) return std::nullopt;
        ++pos;
        n = int64_t(base) + (negative ? -n : n);
    } else if (digits == 0) {
        n = base;  // R or C alone: the formula's own row or column
    }
    if (n < 1 || n > int64_t(cap)) return std::nullopt;
    return std::pair{uint32_t(n), uint32_t(n)};
}

std::optional<Area> r1c1_area(std::string_view s, CellAddr at) {
    auto one = [&](size_t& pos) -> std::optional<std::array<uint32_t, 4>> {
        bool has_row = false, has_col = false;
        auto r = r1c1_part(s, pos, at, 'R', at.row, kMaxRow, has_row);
        if (!r) return std::nullopt;
        auto c = r1c1_part(s, pos, at, 'C', at.col, kMaxCol, has_col);
        if (!c || (!has_row && !has_col)) return std::nullopt;
        return std::array<uint32_t, 4>{has_row ? r->first : 1, has_col ? c->first : 1, has_row ? r->first : kMaxRow,
                                       has_col ? c->first : kMaxCol};
    };
    size_t pos = 0;
    auto first = one(pos);
    if (!first) return std::nullopt;
    Area area{0, (*first)[0], (*first)[1], (*first)[2], (*first)[3]};
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        auto second = one(pos);
        if (!second) return std::nullopt;
        area.row1 = std::min(area.row1, (*second)[0]);
        area.col1 = std::min(area.col1, (*second)[1]);
        area.row2 = std::max(area.row2, (*second)[2]);
        area.col2 = std::max(area.col2, (*second)[3]);
    }
    if (pos != s.size()) return std::nullopt;
    return area;
}

RefResult indirect_reference(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    EvalValue text = evaluate(ctx, args[0], sheet);
    if (text.is_abort() || text.kind == K::Error) return failed(std::move(text));
    bool a1 = true;
    if (!bool_arg(ctx, args, 1, sheet, true, a1, stop)) return failed(std::move(stop));
    std::string ref = std::string(trim_ws(to_text(text)));
    if (ref.empty() || ref.size() > 512) return failed(EvalValue::make_error("#REF!"));
    if (ref.front() == '[' || ref.find("]") != std::string::npos)
        return failed(EvalValue::unverifiable(EvalValue::Cause::External,
                                              "INDIRECT into another workbook is not evaluated"));
    if (a1) {
        Result<ParsedFormula> parsed = parse_formula(ref);
        if (!parsed) return failed(EvalValue::make_error("#REF!"));
        const Expr tree = *parsed;
        if (!tree.is<Expr::CellRef>() && !tree.is<Expr::Range>() && !tree.is<Expr::Name>() &&
            !tree.is<Expr::StructRef>())
            return failed(EvalValue::make_error("#REF!"));
        RefResult result = reference_of(ctx, tree, sheet);
        if (!result.area && result.problem.kind == K::Blank) return failed(EvalValue::make_error("#REF!"));
        return result;
    }
    size_t target = sheet;
    std::string_view cells = ref;
    if (size_t bang = cells.rfind('!'); bang != std::string_view::npos) {
        std::string_view name = cells.substr(0, bang);
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
        std::optional<size_t> found = ctx.binding.find_sheet(name);
        if (!found) return failed(EvalValue::make_error("#REF!"));
        target = *found;
        cells = cells.substr(bang + 1);
    }
    std::optional<Area> area = r1c1_area(cells, formula_cell(ctx));
    if (!area) return failed(EvalValue::make_error("#REF!"));
    area->sheet = target;
    return as_reference(*area);
}

// CHOOSE's chosen argument as a reference, or as no reference at all.
RefResult choose_reference(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    double which = 0;
    if (!number_arg(ctx, args, 0, sheet, 0, which, stop)) return failed(std::move(stop));
    which = std::trunc(which);
    if (which < 1 || which >= double(args.size())) return failed(EvalValue::make_error("#VALUE!"));
    return reference_of(ctx, args[size_t(which)], sheet);
}

EvalValue choose_value(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    double which = 0;
    if (!number_arg(ctx, args, 0, sheet, 0, which, stop)) return stop;
    which = std::trunc(which);
    if (which < 1 || which >= double(args.size())) return EvalValue::make_error("#VALUE!");
    const Expr& chosen = args[size_t(which)];
    if (chosen.is<Expr::Missing>()) return EvalValue::make_number(0);
    return evaluate(ctx, chosen, sheet);
}

// ---- Position and address functions -------------------------------------

EvalValue position_function(EvalContext& ctx, LookupFn fn, const Args& args, size_t sheet) {
    const bool rows = fn == LookupFn::Row || fn == LookupFn::Rows;
    if (args.empty() || args[0].is<Expr::Missing>()) {
        if (fn == LookupFn::Rows || fn == LookupFn::Columns) return EvalValue::make_error("#VALUE!");
        const CellAddr at = formula_cell(ctx);
        return EvalValue::make_number(rows ? at.row : at.col);
    }
    RefResult ref = reference_of(ctx, args[0], sheet);
    if (!ref.area) {
        if (ref.problem.kind != K::Blank) return ref.problem;
        EvalValue value = evaluate(ctx, args[0], sheet);
        if (value.is_abort() || value.kind == K::Error) return value;
        // A single value counts as one row and one column; it has no position.
        if (fn == LookupFn::Rows || fn == LookupFn::Columns) return EvalValue::make_number(1);
        return EvalValue::make_error("#VALUE!");
    }
    switch (fn) {
        case LookupFn::Row: return EvalValue::make_number(ref.area->row1);
        case LookupFn::Column: return EvalValue::make_number(ref.area->col1);
        case LookupFn::Rows: return EvalValue::make_number(ref.area->rows());
        case LookupFn::Columns: return EvalValue::make_number(ref.area->cols());
        default: break;
    }
    return EvalValue::make_error("#VALUE!");
}

// Whether a sheet name must be quoted in a reference ('My Sheet'!A1).
bool needs_quotes(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return true;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80))
            return true;
    return false;
}

EvalValue address_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue stop;
    double row = 0, col = 0, kind = 1;
    bool a1 = true;
    if (!number_arg(ctx, args, 0, sheet, 0, row, stop) || !number_arg(ctx, args, 1, sheet, 0, col, stop) ||
        !number_arg(ctx, args, 2, sheet, 1, kind, stop) || !bool_arg(ctx, args, 3, sheet, true, a1, stop))
        return stop;
    if (args.size() > 2 && args[2].is<Expr::Missing>()) kind = 1;
    if (args.size() > 3 && args[3].is<Expr::Missing>()) a1 = true;
    row = std::trunc(row), col = std::trunc(col), kind = std::trunc(kind);
    if (row < 1 || col < 1 || row > kMaxRow || col > kMaxCol || kind < 1 || kind > 4)
        return EvalValue::make_error("#VALUE!");
    const bool row_abs = kind == 1 || kind == 2, col_abs = kind == 1 || kind == 3;
    const auto r = uint32_t(row), c = uint32_t(col);
    std::string text = a1 ? fmt::format("{}{}{}{}", col_abs ? "$" : "", column_letters(c), row_abs ? "$" : "", r)
                          : fmt::format("R{}C{}", row_abs ? fmt::format("{}", r) : fmt::format("[{}]", r),
                                        col_abs ? fmt::format("{}", c) : fmt::format("[{}]", c));
    if (args.size() > 4 && !args[4].is<Expr::Missing>()) {
        EvalValue name = evaluate(ctx, args[4], sheet);
        if (name.is_abort() || name.kind == K::Error) return name;
        std::string sheet_text = to_text(name);
        // "[Book1]Sheet1" names a sheet of a book: only the sheet's part
        // decides the quotes (apache-poi/FormulaEvalTestData_Copy.xlsx
        // EverythingTests!F128 caches [Book1]Sheet1!$C2).
        const size_t book_end = !sheet_text.empty() && sheet_text.front() == '[' ? sheet_text.find(']') : std::string::npos;
        const std::string_view sheet_part =
            book_end == std::string::npos ? std::string_view(sheet_text) : std::string_view(sheet_text).substr(book_end + 1);
        if (needs_quotes(sheet_part) && !sheet_text.empty()) {
            std::string quoted = "'";
            for (char ch : sheet_text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            sheet_text = quoted + "'";
        }
        text = sheet_text + "!" + text;
    }
    return EvalValue::make_text(std::move(text));
}

// The areas a reference stands for: (A1,B2:C3) lists two, and a space
// keeps what two references share, area by area, so (A1:B2,B1:C2) B:B
// is two areas (formulas/test.xlsx LOOKUP!V4). False with `stop` set when
// a part is no reference.
bool reference_areas(EvalContext& ctx, const Expr& expr, size_t sheet, std::vector<Area>& out, EvalValue& stop) {
    const auto bin = expr.get<Expr::Binary>();
    if (bin && bin->op == BinaryOp::Union)
        return reference_areas(ctx, bin->left, sheet, out, stop) && reference_areas(ctx, bin->right, sheet, out, stop);
    if (bin && bin->op == BinaryOp::Intersect) {
        std::vector<Area> left, right;
        if (!reference_areas(ctx, bin->left, sheet, left, stop) || !reference_areas(ctx, bin->right, sheet, right, stop))
            return false;
        if (!ctx.budget.spend(uint64_t(left.size()) * right.size())) {
            stop = budget_exhausted(ctx);
            return false;
        }
        for (const Area& a : left)
            for (const Area& b : right)
                if (std::optional<Area> shared = shared_area(a, b)) out.push_back(*shared);
        return true;
    }
    RefResult ref = reference_of(ctx, expr, sheet);
    if (ref.area) {
        out.push_back(*ref.area);
        return true;
    }
    stop = ref.problem.kind == K::Blank ? EvalValue::make_error("#VALUE!") : std::move(ref.problem);
    return false;
}

// AREAS: how many areas; a space between references that share no cell is
// "#NULL!" (formulas/test.xlsx LOOKUP!T4).
EvalValue areas_function(EvalContext& ctx, const Args& args, size_t sheet) {
    std::vector<Area> areas;
    EvalValue stop;
    if (!reference_areas(ctx, args[0], sheet, areas, stop)) return stop;
    if (areas.empty()) return EvalValue::make_error("#NULL!");
    return EvalValue::make_number(double(areas.size()));
}

// A reference function where one value is wanted.
EvalValue reference_value(EvalContext& ctx, std::string_view name, const Args& args, size_t sheet) {
    RefResult ref = reference_function(ctx, name, args, sheet);
    if (ref.area) return area_value(ctx, *ref.area);
    return ref.problem;
}

}  // namespace

RefResult reference_function(EvalContext& ctx, std::string_view name, const Args& args, size_t sheet) {
    if (args.empty()) return failed(EvalValue::make_error("#VALUE!"));
    if (name == "OFFSET") return args.size() < 3 || args.size() > 5 ? failed(EvalValue::make_error("#VALUE!"))
                                                                     : offset_reference(ctx, args, sheet);
    if (name == "INDEX") return args.size() > 4 ? failed(EvalValue::make_error("#VALUE!"))
                                                : index_reference(ctx, args, sheet);
    if (name == "INDIRECT") return args.size() > 2 ? failed(EvalValue::make_error("#VALUE!"))
                                                   : indirect_reference(ctx, args, sheet);
    if (name == "CHOOSE") return args.size() < 2 ? failed(EvalValue::make_error("#VALUE!"))
                                                 : choose_reference(ctx, args, sheet);
    return not_a_reference();
}

EvalValue lookup_function(EvalContext& ctx, LookupFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case LookupFn::VLookup: return table_lookup(ctx, args, sheet, true);
        case LookupFn::HLookup: return table_lookup(ctx, args, sheet, false);
        case LookupFn::Lookup: return lookup_vector_function(ctx, args, sheet);
        case LookupFn::Match: return match_function(ctx, args, sheet);
        case LookupFn::XLookup: return xlookup_function(ctx, args, sheet);
        case LookupFn::XMatch: return xmatch_function(ctx, args, sheet);
        case LookupFn::Index: {
            RefResult ref = reference_function(ctx, "INDEX", args, sheet);
            if (!ref.area) return ref.problem;
            // A whole row or column of the area where one value is wanted
            // meets the formula's row or column.
            return area_value(ctx, *ref.area);
        }
        case LookupFn::Offset: return reference_value(ctx, "OFFSET", args, sheet);
        case LookupFn::Indirect: return reference_value(ctx, "INDIRECT", args, sheet);
        case LookupFn::Choose: return choose_value(ctx, args, sheet);
        case LookupFn::Row:
        case LookupFn::Rows:
        case LookupFn::Column:
        case LookupFn::Columns: return position_function(ctx, fn, args, sheet);
        case LookupFn::Address: return address_function(ctx, args, sheet);
        case LookupFn::Areas: return areas_function(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
