#include "audit/reference_walk.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "util/text.h"

namespace cellvet::audit {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

class PrecedentWalk {
public:
    PrecedentWalk(const WorkbookIndex& index, uint32_t own_sheet)
        : index_(index), own_sheet_(own_sheet) {}

    std::vector<uint64_t> keys;

    void walk(const Expr& expr, int depth) {
        if (depth > kMaxNameDepth) return;
        std::visit([&](const auto& node) { visit(node, depth); }, expr.node);
    }

private:
    template <class T>
    void visit(const T& node, int depth) {
        if constexpr (std::is_same_v<T, Expr::CellRef>) {
            if (auto sheet = resolve(node.sheet)) {
                const Cell* cell = index_.workbook().sheets[*sheet].cells.find(CellAddr{node.row, node.col});
                if (cell && cell->formula) keys.push_back(cell_key(*sheet, node.row, node.col));
            }
        } else if constexpr (std::is_same_v<T, Expr::Range>) {
            if (auto sheet = resolve(node.sheet))
                index_.formula_cells_in(*sheet, node.row1, node.col1, node.row2, node.col2, keys);
        } else if constexpr (std::is_same_v<T, Expr::SheetRange>) {
            sheet_range(node);
        } else if constexpr (std::is_same_v<T, Expr::Name>) {
            auto found = index_.find_name(node.name);
            if (!found) return;
            // A name already walked at this depth or shallower adds nothing new.
            auto [seen, first_time] = name_depth_seen_.try_emplace(*found, depth + 1);
            if (!first_time) {
                if (seen->second <= depth + 1) return;
                seen->second = depth + 1;
            }
            if (const Expr* tree = index_.name_tree(*found)) walk(*tree, depth + 1);
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
            for (const Expr& arg : node.args) walk(arg, depth);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
            walk(*node.left, depth);
            walk(*node.right, depth);
        } else if constexpr (std::is_same_v<T, Expr::Unary> || std::is_same_v<T, Expr::Percent>) {
            walk(*node.operand, depth);
        }
    }

    std::optional<uint32_t> resolve(const std::optional<std::string>& sheet) const {
        if (!sheet) return own_sheet_;
        return index_.find_sheet(*sheet);
    }

    void sheet_range(const Expr::SheetRange& r) {
        const auto& sheets = index_.workbook().sheets;
        std::string first = ascii_upper(r.sheet1);
        std::string last = ascii_upper(r.sheet2);
        bool collecting = false;
        for (uint32_t i = 0; i < sheets.size(); ++i) {
            std::string name = ascii_upper(sheets[i].name);
            if (name == first) collecting = true;
            if (collecting) index_.formula_cells_in(i, r.row1, r.col1, r.row2, r.col2, keys);
            if (name == last) break;
        }
    }

    const WorkbookIndex& index_;
    uint32_t own_sheet_;
    std::unordered_map<size_t, int> name_depth_seen_;  // defined name -> shallowest depth walked
};

}  // namespace

std::vector<uint64_t> precedent_set(const WorkbookIndex& index, const Expr& expr, uint32_t sheet) {
    PrecedentWalk walk(index, sheet);
    walk.walk(expr, 0);
    std::sort(walk.keys.begin(), walk.keys.end());
    walk.keys.erase(std::unique(walk.keys.begin(), walk.keys.end()), walk.keys.end());
    return std::move(walk.keys);
}

ExternalRefCounter::ExternalRefCounter(const WorkbookIndex& index)
    : index_(index), memo_(index.workbook().defined_names.size()) {}

uint64_t ExternalRefCounter::count(const Expr& expr, int depth) {
    if (depth > kMaxNameDepth) return 0;
    return std::visit(
        [&](const auto& node) -> uint64_t {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Expr::ExternalCell> || std::is_same_v<T, Expr::ExternalRange>) {
                return 1;
            } else if constexpr (std::is_same_v<T, Expr::Name>) {
                auto found = index_.find_name(node.name);
                return found ? name_count(*found, depth + 1) : 0;
            } else if constexpr (std::is_same_v<T, Expr::Call>) {
                uint64_t n = 0;
                for (const Expr& arg : node.args) n = saturating_add(n, count(arg, depth));
                return n;
            } else if constexpr (std::is_same_v<T, Expr::Binary>) {
                return saturating_add(count(*node.left, depth), count(*node.right, depth));
            } else if constexpr (std::is_same_v<T, Expr::Unary> || std::is_same_v<T, Expr::Percent>) {
                return count(*node.operand, depth);
            } else {
                return 0;
            }
        },
        expr.node);
}

uint64_t ExternalRefCounter::name_count(size_t name, int depth) {
    if (depth > kMaxNameDepth) return 0;
    auto& slot = memo_[name][size_t(depth)];
    if (!slot) {
        const Expr* tree = index_.name_tree(name);
        slot = tree ? count(*tree, depth) : 0;
    }
    return *slot;
}

}  // namespace cellvet::audit
