// Computes formula cells from the workbook model alone, for the supported
// subset of the formula language.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "formula/expr.h"
#include "util/work_budget.h"
#include "workbook/model.h"

namespace cellvet {

inline constexpr int kEvalDepthCap = 2048;        // nested evaluate calls
inline constexpr int kNameDepthCap = 16;          // nested defined-name expansions
inline constexpr size_t kTextByteCap = 1048576;   // concatenations and text results
inline constexpr double kPi = 3.141592653589793;

// Immutable text shared by the copies of a value: memoised results are handed
// to every formula that reads them, and a text may be a megabyte long.
// Reads like a const std::string.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string s) : p_(s.empty() ? nullptr : std::make_shared<const std::string>(std::move(s))) {}
    SharedText(const char* s) : SharedText(std::string(s)) {}

    const std::string& str() const { return p_ ? *p_ : empty_string(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }
    std::string substr(size_t pos, size_t n = std::string::npos) const { return str().substr(pos, n); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    static const std::string& empty_string() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> p_;
};

struct EvalValue {
    // The first five are values; Unsupported and Circular abort evaluation.
    enum class Kind : uint8_t { Number, Text, Bool, Error, Blank, Unsupported, Circular };

    Kind kind = Kind::Blank;
    bool boolean = false;
    double number = 0;
    SharedText text;  // Text, the code of Error, the reason of Unsupported

    static EvalValue make_number(double x) { EvalValue v; v.kind = Kind::Number; v.number = x; return v; }
    static EvalValue make_text(std::string s) { EvalValue v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static EvalValue make_bool(bool b) { EvalValue v; v.kind = Kind::Bool; v.boolean = b; return v; }
    static EvalValue make_error(std::string code) { EvalValue v; v.kind = Kind::Error; v.text = std::move(code); return v; }
    static EvalValue blank() { return {}; }
    static EvalValue unsupported(std::string reason) { EvalValue v; v.kind = Kind::Unsupported; v.text = std::move(reason); return v; }
    static EvalValue circular() { EvalValue v; v.kind = Kind::Circular; return v; }

    bool is_abort() const { return kind == Kind::Unsupported || kind == Kind::Circular; }
};

class NameLookup;

// What SUM, AVERAGE, MIN, MAX, COUNT and COUNTA gather from their arguments.
struct RangeTally {
    double sum = 0;
    double min = 0;
    double max = 0;
    uint64_t numbers = 0;
    uint64_t non_blank = 0;
    std::optional<EvalValue> error;  // the first error met; it is the result

    bool is_fresh() const { return numbers == 0 && non_blank == 0 && !error; }
    void add_number(double x) {
        min = numbers == 0 ? x : std::min(min, x);
        max = numbers == 0 ? x : std::max(max, x);
        sum += x;
        ++numbers;
        ++non_blank;
    }
};

// A rectangle of one sheet.
struct RangeKey {
    size_t sheet = 0;
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool operator==(const RangeKey&) const = default;
};

struct RangeKeyHash {
    size_t operator()(const RangeKey& k) const {
        uint64_t h = (uint64_t(k.sheet) << 42 | uint64_t(k.row1) << 21 | k.row2) * 0x9e3779b97f4a7c15ULL;
        h ^= (uint64_t(k.col1) << 16 | k.col2) + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
        return size_t(h ^ (h >> 29));
    }
};

// The state of one run: memo, the cells in progress and the two depths.
class EvalContext {
public:
    explicit EvalContext(const Workbook& workbook) : workbook(workbook) {}

    const Workbook& workbook;
    std::unordered_map<uint64_t, EvalValue> memo;  // keyed by cell_key()
    // Values (never aborts) of defined names holding a formula, by (name index,
    // current sheet): names that fan out to each other stay linear.
    std::unordered_map<uint64_t, EvalValue> name_memo;
    std::vector<uint64_t> in_progress;
    // Once spent, formula cells not yet computed are Unsupported.
    WorkBudget budget;
    // Tallies of large ranges read from the start of an aggregate: many
    // formulas summing one long column of formulas read it once.
    std::unordered_map<RangeKey, RangeTally, RangeKeyHash> range_tallies;
    // Built on the first look-up of a defined name.
    std::shared_ptr<const NameLookup> names;
    int eval_depth = 0;
    int name_depth = 0;

    static uint64_t cell_key(size_t sheet, uint32_t row, uint32_t col) {
        // Rows need 21 bits (up to 2^20), columns 15.
        return (uint64_t(sheet) << 41) | (uint64_t(row) << 20) | col;
    }
};

EvalValue evaluate_cell(EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col);
EvalValue evaluate(EvalContext& ctx, const Expr& expr, size_t sheet);

// The first sheet whose name equals `name` ignoring ASCII letter case.
std::optional<size_t> find_sheet(const Workbook& workbook, std::string_view name);

// The Unsupported value of everything left once the context's budget is spent.
EvalValue budget_exhausted(const EvalContext& ctx);

// Display text of a value ("" for Blank); never called for the aborts.
std::string value_text(const EvalValue& value);

}  // namespace cellvet

template <>
struct fmt::formatter<cellvet::SharedText> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const cellvet::SharedText& text, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(text.str()), ctx);
    }
};
