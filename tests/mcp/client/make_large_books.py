#!/usr/bin/env python3
"""Writes two large workbooks into DIR for the MCP client test: old.xlsx and
new.xlsx, each one sheet named in Chinese with a header row, ROWS data rows
and about 4 audit findings and 4.5 formulas a row, scattered so that grouping
cannot fold them all; new.xlsx changes almost 5 cells a row. Standard library
only:  python3 make_large_books.py DIR [ROWS]   (default 25000 rows: over
100,000 findings, 112,500 formulas and 120,000 changes).
"""
import os
import sys
import zipfile

# The package parts every one-sheet test workbook shares.
from make_many_findings import CONTENT_TYPES, ROOT_RELS, WORKBOOK_RELS

SHEET = "收入表 2026"

WORKBOOK = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="{SHEET}" sheetId="1" r:id="rId1"/></sheets>
<definedNames><definedName name="汇率">'{SHEET}'!$A$2</definedName></definedNames>
</workbook>"""

def text(ref, value):
    return f'<c r="{ref}" t="inlineStr"><is><t>{value}</t></is></c>'


def num(ref, value):
    return f'<c r="{ref}"><v>{value}</v></c>'


def formula(ref, body, cached, kind=None):
    t = f' t="{kind}"' if kind else ""
    return f'<c r="{ref}"{t}><f>{body}</f><v>{cached}</v></c>'


def row(r, new):
    i = r - 1
    a = i * 3 if new else i  # every input changes in the new book
    cells = [num(f"A{r}", a)]
    # B: a stale cached value on every other row (mismatch, stale_cached_value).
    cells.append(formula(f"B{r}", f"A{r}*2", a * 2 + (1 if r % 2 else 0)))
    # C: arithmetic on the blank column Z (a blank input: no finding), value ok.
    cells.append(formula(f"C{r}", f"A{r}+Z{r}", a))
    # D: a row label, changed in the new book.
    cells.append(text(f"D{r}", f"净现金流 {i}{' 新' if new else ''}"))
    # E: a cached error on two rows in three, scattered.
    if r % 3:
        cells.append(formula(f"E{r}", f"A{r}/0", "#DIV/0!", "e"))
    else:
        cells.append(formula(f"E{r}", f"A{r}+1", a + 1))
    # F: a volatile function; G: a deleted reference on every other row,
    # rewritten in the new book.
    cells.append(formula(f"F{r}", f"NOW()+A{r}", 46000 + r))
    if r % 2 == 0:
        cells.append(formula(f"G{r}", f"A{r}+#REF!" if not new else f"A{r}-#REF!", "#REF!", "e"))
    return f'<row r="{r}">{"".join(cells)}</row>'


def sheet(rows, new):
    header = '<row r="1">' + "".join(
        text(f"{col}1", label) for col, label in zip("ABCDEFG", ["金额", "两倍", "合计", "说明", "比率", "时间", "差额"])) + "</row>"
    body = "".join(row(r, new) for r in range(2, rows + 2))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            f"<sheetData>{header}{body}</sheetData></worksheet>")


def write(path, rows, new):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        z.writestr("xl/worksheets/sheet1.xml", sheet(rows, new))


if __name__ == "__main__":
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 25000
    write(os.path.join(out, "old.xlsx"), rows, False)
    write(os.path.join(out, "new.xlsx"), rows, True)
