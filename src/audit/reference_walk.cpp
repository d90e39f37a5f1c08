#include "audit/reference_walk.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "audit/pending_cells.h"
#include "bind/structured_ref.h"
#include "util/saturating.h"
#include "util/text.h"

namespace cellvet::audit {
namespace {

// The sheets a 3-D reference collects: from its first sheet up to its last
// one; to the end when the last is missing, none when it comes first.
std::optional<std::pair<uint32_t, uint32_t>> sheet_span(const WorkbookBinding& binding, const Expr::SheetRange& r) {
    const std::optional<uint32_t> begin = binding.find_sheet(r.sheet1);
    if (!begin) return std::nullopt;
    const std::optional<uint32_t> end = binding.find_sheet(r.sheet2);
    if (!end) return std::pair{*begin, uint32_t(binding.workbook().sheets.size() - 1)};
    if (*end < *begin) return std::nullopt;
    return std::pair{*begin, *end};
}

// [1]!Fn(): a function of another book.
bool is_external_call(std::string_view name) {
    return !name.empty() && name.front() == '[' && !name.starts_with("[0]!");
}

class ItemCollector {
public:
    ItemCollector(const WorkbookIndex& index, uint32_t own_sheet, CellAddr own_cell, std::vector<RefItem>& out)
        : index_(index), own_sheet_(own_sheet), own_cell_(own_cell), out_(out), first_(out.size()) {}

    // `one_value`: the expression stands where a single value is wanted (the
    // whole of an ordinary formula, an operand), so a range there gives only
    // the cell in the formula's own row or column, as the application reads
    // it. Arguments of functions keep their whole ranges.
    void walk(const Expr& expr, bool one_value) {
        expr.visit([&](const auto& node) { visit(node, one_value); });
    }

private:
    template <class T>
    void visit(const T& node, bool one_value) {
        if constexpr (std::is_same_v<T, Expr::CellRef>) {
            if (auto sheet = resolve(node.sheet)) add_cell(*sheet, node.row, node.col);
        } else if constexpr (std::is_same_v<T, Expr::Range>) {
            if (auto sheet = resolve(node.sheet)) add_range(*sheet, node.row1, node.col1, node.row2, node.col2, one_value);
        } else if constexpr (std::is_same_v<T, Expr::SheetRange>) {
            if (auto span = sheet_span(index_.binding(), node))
                out_.push_back(RefItem{RefItem::Kind::Sheets, span->first, span->second, node.row1, node.col1,
                                       node.row2, node.col2});
        } else if constexpr (std::is_same_v<T, Expr::StructRef>) {
            if (auto area = resolve_struct_ref(index_.binding(), node, own_sheet_, own_cell_)) {
                const CellRange& a = area->area;
                add_range(area->sheet, a.first_row, a.first_col, a.last_row, a.last_col, one_value);
            }
        } else if constexpr (std::is_same_v<T, Expr::ExternalName>) {
            // [0]!Name is a name of this very book.
            if (node.book == "0" && !node.sheet)
                if (auto found = index_.binding().find_name(node.name, own_sheet_)) add_name(*found, one_value);
        } else if constexpr (std::is_same_v<T, Expr::Name>) {
            if (auto found = index_.binding().find_name(node.name, own_sheet_, node.sheet)) add_name(*found, one_value);
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
            for (size_t i = 0; i < node.args.size(); ++i)
                if (!unread_argument(node, i)) walk(node.args[i], reads_one_value(node, i, one_value));
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
            // The reference operators build references; the others read values.
            bool operands = !is_reference_operator(node.op);
            walk(node.left, operands);
            walk(node.right, operands);
        } else if constexpr (std::is_same_v<T, Expr::Unary> || std::is_same_v<T, Expr::Percent>) {
            walk(node.operand, true);
        }
    }

    // IF and CHOOSE take one value to choose by and pass the argument they
    // choose on as their own value; IFERROR and IFNA pass either on. Other
    // functions keep their arguments' whole ranges.
    static bool reads_one_value(const Expr::Call& call, size_t argument, bool one_value) {
        if (call.name == "IF" || call.name == "CHOOSE") return argument == 0 || one_value;
        if (call.name == "IFERROR" || call.name == "IFNA" || call.name == "_XLFN.IFNA") return one_value;
        return false;
    }

    static bool is_reference_operator(BinaryOp op) {
        return op == BinaryOp::Range || op == BinaryOp::Union || op == BinaryOp::Intersect;
    }

    // Only formula cells are ever precedents, and the workbook does not
    // change: a reference to anything else is dropped here.
    void add_cell(uint32_t sheet, uint32_t row, uint32_t col) {
        const Cell* cell = index_.workbook().sheets[sheet].cells.find(CellAddr{row, col});
        if (!cell || !cell->formula) return;
        RefItem item{RefItem::Kind::Cell, sheet, sheet, row, col, row, col};
        if (out_.size() > first_ && same(out_.back(), item)) return;
        out_.push_back(item);
    }

    // A range read as one value is the one cell it meets in the formula's
    // row or column; none when the formula lies beside it (#VALUE!).
    void add_range(uint32_t sheet, uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, bool one_value) {
        if (!one_value) {
            out_.push_back(RefItem{RefItem::Kind::Range, sheet, sheet, row1, col1, row2, col2});
            return;
        }
        if (auto cell = CellRange{row1, col1, row2, col2}.meeting(own_cell_)) add_cell(sheet, cell->row, cell->col);
    }

    // last_sheet marks a name read as one value, whose ranges meet the
    // formula's row or column in turn.
    void add_name(size_t name, bool one_value) {
        out_.push_back(RefItem{RefItem::Kind::Name, uint32_t(name), one_value ? 1u : 0u, 0, 0, 0, 0});
    }

    // Whether argument i names cells without reading them: ROW, COLUMN,
    // ROWS, COLUMNS and AREAS use only where a reference lies, INDEX reads
    // only the one cell it picks from its first argument, OFFSET only the
    // cells it moves to from its base, and CELL asked for a cell's place or
    // format ("width", "col", …) reads no value. The application finds cycles
    // as it computes, so these close none: a loan schedule's
    // INDEX(Table[Ending balance],ROW()-1) is no cycle, though the column
    // holds the formula's own row; nor is =CELL("width",A:A) in column A.
    static bool unread_argument(const Expr::Call& call, size_t i) {
        if (call.name == "ROW" || call.name == "COLUMN" || call.name == "ROWS" || call.name == "COLUMNS" ||
            call.name == "AREAS")
            return true;
        if (call.name == "INDEX" || call.name == "OFFSET") return i == 0;
        if (call.name != "CELL" || i != 1) return false;
        const auto info = call.args[0].get<Expr::Text>();
        if (!info) return false;
        static constexpr std::string_view kPlaceOrFormat[] = {"address", "col",    "color",  "filename", "format",
                                                             "parentheses", "prefix", "protect", "row", "width"};
        const std::string lower = ascii_lower(info->text);
        return std::find(std::begin(kPlaceOrFormat), std::end(kPlaceOrFormat), lower) != std::end(kPlaceOrFormat);
    }

    std::optional<uint32_t> resolve(const std::optional<std::string_view>& sheet) const {
        if (!sheet) return own_sheet_;
        return index_.binding().find_sheet(*sheet);
    }

    static bool same(const RefItem& a, const RefItem& b) {
        return a.kind == b.kind && a.sheet == b.sheet && a.row1 == b.row1 && a.col1 == b.col1;
    }

    const WorkbookIndex& index_;
    uint32_t own_sheet_;
    CellAddr own_cell_;
    std::vector<RefItem>& out_;
    size_t first_;  // this formula's first item in out_
};

class PrecedentCollector {
public:
    PrecedentCollector(const WorkbookIndex& index, uint32_t own_sheet, CellAddr own_cell, WorkBudget* budget,
                       PendingCells* pending)
        : index_(index), own_sheet_(own_sheet), own_cell_(own_cell), budget_(budget), pending_(pending) {}

    std::vector<uint64_t> keys;

    void items(const RefItem* begin, const RefItem* end, int depth) {
        for (const RefItem* it = begin; it != end; ++it) {
            if (budget_ && !budget_->spend(1)) return;
            const RefItem& r = *it;
            switch (r.kind) {
                case RefItem::Kind::Cell: keys.push_back(sheet_cell_key(r.sheet, r.row1, r.col1)); break;
                case RefItem::Kind::Range:
                case RefItem::Kind::Sheets:
                    // A rectangle met again (the same range written many
                    // times, or reached through several names) adds nothing.
                    if (!expanded_.insert(rect_key(r)).second) break;
                    for (uint32_t s = r.sheet; s <= r.last_sheet; ++s) {
                        size_t before = keys.size();
                        if (pending_)
                            pending_->pending_in(s, r.row1, r.col1, r.row2, r.col2, keys);
                        else
                            index_.formula_cells_in(s, r.row1, r.col1, r.row2, r.col2, keys);
                        if (budget_ && !budget_->spend(keys.size() - before)) return;
                    }
                    break;
                case RefItem::Kind::Name: follow(r.sheet, r.last_sheet != 0, depth + 1); break;
            }
        }
    }

private:
    struct RectKey {
        uint32_t sheet, last_sheet, row1, col1, row2, col2;
        bool operator==(const RectKey&) const = default;
    };
    struct RectHash {
        size_t operator()(const RectKey& k) const {
            uint64_t h = (uint64_t(k.sheet) << 32 | k.last_sheet) * 0x9e3779b97f4a7c15ULL;
            h ^= (uint64_t(k.row1) << 32 | k.col1) + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
            h ^= (uint64_t(k.row2) << 32 | k.col2) + 0x94d049bb133111ebULL + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };
    static RectKey rect_key(const RefItem& r) {
        uint32_t last = r.kind == RefItem::Kind::Sheets ? r.last_sheet : r.sheet;
        return RectKey{r.sheet, last, r.row1, r.col1, r.row2, r.col2};
    }

    void follow(size_t name, bool one_value, int depth) {
        if (depth > kMaxNameDepth) return;
        // A name already followed the same way, at this depth or a
        // shallower one, adds nothing new.
        auto [seen, first_time] = name_depth_seen_.try_emplace(NameUse{name, one_value}, depth);
        if (!first_time) {
            if (seen->second <= depth) return;
            seen->second = depth;
        }
        const std::optional<Expr> tree = index_.binding().name_tree(uint32_t(name));
        if (!tree) return;
        std::vector<RefItem> sub;
        collect_ref_items(index_, *tree, own_sheet_, sub, own_cell_, one_value);
        items(sub.data(), sub.data() + sub.size(), depth);
    }

    const WorkbookIndex& index_;
    uint32_t own_sheet_;
    CellAddr own_cell_;
    WorkBudget* budget_;
    PendingCells* pending_;
    struct NameUse {
        size_t name;
        bool one_value;
        bool operator==(const NameUse&) const = default;
    };
    struct NameUseHash {
        size_t operator()(const NameUse& u) const { return std::hash<size_t>()(u.name * 2 + (u.one_value ? 1 : 0)); }
    };
    std::unordered_map<NameUse, int, NameUseHash> name_depth_seen_;  // name and use -> shallowest depth followed
    std::unordered_set<RectKey, RectHash> expanded_;
};

}  // namespace

void collect_ref_items(const WorkbookIndex& index, const Expr& expr, uint32_t own_sheet, std::vector<RefItem>& out,
                       CellAddr own_cell, bool one_value) {
    ItemCollector(index, own_sheet, own_cell, out).walk(expr, one_value);
}

std::vector<uint64_t> precedent_set(const WorkbookIndex& index, const RefItem* begin, const RefItem* end,
                                    uint32_t own_sheet, CellAddr own_cell, WorkBudget* budget,
                                    PendingCells* pending) {
    PrecedentCollector collector(index, own_sheet, own_cell, budget, pending);
    collector.items(begin, end, 0);
    std::vector<uint64_t>& keys = collector.keys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return std::move(keys);
}

ExternalRefCounter::ExternalRefCounter(const WorkbookIndex& index) : index_(index) {}

uint64_t ExternalRefCounter::count(const Expr& expr, uint32_t own_sheet, int depth) {
    if (depth > kMaxNameDepth) return 0;
    // Which name a formula means depends on its sheet; counts are kept for
    // one sheet at a time, as formulas come in sheet order.
    if (own_sheet != memo_sheet_) {
        memo_.clear();
        memo_sheet_ = own_sheet;
    }
    return expr.visit([&](const auto& node) -> uint64_t {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Expr::ExternalCell> || std::is_same_v<T, Expr::ExternalRange>) {
                return 1;
            } else if constexpr (std::is_same_v<T, Expr::ExternalName>) {
                if (node.book != "0" || node.sheet) return 1;
                auto found = index_.binding().find_name(node.name, own_sheet);
                return found ? name_count(*found, own_sheet, depth + 1) : 0;
            } else if constexpr (std::is_same_v<T, Expr::Name>) {
                auto found = index_.binding().find_name(node.name, own_sheet, node.sheet);
                return found ? name_count(*found, own_sheet, depth + 1) : 0;
            } else if constexpr (std::is_same_v<T, Expr::Call>) {
                uint64_t n = is_external_call(node.name) ? 1 : 0;
                for (const Expr& arg : node.args) n = saturating_add(n, count(arg, own_sheet, depth));
                return n;
            } else if constexpr (std::is_same_v<T, Expr::Binary>) {
                return saturating_add(count(node.left, own_sheet, depth), count(node.right, own_sheet, depth));
            } else if constexpr (std::is_same_v<T, Expr::Unary> || std::is_same_v<T, Expr::Percent>) {
                return count(node.operand, own_sheet, depth);
            } else {
                return 0;
            }
        });
}

uint64_t ExternalRefCounter::name_count(uint32_t name, uint32_t own_sheet, int depth) {
    if (depth > kMaxNameDepth) return 0;
    const uint64_t key = uint64_t(name) * (kMaxNameDepth + 1) + uint64_t(depth);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    const std::optional<Expr> tree = index_.binding().name_tree(name);
    const uint64_t n = tree ? count(*tree, own_sheet, depth) : 0;
    memo_.insert_or_assign(key, n);
    return n;
}

}  // namespace cellvet::audit
