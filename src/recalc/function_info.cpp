// Logical and information functions: IFS, SWITCH, XOR, IFNA, NA, the IS
// tests the core set lacks, N, T, TYPE, ERROR.TYPE, SHEET and SHEETS.
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/text_units.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

bool is_na(const EvalValue& value) { return value.kind == Kind::Error && value.text == "#N/A"; }

// SWITCH's test: equal numbers, texts equal ignoring case, equal truth values;
// a blank is the number 0, so it matches neither "" nor FALSE
// (pycel/logical.xlsx Switch!C32, C38: #N/A; C36: a match).
bool values_match(const EvalValue& a, const EvalValue& b) {
    if (a.kind == Kind::Blank || b.kind == Kind::Blank) {
        const EvalValue& other = a.kind == Kind::Blank ? b : a;
        return other.kind == Kind::Blank || (other.kind == Kind::Number && other.number == 0);
    }
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::Number) return a.number == b.number;
    if (a.kind == Kind::Bool) return a.boolean == b.boolean;
    return a.kind == Kind::Text && fold_case(a.text) == fold_case(b.text);
}

// IFS(test1, value1, ...): the value of the first true test; "#N/A" when none is.
EvalValue ifs_function(EvalContext& ctx, const Args& args, size_t sheet) {
    if (args.size() % 2 != 0) return EvalValue::make_error("#VALUE!");
    for (size_t i = 0; i < args.size(); i += 2) {
        EvalValue test = bool_argument(ctx, args, i, sheet);
        if (test.kind != Kind::Bool) return test;
        if (test.boolean) return value_argument(ctx, args, i + 1, sheet);
    }
    return EvalValue::make_error("#N/A");
}

// SWITCH(expression, value1, result1, ..., [default]).
EvalValue switch_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue subject = value_argument(ctx, args, 0, sheet);
    if (subject.is_abort() || subject.kind == Kind::Error) return subject;
    size_t i = 1;
    for (; i + 1 < args.size(); i += 2) {
        EvalValue candidate = value_argument(ctx, args, i, sheet);
        if (candidate.is_abort() || candidate.kind == Kind::Error) return candidate;
        if (values_match(subject, candidate)) return value_argument(ctx, args, i + 1, sheet);
    }
    if (i < args.size()) return value_argument(ctx, args, i, sheet);
    return EvalValue::make_error("#N/A");
}

// XOR: true when an odd number of the truth values are true. References
// give their numbers and truth values (texts and blanks are passed over);
// values written as arguments are converted.
EvalValue xor_function(EvalContext& ctx, const Args& args, size_t sheet) {
    uint64_t seen = 0, trues = 0;
    std::optional<EvalValue> failure;
    for (const Expr& arg : args) {
        EvalValue stop = visit_values(ctx, arg, sheet, false, [&](const EvalValue& value, bool from_reference) {
            if (from_reference && (value.kind == Kind::Text || value.kind == Kind::Blank)) return true;
            if (!from_reference && value.kind == Kind::Blank) return true;
            auto b = to_bool(value);
            if (!b) {
                failure = EvalValue::make_error(b.error());
                return false;
            }
            ++seen;
            trues += *b;
            return true;
        });
        if (stop.kind != Kind::Blank) return stop;
        if (failure) return *failure;
    }
    if (seen == 0) return EvalValue::make_error("#VALUE!");
    return EvalValue::make_bool(trues % 2 == 1);
}

// The number ERROR.TYPE gives for each error code.
std::optional<double> error_number(std::string_view code) {
    static constexpr std::array<std::string_view, 9> kCodes = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
                                                               "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!"};
    for (size_t i = 0; i < kCodes.size(); ++i)
        if (code == kCodes[i]) return double(i + 1);
    if (code == "#CALC!") return 14;
    return std::nullopt;
}

// N and T read a reference's top-left cell, not the cell meeting the
// formula's row or column: T(L7:N7) is T(L7) (apache-poi/
// FormulaEvalTestData_Copy.xlsx EverythingTests!N1352, formulas/test.xlsx
// TEXT!AH42).
EvalValue first_cell_value(EvalContext& ctx, const Expr& arg, size_t sheet) {
    if (arg.is<Expr::Missing>()) return EvalValue::blank();
    RefResult ref = reference_of(ctx, arg, sheet);
    if (ref.area) return area_cell(ctx, *ref.area, 0, 0);
    if (ref.problem.kind != Kind::Blank) return ref.problem;
    return evaluate(ctx, arg, sheet);
}

// ISREF: whether the argument, as written, is a reference.
EvalValue is_reference(EvalContext& ctx, const Expr& arg, size_t sheet) {
    switch (arg.kind()) {
        case ExprKind::CellRef:
        case ExprKind::Range:
        case ExprKind::SheetRange:
        case ExprKind::StructRef:
        case ExprKind::ExternalCell:
        case ExprKind::ExternalRange: return EvalValue::make_bool(true);
        case ExprKind::Name: return EvalValue::make_bool(name_as_reference(ctx, *arg.get<Expr::Name>(), sheet) != nullptr);
        case ExprKind::Call: return EvalValue::unsupported("ISREF of a function's result is not evaluated");
        case ExprKind::Binary: {
            BinaryOp op = arg.get<Expr::Binary>()->op;
            return EvalValue::make_bool(op == BinaryOp::Range || op == BinaryOp::Union || op == BinaryOp::Intersect);
        }
        case ExprKind::Number:
        case ExprKind::Text:
        case ExprKind::Bool:
        case ExprKind::Error:
        case ExprKind::Unary:
        case ExprKind::Percent:
        case ExprKind::Unsupported:
        case ExprKind::ExternalName:
        case ExprKind::Local:
        case ExprKind::Missing: break;
    }
    return EvalValue::make_bool(false);
}

// SHEET([value]): the place, from 1, of the formula's sheet, of the sheet a
// reference lies on, or of the sheet a text names (any letter case); any
// other value is #N/A (ironcalc/SHEET_SHEETS.xlsx B2:B11, tables.xlsx).
// Chart sheets count, as they do in the workbook's list.
EvalValue sheet_function(EvalContext& ctx, const Args& args, size_t sheet) {
    if (args.empty() || args[0].is<Expr::Missing>()) return EvalValue::make_number(double(sheet) + 1);
    RefResult ref = reference_of(ctx, args[0], sheet);
    if (ref.area) return EvalValue::make_number(double(ref.area->sheet) + 1);
    if (ref.problem.kind != Kind::Blank) return ref.problem;
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort() || value.kind == Kind::Error) return value;
    if (value.kind != Kind::Text) return EvalValue::make_error("#N/A");
    const std::optional<uint32_t> found = ctx.binding.find_sheet(value.text.str());
    return found ? EvalValue::make_number(double(*found) + 1) : EvalValue::make_error("#N/A");
}

// SHEETS([reference]): the workbook's sheets, or the one a reference lies on.
EvalValue sheets_function(EvalContext& ctx, const Args& args, size_t sheet) {
    if (args.empty()) return EvalValue::make_number(double(ctx.workbook.sheets.size()));
    RefResult ref = reference_of(ctx, args[0], sheet);
    if (ref.area) return EvalValue::make_number(1);
    if (ref.problem.kind != Kind::Blank) return ref.problem;
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort() || value.kind == Kind::Error) return value;
    return EvalValue::unsupported("SHEETS of a value or a 3-D reference is not evaluated");
}

// ISFORMULA: whether the referenced cell (the first of a range) holds a formula.
EvalValue is_formula(EvalContext& ctx, const Expr& arg, size_t sheet) {
    std::optional<std::string_view> sheet_name;
    CellAddr addr{};
    if (auto ref = arg.get<Expr::CellRef>()) {
        sheet_name = ref->sheet;
        addr = {ref->row, ref->col};
    } else if (auto range = arg.get<Expr::Range>()) {
        sheet_name = range->sheet;
        addr = {range->row1, range->col1};
    } else {
        return EvalValue::unsupported("ISFORMULA of anything but a cell or range is not evaluated");
    }
    size_t target = sheet;
    if (sheet_name) {
        if (is_external_sheet(*sheet_name)) return external_reference();
        auto found = ctx.binding.find_sheet(*sheet_name);
        if (!found) return EvalValue::make_error("#REF!");
        target = *found;
    }
    const Cell* cell = ctx.workbook.sheets[target].cells.find(addr);
    return EvalValue::make_bool(cell && cell->formula);
}

EvalValue parity_test(EvalContext& ctx, InfoFn fn, const Args& args, size_t sheet) {
    EvalValue value = value_argument(ctx, args, 0, sheet);
    if (value.is_abort() || value.kind == Kind::Error) return value;
    if (value.kind == Kind::Bool) return EvalValue::make_error("#VALUE!");
    coerce_to_number(value);
    if (value.kind != Kind::Number) return value;
    const bool even = std::fmod(std::trunc(value.number), 2) == 0;
    return EvalValue::make_bool(fn == InfoFn::IsEven ? even : !even);
}

// The tests of one value: ISERR, ISLOGICAL, ISNONTEXT, N, T, TYPE, ERROR.TYPE.
EvalValue value_test(InfoFn fn, const EvalValue& value) {
    switch (fn) {
        case InfoFn::IsErr: return EvalValue::make_bool(value.kind == Kind::Error && !is_na(value));
        case InfoFn::IsLogical: return EvalValue::make_bool(value.kind == Kind::Bool);
        case InfoFn::IsNonText: return EvalValue::make_bool(value.kind != Kind::Text);
        case InfoFn::N:
            if (value.kind == Kind::Error || value.kind == Kind::Number) return value;
            return EvalValue::make_number(value.kind == Kind::Bool && value.boolean ? 1 : 0);
        case InfoFn::T:
            if (value.kind == Kind::Error || value.kind == Kind::Text) return value;
            return EvalValue::make_text("");
        case InfoFn::Type:
            switch (value.kind) {
                case Kind::Text: return EvalValue::make_number(2);
                case Kind::Bool: return EvalValue::make_number(4);
                case Kind::Error: return EvalValue::make_number(16);
                case Kind::Number:
                case Kind::Blank:
                case Kind::Unsupported:
                case Kind::Circular: break;
            }
            return EvalValue::make_number(1);
        case InfoFn::ErrorType:
            if (value.kind == Kind::Error)
                if (auto n = error_number(value.text)) return EvalValue::make_number(*n);
            return EvalValue::make_error("#N/A");
        case InfoFn::Ifs:
        case InfoFn::Switch:
        case InfoFn::Xor:
        case InfoFn::IfNa:
        case InfoFn::Na:
        case InfoFn::IsEven:
        case InfoFn::IsOdd:
        case InfoFn::IsRef:
        case InfoFn::IsFormula:
        case InfoFn::Sheet:
        case InfoFn::Sheets: break;
    }
    return EvalValue::blank();  // not reached: the others are dispatched before
}

}  // namespace

EvalValue info_function(EvalContext& ctx, InfoFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case InfoFn::Ifs: return ifs_function(ctx, args, sheet);
        case InfoFn::Switch: return switch_function(ctx, args, sheet);
        case InfoFn::Xor: return xor_function(ctx, args, sheet);
        case InfoFn::Na: return EvalValue::make_error("#N/A");
        case InfoFn::IsRef: return is_reference(ctx, args[0], sheet);
        case InfoFn::IsFormula: return is_formula(ctx, args[0], sheet);
        case InfoFn::Sheet: return sheet_function(ctx, args, sheet);
        case InfoFn::Sheets: return sheets_function(ctx, args, sheet);
        case InfoFn::IsEven:
        case InfoFn::IsOdd: return parity_test(ctx, fn, args, sheet);
        case InfoFn::IfNa: {
            EvalValue value = value_argument(ctx, args, 0, sheet);
            if (is_na(value)) return value_argument(ctx, args, 1, sheet);
            return value;
        }
        case InfoFn::N:
        case InfoFn::T: {
            EvalValue value = first_cell_value(ctx, args[0], sheet);
            if (value.is_abort()) return value;
            return value_test(fn, value);
        }
        case InfoFn::IsErr:
        case InfoFn::IsLogical:
        case InfoFn::IsNonText:
        case InfoFn::Type:
        case InfoFn::ErrorType: break;
    }
    EvalValue value = value_argument(ctx, args, 0, sheet);
    if (value.is_abort()) return value;
    return value_test(fn, value);
}

}  // namespace cellvet
