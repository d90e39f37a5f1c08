#!/usr/bin/env python3
"""Writes sample.xlsx: a small budget workbook with a few problems an audit flags.

Only the standard library is used, so the sample can be rebuilt anywhere:
    python3 examples/make_sample.py
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets>
<sheet name="Budget" sheetId="1" r:id="rId1"/>
<sheet name="Workings" sheetId="2" state="hidden" r:id="rId2"/>
</sheets>
<definedNames>
<definedName name="TaxRate">Budget!$B$9</definedName>
<definedName name="OldTotal">Budget!#REF!</definedName>
</definedNames>
<calcPr calcId="191029"/>
</workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>"""

STRINGS = ["Item", "Q1", "Q2", "Total", "Rent", "Salaries", "Software", "Travel", "Tax rate", "Tax", "Updated"]


def shared_strings():
    items = "".join(f"<si><t>{s}</t></si>" for s in STRINGS)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            f'count="{len(STRINGS)}" uniqueCount="{len(STRINGS)}">{items}</sst>')


def s(ref, text):
    return f'<c r="{ref}" t="s"><v>{STRINGS.index(text)}</v></c>'


def n(ref, value):
    return f'<c r="{ref}"><v>{value}</v></c>'


def f(ref, formula, cached, kind=None):
    t = f' t="{kind}"' if kind else ""
    v = f"<v>{cached}</v>" if cached is not None else ""
    return f'<c r="{ref}"{t}><f>{formula}</f>{v}</c>'


def sheet(rows):
    body = "".join(f'<row r="{r}">{"".join(cells)}</row>' for r, cells in rows)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            f"<sheetData>{body}</sheetData></worksheet>")


BUDGET = sheet([
    (1, [s("A1", "Item"), s("B1", "Q1"), s("C1", "Q2"), s("D1", "Total")]),
    (2, [s("A2", "Rent"), n("B2", 1200), n("C2", 1200), f("D2", "B2+C2", 2400)]),
    (3, [s("A3", "Salaries"), n("B3", 5000), n("C3", 5200), f("D3", "B3+C3", 10200)]),
    # Breaks the column's pattern: adds Q1 twice.
    (4, [s("A4", "Software"), n("B4", 300), n("C4", 350), f("D4", "B4+B4", 600)]),
    # The cached total is stale: Q2 was edited after the last recalculation.
    (5, [s("A5", "Travel"), n("B5", 400), n("C5", 450), f("D5", "B5+C5", 800)]),
    (6, [s("A6", "Total"), f("B6", "SUM(B2:B5)", 6900), f("C6", "SUM(C2:C5)", 7200),
         f("D6", "SUM(D2:D5)", 14000)]),
    (8, [s("A8", "Tax"), f("B8", "D6*TaxRate", 2800), f("C8", "#REF!*TaxRate", "#REF!", "e")]),
    (9, [s("A9", "Tax rate"), n("B9", 0.2)]),
    (10, [s("A10", "Updated"), f("B10", "NOW()", 46371.5)]),
])

WORKINGS = sheet([
    (1, [f("A1", "B1+1", 1), f("B1", "A1+1", 2)]),
    (2, [f("A2", "Budget!D6/0", "#DIV/0!", "e")]),
])


def main():
    out = os.path.join(HERE, "sample.xlsx")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in [
            ("[Content_Types].xml", CONTENT_TYPES),
            ("_rels/.rels", ROOT_RELS),
            ("xl/workbook.xml", WORKBOOK),
            ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
            ("xl/sharedStrings.xml", shared_strings()),
            ("xl/worksheets/sheet1.xml", BUDGET),
            ("xl/worksheets/sheet2.xml", WORKINGS),
        ]:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    print(out)


if __name__ == "__main__":
    main()
