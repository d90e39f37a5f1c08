// The sheets and defined names of one workbook, bound once and shared by
// every analysis of it: sheets by name, and each defined name parsed once
// with its scope and whether it moves with the cell that uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formula/expr.h"
#include "model/model.h"
#include "util/text.h"

namespace cellvet {

struct BoundName {
    // The text it refers to, without surrounding white space and leading '='.
    std::string_view text;
    std::optional<uint32_t> scope;  // the sheet it is local to; none: the whole workbook
    // Its text has references without '$', which stand relative to the
    // using cell (stored relative to A1).
    bool relative = false;
    std::optional<ExprId> tree;  // in the binding's arena; none when the text does not parse
};

class WorkbookBinding {
public:
    explicit WorkbookBinding(const Workbook& workbook);
    WorkbookBinding(const WorkbookBinding&) = delete;
    WorkbookBinding& operator=(const WorkbookBinding&) = delete;

    const Workbook& workbook() const { return workbook_; }

    // The first sheet whose name equals `name` ignoring ASCII letter case,
    // as the application compares sheet names.
    std::optional<uint32_t> find_sheet(std::string_view name) const;

    // The defined name a formula on sheet `sheet` means by `name` (ASCII case
    // ignored): the one local to that sheet, else the workbook's. With
    // `qualifier` (Sheet2!Rate) the name is looked for as seen from that
    // sheet instead. None when the application shows #NAME?.
    std::optional<uint32_t> find_name(std::string_view name, uint32_t sheet,
                                      std::optional<std::string_view> qualifier = std::nullopt) const;
    // Whether any defined name, of any scope, is called `name`.
    bool has_name(std::string_view name) const { return first_names_.contains(name); }

    size_t name_count() const { return names_.size(); }
    const BoundName& name(uint32_t index) const { return names_[index]; }
    // The parsed text of defined name `index`; none when it does not parse.
    std::optional<Expr> name_tree(uint32_t index) const;

    // The first table whose name or display name equals `name` ignoring
    // ASCII case; null for none.
    const Table* find_table(std::string_view name) const;
    // The first table of `sheet` whose range holds `at`; null for none.
    const Table* table_at(uint32_t sheet, CellAddr at) const;

    // The cached link a reference's book stands for ("1" or "+2": the Nth
    // link of the workbook); null when the file has none such.
    const ExternalLink* find_external_link(std::string_view book) const;
    // Where `sheet` is among the sheets the link lists, ignoring ASCII case.
    static std::optional<uint32_t> find_external_sheet(const ExternalLink& link, std::string_view sheet);

private:
    // A name's key: the sheet it is local to (kWorkbookScope for none) and
    // its name, compared ignoring ASCII case.
    static constexpr uint32_t kWorkbookScope = UINT32_MAX;
    struct ScopedName {
        uint32_t scope;
        std::string_view name;
    };
    struct ScopedNameHash {
        size_t operator()(const ScopedName& key) const {
            return AsciiCaseHash()(key.name) ^ (size_t(key.scope) * 0x9e3779b97f4a7c15ULL);
        }
    };
    struct ScopedNameEqual {
        bool operator()(const ScopedName& a, const ScopedName& b) const {
            return a.scope == b.scope && ascii_iequal(a.name, b.name);
        }
    };

    const Workbook& workbook_;
    std::unordered_map<std::string_view, uint32_t, AsciiCaseHash, AsciiCaseEqual> sheets_;
    std::unordered_map<ScopedName, uint32_t, ScopedNameHash, ScopedNameEqual> scoped_names_;
    std::unordered_map<std::string_view, uint32_t, AsciiCaseHash, AsciiCaseEqual> first_names_;
    std::vector<BoundName> names_;
    ExprArena name_arena_;
    std::unordered_map<std::string_view, uint32_t, AsciiCaseHash, AsciiCaseEqual> tables_;
    std::vector<std::vector<uint32_t>> sheet_tables_;  // per sheet, its tables in workbook order
};

// A defined name's refers_to text without surrounding white space and leading '='.
std::string_view name_formula_text(std::string_view refers_to);

}  // namespace cellvet
