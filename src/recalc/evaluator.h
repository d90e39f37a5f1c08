// Computes formula cells from the workbook model alone, for the supported
// subset of the formula language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/expr.h"
#include "workbook/model.h"

namespace cellvet {

struct EvalValue {
    // The first five are values; Unsupported and Circular abort evaluation.
    enum class Kind : uint8_t { Number, Text, Bool, Error, Blank, Unsupported, Circular };

    Kind kind = Kind::Blank;
    bool boolean = false;
    double number = 0;
    std::string text;  // Text, the code of Error, the reason of Unsupported

    static EvalValue make_number(double x) { EvalValue v; v.kind = Kind::Number; v.number = x; return v; }
    static EvalValue make_text(std::string s) { EvalValue v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static EvalValue make_bool(bool b) { EvalValue v; v.kind = Kind::Bool; v.boolean = b; return v; }
    static EvalValue make_error(std::string code) { EvalValue v; v.kind = Kind::Error; v.text = std::move(code); return v; }
    static EvalValue blank() { return {}; }
    static EvalValue unsupported(std::string reason) { EvalValue v; v.kind = Kind::Unsupported; v.text = std::move(reason); return v; }
    static EvalValue circular() { EvalValue v; v.kind = Kind::Circular; return v; }

    bool is_abort() const { return kind == Kind::Unsupported || kind == Kind::Circular; }
};

// The state of one run: memo, the cells in progress and the two depths.
class EvalContext {
public:
    explicit EvalContext(const Workbook& workbook) : workbook(workbook) {}

    const Workbook& workbook;
    std::unordered_map<uint64_t, EvalValue> memo;  // keyed by cell_key()
    std::vector<uint64_t> in_progress;
    int eval_depth = 0;
    int name_depth = 0;

    static uint64_t cell_key(size_t sheet, uint32_t row, uint32_t col) {
        return (uint64_t(sheet) << 40) | (uint64_t(row) << 20) | col;
    }
};

EvalValue evaluate_cell(EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col);
EvalValue evaluate(EvalContext& ctx, const Expr& expr, size_t sheet);

// Display text of a value ("" for Blank); never called for the aborts.
std::string value_text(const EvalValue& value);

}  // namespace cellvet
