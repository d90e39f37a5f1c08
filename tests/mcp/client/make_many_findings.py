#!/usr/bin/env python3
"""Writes many_findings.xlsx: one sheet whose audit has about 2,000 findings,
most of them repeated down copied columns, some scattered, so that grouped and
budgeted MCP results need several pages. Standard library only:
    python3 tests/mcp/client/make_many_findings.py
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS = 400

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets>
</workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
</Relationships>"""


def n(ref, value):
    return f'<c r="{ref}"><v>{value}</v></c>'


def f(ref, formula, cached, kind=None):
    t = f' t="{kind}"' if kind else ""
    return f'<c r="{ref}"{t}><f>{formula}</f><v>{cached}</v></c>'


def row(r):
    cells = [n(f"A{r}", r)]
    # B: a copied formula with a deleted reference (one error per cell).
    cells.append(f(f"B{r}", f"A{r}+#REF!", "#REF!", "e"))
    # C: a date that changes every day (one warning per cell).
    cells.append(f(f"C{r}", f"TODAY()+A{r}", 46000 + r))
    # E: every seventh row differs from the column, so runs break there.
    formula = f"A{r}*3" if r % 7 == 0 else f"A{r}*2"
    cells.append(f(f"E{r}", formula, r * 3 if r % 7 == 0 else r * 2))
    # F: scattered cached errors that no run can merge.
    if r % 3 == 0:
        cells.append(f(f"F{r}", f"A{r}/0", "#DIV/0!", "e"))
    # G: a volatile function in every cell.
    cells.append(f(f"G{r}", f"NOW()+A{r}", 46000 + r))
    return f'<row r="{r}">{"".join(cells)}</row>'


def main():
    body = "".join(row(r) for r in range(1, ROWS + 1))
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             f"<sheetData>{body}</sheetData></worksheet>")
    out = os.path.join(HERE, "many_findings.xlsx")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in [
            ("[Content_Types].xml", CONTENT_TYPES),
            ("_rels/.rels", ROOT_RELS),
            ("xl/workbook.xml", WORKBOOK),
            ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
            ("xl/worksheets/sheet1.xml", sheet),
        ]:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    print(out)


if __name__ == "__main__":
    main()
