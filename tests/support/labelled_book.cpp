/*
 * Builds the one-sheet "Plan" workbook through WorkbookBuilder, then sets its merges directly on
 * the built sheet.
 */
#include "support/labelled_book.h"

#include "support/workbook_builder.h"

namespace cellvet::test {

Workbook labelled_book() {
    WorkbookBuilder b;
    b.sheet("Plan");
    b.text("A1", "Cash Flow 2026");
    b.text("B3", "Jan").text("C3", "Feb").text("D3", "   ");
    b.text("A4", "Receipts").number("B4", 100).number("C4", 200).formula("D4", "B4+C4", CellValue::make_number(300));
    // B5 reads Z3, which is never set and so stays blank.
    b.text("A5", "净现金流").formula("B5", "B4-Z3", CellValue::make_number(100)).number("C5", 5);
    b.formula("D5", "B5+1", CellValue::make_number(7));
    b.formula("B6", "B5*2", CellValue::make_number(200));
    // The 100-character row title is the one the label tests expect to see cut.
    b.text("A7", std::string(100, 'x')).number("B7", 1);
    b.formula("C7", "SUM(C4:C5)", CellValue::make_number(205));
    Workbook book = b.build();
    // Merges are set after build(): {1,1,1,4} stands for A1:D1 and {5,1,6,1} for A5:A6.
    book.sheets[0].merges = {CellRange{1, 1, 1, 4}, CellRange{5, 1, 6, 1}};
    return book;
}

}  // namespace cellvet::test
