#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/model.h"

namespace cellvet {
namespace {

// Texts of every size a chunk boundary can meet: empty, short, one bigger
// than any chunk; enough of them to fill several chunks.
std::vector<std::string> sample_texts() {
    std::vector<std::string> texts{"", "a", std::string(3 << 20, 'z')};
    for (int i = 0; i < 5000; ++i) texts.push_back("text " + std::to_string(i) + std::string(size_t(i % 300), 'x'));
    return texts;
}

// The reader leaves cells viewing their sheet's store; those views must
// survive every way the workbook is handed on (moved, copied, a sheet taken
// out of it), which ASan checks here.
TEST(TextStore, ViewsOutliveMovesAndCopiesOfTheirOwners) {
    const std::vector<std::string> texts = sample_texts();
    Workbook first;
    {
        Sheet sheet;
        for (uint32_t i = 0; i < texts.size(); ++i) {
            CellText text = sheet.texts->add(texts[i]);
            sheet.cells.insert_or_assign({i + 1, 1}, Cell{CellValue::make_text(text), sheet.texts->add("=" + texts[i])});
        }
        first.sheets.push_back(std::move(sheet));
    }
    Workbook moved = std::move(first);
    Workbook copied = moved;
    Sheet alone = moved.sheets[0];
    moved = Workbook{};
    for (const Sheet* sheet : {&copied.sheets[0], &alone}) {
        ASSERT_EQ(sheet->cells.size(), texts.size());
        uint32_t i = 0;
        for (const auto& [addr, cell] : sheet->cells) {
            EXPECT_FALSE(cell.value.text.owns_record());
            ASSERT_EQ(cell.value.text, texts[i]);
            ASSERT_EQ(*cell.formula, "=" + texts[i]);
            ++i;
        }
    }
}

// Loose texts (tests, external link caches) own their record: copies are
// deep, views stay views, and overwriting a text value with another kind
// releases it (ASan reports a leak otherwise).
TEST(CellText, OwnedAndViewedValuesCopyAndAssignSafely) {
    TextStore store;
    const CellValue kinds[] = {
        CellValue::empty(),
        CellValue::make_number(2.5),
        CellValue::make_bool(true),
        CellValue::make_text(std::string(100, 'o')),
        CellValue::make_error("#REF!"),
        CellValue::make_text(store.add("viewed")),
        CellValue::make_text(""),
    };
    for (const CellValue& from : kinds) {
        for (const CellValue& over : kinds) {
            CellValue copy = from;
            EXPECT_EQ(copy, from);
            if (from.holds_text()) {
                EXPECT_EQ(copy.text.owns_record(), from.text.owns_record());
                if (copy.text.owns_record() && !from.text.empty()) {
                    EXPECT_NE(copy.text.data(), from.text.data());
                }
            }
            CellValue target = over;
            target = copy;
            EXPECT_EQ(target, from);
            CellValue moved_to = over;
            moved_to = std::move(copy);
            EXPECT_EQ(moved_to, from);
            target = target;
            EXPECT_EQ(target, from);
        }
    }
}

TEST(CellText, FormulaPresenceIsKeptApartFromItsText) {
    std::optional<std::string> none;
    Cell plain{CellValue::make_number(1), none};
    EXPECT_FALSE(plain.formula);
    EXPECT_EQ(plain.formula.copy(), std::nullopt);
    Cell with{CellValue::make_number(1), std::string("A1+1")};  // the temporary is copied, not viewed
    ASSERT_TRUE(with.formula);
    EXPECT_EQ(*with.formula, "A1+1");
    EXPECT_EQ(with.formula->size(), 4u);
    EXPECT_EQ(with.formula.copy(), std::optional<std::string>("A1+1"));
    EXPECT_FALSE(plain.formula == with.formula);
    EXPECT_TRUE(CellText() == CellText());
    EXPECT_FALSE(CellText() == CellText(""));
}

}  // namespace
}  // namespace cellvet
