#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

Seeds are small and made from the project's own fixtures plus a few
hand-written workbooks that reach the rarer corners of the reader (shared and
array formulas, inline strings, external links, defined names, hidden sheets).
Files the fuzzer adds to a corpus are kept; rerunning only rewrites seeds.
    python3 fuzz/make_seeds.py
"""
import hashlib
import io
import json
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def write_seed(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def rels(targets):
    items = "".join(
        f'<Relationship Id="{rid}" Type="{REL_NS}/{kind}" Target="{target}"{mode}/>'
        for rid, kind, target, mode in targets)
    return f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL_NS}">{items}</Relationships>'


def sheet(body, extra=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">'
            f'<dimension ref="A1:D9"/><sheetData>{body}</sheetData>{extra}</worksheet>')


# A workbook that touches most of what the reader knows.
RICH = {
    "xl/workbook.xml": (
        f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
        '<sheet name="Data" sheetId="1" r:id="rId1"/>'
        '<sheet name="Calc &amp; more" sheetId="2" state="hidden" r:id="rId2"/>'
        '<sheet name="Empty" sheetId="3" state="veryHidden" r:id="rId3"/></sheets>'
        '<externalReferences><externalReference r:id="rId5"/></externalReferences>'
        '<definedNames><definedName name="Rate">Data!$B$1</definedName>'
        '<definedName name="Local" localSheetId="1">\'Calc &amp; more\'!$A$1:$A$3</definedName>'
        '<definedName name="Twice">Rate*2</definedName>'
        '<definedName name="Ext">[1]Prices!$A$1</definedName>'
        '<definedName name="Broken">#REF!</definedName></definedNames>'
        '<calcPr calcId="191029" calcMode="manual" fullCalcOnLoad="1"/></workbook>'),
    "xl/_rels/workbook.xml.rels": rels([
        ("rId1", "worksheet", "worksheets/sheet1.xml", ""),
        ("rId2", "worksheet", "/xl/worksheets/sheet2.xml", ""),
        ("rId3", "worksheet", "worksheets/sheet3.xml", ""),
        ("rId4", "sharedStrings", "sharedStrings.xml", ""),
        ("rId5", "externalLink", "externalLinks/externalLink1.xml", ""),
    ]),
    "xl/sharedStrings.xml": (
        f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN_NS}" count="3" uniqueCount="3">'
        '<si><t>Price</t></si><si><r><t>Rich </t></r><r><t xml:space="preserve">text </t></r>'
        '<rPh><t>ignored</t></rPh></si><si><t>&#x1F600; &lt;x&gt;</t></si></sst>'),
    "xl/worksheets/sheet1.xml": sheet(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>0.2</v></c><c r="C1" t="b"><v>1</v></c>'
        '<c r="D1" t="e"><v>#N/A</v></c></row>'
        '<row r="2"><c r="A2"><v>10</v></c><c r="B2"><f t="shared" ref="B2:B5" si="0">A2*Rate</f><v>2</v></c>'
        '<c r="C2" t="str"><f>A2&amp;" units"</f><v>10 units</v></c>'
        '<c r="D2" t="inlineStr"><is><t>inline</t></is></c></row>'
        '<row r="3"><c r="A3"><v>1E+308</v></c><c r="B3"><f t="shared" si="0"/><v>2E+307</v></c>'
        '<c r="C3"><f>SUM(A2:A5)/COUNT(A2:A5)</f><v>5</v></c><c r="D3" t="s"><v>1</v></c></row>'
        '<row><c><v>-0</v></c><c r="B4"><f t="shared" si="0"/><v>0</v></c>'
        '<c r="C4"><f>IF(A4&gt;0,"pos",IFERROR(1/A4,"zero"))</f><v>0</v></c></row>'
        '<row r="5"><c r="A5"><v>3</v></c><c r="B5"><f t="shared" si="0"/><v>0.6</v></c>'
        '<c r="C5"><f t="array" ref="C5:C6">A2:A3*2</f><v>20</v></c><c r="D5"><f>NOW()-TODAY()+RAND()</f><v>0.5</v></c></row>'
        '<row r="7"><c r="A7"><f>[1]Prices!A1+\'Calc &amp; more\'!A1</f><v>4</v></c>'
        '<c r="B7"><f>ROUND(AVERAGE(B2:B5),2)+MAX(A:A)-MIN(1:1)</f><v>1</v></c>'
        '<c r="C7"><f>TEXT(A2,"0.00")&amp;LEN(A1)&amp;UPPER(LEFT(A1,2))</f><v>x</v></c>'
        '<c r="D7" t="e"><f>INDIRECT("A"&amp;ROW())+OFFSET(A1,1,0)</f><v>#REF!</v></c></row>'
        '<row r="9"><c r="A9"><f>A9+1</f><v>0</v></c><c r="B9"><f>Local</f><v>1</v></c>'
        '<c r="C9"><f>VLOOKUP(A2,A2:B5,2,FALSE)</f><v>2</v></c><c r="D9" t="e"><f>Broken+Sheet9!A1</f><v>#REF!</v></c></row>',
        '<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>'
        '<dataValidations count="1"><dataValidation sqref="A2"><formula1>1</formula1></dataValidation></dataValidations>'),
    "xl/worksheets/sheet2.xml": sheet(
        '<row r="1"><c r="A1"><f>B1+1</f><v>1</v></c><c r="B1"><f>A1+1</f><v>2</v></c></row>'
        '<row r="2"><c r="A2"><f>Data!B2*2</f><v>4</v></c><c r="B2" t="d"><v>2026-01-01T00:00:00</v></c></row>'
        '<row r="3"><c r="A3"><f>Data!B3*2</f><v>4</v></c><c r="B3"><f>Data!B3*3</f><v>6</v></c></row>'
        '<row r="4"><c r="A4"><f>Data!B4*2</f><v>0</v></c></row>'),
    "xl/worksheets/sheet3.xml": sheet(""),
    "xl/externalLinks/externalLink1.xml": (
        f'<?xml version="1.0" encoding="UTF-8"?><externalLink xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">'
        '<externalBook r:id="rId1"><sheetNames><sheetName val="Prices"/></sheetNames>'
        '<sheetDataSet><sheetData sheetId="0"><row r="1"><cell r="A1"><v>3</v></cell>'
        '<cell r="B1" t="s"><v>0</v></cell><cell r="C1" t="str"><v> padded </v></cell></row>'
        '</sheetData></sheetDataSet></externalBook></externalLink>'),
    "xl/externalLinks/_rels/externalLink1.xml.rels": rels([
        ("rId1", "externalLinkPath", "file:///C:/books/prices.xlsx", ' TargetMode="External"')]),
}

# A workbook that names its parts the way some writers do: no relationships.
BARE = {
    "xl/workbook.xml": (f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
                        '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'),
    "xl/worksheets/sheet1.xml": sheet('<row r="1"><c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>'),
}


MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"

# Spellings that read one way by prefix text and another by namespace: a
# declaration that looks like a cell type, a foreign attribute that looks
# like a reference, a formula in an ignorable namespace, a foreign default
# namespace, the main namespace under another prefix, and a choice branch.
SPOOF = dict(BARE)
SPOOF["xl/worksheets/sheet1.xml"] = (
    f'<worksheet xmlns="{MAIN_NS}" xmlns:r="{REL_NS}" xmlns:mc="{MC_NS}" xmlns:q="urn:q" mc:Ignorable="q">'
    '<sheetData><row r="1"><c xmlns:t="s" r="A1"><v>1</v></c><c q:r="Z9" r="B1"><v>2</v></c>'
    '<c r="C1"><q:f>A1*100</q:f><v>3</v></c><c r="D1"><f xmlns="urn:evil">A1*100</f><v>4</v></c></row>'
    f'<s:row xmlns:s="{MAIN_NS}" r="2"><s:c r="A2"><s:f>A1*2</s:f><s:v>2</s:v></s:c></s:row>'
    f'<mc:AlternateContent><mc:Choice Requires="q"><row r="3"><c r="A3"><v>5</v></c></row></mc:Choice>'
    '<mc:Fallback><row r="4"><c r="A4"><v>6</v></c></row></mc:Fallback></mc:AlternateContent>'
    '</sheetData></worksheet>')


def with_nul_name(data, name):
    """The archive with the entry `name` + "X" renamed to `name` + NUL, which
    zipfile cannot write: a second entry for one part to a reader that stops
    at the NUL."""
    marked = (name + "X").encode()
    return data.replace(marked, name.encode() + b"\0")


def xlsx_parts(path):
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist()}


def parts_input(parts):
    out = b""
    for name, data in parts.items():
        if isinstance(data, str):
            data = data.encode("utf-8")
        out += b"==> " + name.encode("utf-8") + b" <==\n" + data + b"\n"
    return out


def zipped(parts, method):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


FORMULAS = [
    "1+2*3^2-4/5", "-A1%", "SUM(A1:B2,3)", "IF(A1>0,\"yes\",\"no\")", "'My Sheet'!$A$1&\"x\"",
    "Sheet1!A1:Sheet1!B2", "A:A", "1:1", "$XFD$1048576", "#REF!+1", "{1,2;3,4}", "\"a\"\"b\"",
    "IFERROR(1/0,#N/A)", "ROUND(PI(),2)", "TEXT(A1,\"0.00%\")", "VLOOKUP(A1,B1:C9,2,FALSE)",
    "INDEX(A1:B2,1,2)", "MATCH(3,A1:A9,0)", "AND(TRUE,NOT(FALSE))", "CONCATENATE(A1,B1)",
    "[1]Sheet1!A1", "Rate*2", "A1 B1", "(A1)", "SUMIF(A1:A9,\">2\")", "LEN(LOWER(\"ÄÖ\"))",
    "1E+308*10", "DATE(2026,12,15)", "=A1", "_xlfn.CONCAT(A1)", "A1<>B1", "A1<=B1>=C1",
    "MID(\"abc\",2,1)&LEFT(A1)&RIGHT(A1,2)", "ABS(-1)+INT(2.5)+MOD(7,3)+SQRT(4)+POWER(2,3)",
    "COUNTA(A1:B2)+COUNTBLANK(A1:A3)", "AVERAGE(A1:A3)+MIN(1,2)+MAX(3,4)",
]

MCP_LINES = [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize",
     "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "f", "version": "1"}}},
    {"jsonrpc": "2.0", "method": "notifications/initialized"},
    {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
    {"jsonrpc": "2.0", "id": 3, "method": "ping"},
    {"jsonrpc": "2.0", "id": "s", "method": "tools/call",
     "params": {"name": "audit_workbook", "arguments": {"file": "examples/sample.xlsx"}}},
    {"jsonrpc": "2.0", "id": 4, "method": "tools/call",
     "params": {"name": "recalc_workbook", "arguments": {"file": "examples/sample.xlsx", "tolerance": 1e-9}}},
    {"jsonrpc": "2.0", "id": 5, "method": "tools/call",
     "params": {"name": "diff_workbooks",
                "arguments": {"file_a": "tests/data/diff/before.xlsx", "file_b": "tests/data/diff/after.xlsx"}}},
    {"jsonrpc": "2.0", "id": 6, "method": "tools/call",
     "params": {"name": "list_sheets", "arguments": {"file": "examples/sample.xlsx"}}},
    {"jsonrpc": "2.0", "id": 7, "method": "tools/call",
     "params": {"name": "get_cell", "arguments": {"file": "examples/sample.xlsx", "sheet": "Budget", "cell": "D6"}}},
    {"jsonrpc": "2.0", "id": None, "method": "nope"},
    [{"jsonrpc": "2.0", "id": 8, "method": "ping"}],
]

# Parts that walk the scanner's own paths: declarations, references in text
# and values, line ends, multi-byte text, and the markup it leaves to expat.
SCANNER_PARTS = [
    '\ufeff<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<sst count="2"><si><t>a &amp; b\r\nc</t></si>'
    '<si><r><t xml:space="preserve"> \u00e9\u20ac\U0001F600 </t></r><rPh><t>x</t></rPh></si></sst>',
    "<?xml version='1.0'?><x:worksheet xmlns:x=\"u\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t='s'>"
    "<x:v>0</x:v></x:c><x:c r=\"B1\"><x:f>IF(A1&gt;1,\"&lt;&quot;&apos;\",&#65;&#x42;)</x:f></x:c>"
    "</x:row></x:sheetData></x:worksheet>",
    '<r a="1\t2\n3\r\n4&#10;&#x9;" b=\'"\' c="\'"><c/><!-- note --><c>]]</c><?pi?></r>',
    '<r>\x01</r>', '<r><a></b></r>', '<r a="1" a="2"/>', '<r>&#xFFFE;&#0;</r>', '<r>]]></r>',
]


def main():
    sample = os.path.join(ROOT, "examples", "sample.xlsx")
    before = os.path.join(ROOT, "tests", "data", "diff", "before.xlsx")
    after = os.path.join(ROOT, "tests", "data", "diff", "after.xlsx")
    books = {"sample": xlsx_parts(sample), "before": xlsx_parts(before), "after": xlsx_parts(after),
             "rich": RICH, "bare": BARE, "spoof": SPOOF}

    for path in (sample, before, after):
        with open(path, "rb") as f:
            write_seed("package_fuzz", os.path.basename(path), f.read())
    for name in ("rich", "bare", "spoof"):
        write_seed("package_fuzz", name + "-stored.xlsx", zipped(books[name], zipfile.ZIP_STORED))
        write_seed("package_fuzz", name + "-deflated.xlsx", zipped(books[name], zipfile.ZIP_DEFLATED))
    write_seed("package_fuzz", "rich-bzip2.xlsx", zipped(RICH, zipfile.ZIP_BZIP2))
    write_seed("package_fuzz", "rich-lzma.xlsx", zipped(RICH, zipfile.ZIP_LZMA))
    nul_named = dict(BARE)
    nul_named["xl/worksheets/sheet1.xmlX"] = BARE["xl/worksheets/sheet1.xml"].replace("1/0", "2/0")
    write_seed("package_fuzz", "nul-name.xlsx",
               with_nul_name(zipped(nul_named, zipfile.ZIP_DEFLATED), "xl/worksheets/sheet1.xml"))
    for name in sorted(os.listdir(os.path.join(ROOT, "tests", "data", "zip"))):
        if name.endswith(".zip"):
            with open(os.path.join(ROOT, "tests", "data", "zip", name), "rb") as f:
                write_seed("package_fuzz", name, f.read())

    for name, parts in books.items():
        write_seed("parts_fuzz", name + ".txt", parts_input(parts))
        for part, data in parts.items():
            if part.endswith(".xml") or part.endswith(".rels"):
                digest = hashlib.sha1(part.encode()).hexdigest()[:8]
                write_seed("xml_fuzz", f"{name}-{digest}.xml", data)
                write_seed("xml_scanner_fuzz", f"{name}-{digest}.xml", data)
    write_seed("xml_fuzz", "doctype.xml",
               '<!DOCTYPE r [<!ENTITY e "x">]><r a="&e;">&amp;&#65;&e;<![CDATA[<c>]]><?pi x?><!--c--></r>')
    for i, part in enumerate(SCANNER_PARTS):
        write_seed("xml_scanner_fuzz", f"{i:02}.xml", part)

    for i, formula in enumerate(FORMULAS):
        write_seed("formula_fuzz", f"{i:02}.txt", formula)
    for i, line in enumerate(MCP_LINES):
        write_seed("mcp_line_fuzz", f"{i:02}.json", json.dumps(line, separators=(",", ":")))


if __name__ == "__main__":
    main()
