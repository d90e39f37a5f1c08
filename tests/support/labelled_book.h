// A small cash-flow sheet with the labels an agent reads cells by: a merged
// title over A1:D1, a blank row 2, month headers in row 3 (D3 only spaces),
// row titles in column A with "净现金流" merged over A5:A6, a row title too
// long to echo whole, formulas that agree with their cached values and one
// (D5) that does not, and a blank cell Z3 of the header row that B5 reads.
#pragma once

#include "model/model.h"

namespace cellvet::test {

Workbook labelled_book();

}  // namespace cellvet::test
