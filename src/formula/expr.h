// The expression tree of one parsed formula. Children are owned by their
// parent; the whole tree is owned by its root.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace cellvet {

// The last three are the reference operators: a range between two
// reference-valued expressions (OFFSET(..):A9), a union inside parentheses
// and an intersection written as white space between two references.
enum class BinaryOp : uint8_t { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge, Range, Union, Intersect };

// The operator's text: "+", "-", "*", "/", "^", "&", "=", "<>", "<", "<=", ">", ">=",
// ":", ",", " ".
const char* binary_op_text(BinaryOp op);

struct Expr {
    struct Number {
        double value = 0;
    };
    struct Text {
        std::string text;
    };
    struct Bool {
        bool value = false;
    };
    struct Error {
        std::string code;
    };
    struct CellRef {
        uint32_t col = 0;
        uint32_t row = 0;
        bool col_abs = false;
        bool row_abs = false;
        std::optional<std::string> sheet;
    };
    // Whole columns (A:A) and whole rows (1:1) are ranges over every row or
    // every column, marked so that keys and translation keep their shape.
    enum class Span : uint8_t { Cells, Columns, Rows };
    struct Range {
        uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
        std::optional<std::string> sheet;
        Span span = Span::Cells;
    };
    struct SheetRange {
        std::string sheet1, sheet2;
        uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    };
    struct ExternalCell {
        std::string book;
        std::optional<std::string> sheet;
        uint32_t col = 0, row = 0;
    };
    struct ExternalRange {
        std::string book;
        std::optional<std::string> sheet;
        uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    };
    struct Name {
        std::string name;  // as written, case kept
        std::optional<std::string> sheet;  // Sheet1!Rate; ignored when looking the name up
    };
    // A name in another book: [0]!Name, [1]Sheet1!Name.
    struct ExternalName {
        std::string book;
        std::optional<std::string> sheet;
        std::string name;
    };
    // A LET or LAMBDA parameter (_xlpm.x) or a function passed as a value
    // (_xleta.SUM): local to its formula, never a defined name.
    struct Local {
        std::string name;
    };
    // An argument left empty, as in IF(A1,,1).
    struct Missing {};
    // Table1[Col], [@Col], Table1[[#Headers],[A]:[B]]. Columns are unescaped;
    // an empty first column means every column of the table.
    struct StructRef {
        enum Item : uint8_t { Data = 1, Headers = 2, Totals = 4, ThisRow = 8, All = 16 };
        std::string text;  // as written, for keys and messages
        std::optional<std::string> table;
        uint8_t items = 0;  // Item bits; none means Data
        std::string col1, col2;
    };
    struct Call {
        std::string name;  // ASCII upper case
        std::vector<Expr> args;
    };
    struct Binary {
        BinaryOp op = BinaryOp::Add;
        std::unique_ptr<Expr> left, right;
    };
    struct Unary {
        bool plus = false;  // true for '+', false for '-'
        std::unique_ptr<Expr> operand;
    };
    struct Percent {
        std::unique_ptr<Expr> operand;
    };
    struct Unsupported {
        std::string text;
    };

    using Node = std::variant<Number, Text, Bool, Error, CellRef, Range, SheetRange, ExternalCell,
                              ExternalRange, Name, Call, Binary, Unary, Percent, Unsupported, ExternalName,
                              Local, Missing, StructRef>;
    Node node;

    // A Number 0. Spelled out because the variant's own default constructor is
    // not usable while the nested node types are still incomplete.
    Expr() : node(Number{0}) {}
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Expr>)
    Expr(T&& n) : node(std::forward<T>(n)) {}
    Expr(Expr&&) noexcept = default;
    Expr& operator=(Expr&&) noexcept = default;
    // Releases the tree with an explicit stack, so no tree can overflow the
    // call stack when it is destroyed.
    ~Expr();

    template <class T>
    const T* get() const { return std::get_if<T>(&node); }
    template <class T>
    T* get() { return std::get_if<T>(&node); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(node); }
};

}  // namespace cellvet
