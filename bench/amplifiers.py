#!/usr/bin/env python3
"""Small workbooks that ask for a lot of work, and a runner that times them.

Each case is a generator taking a scale (1 to 10); the file stays small while
the work it asks for grows with the scale. The runner runs cellvet on each
case at the given scales under /usr/bin/time -v and prints wall time, peak
RSS and exit status, so that growth from 1x to 10x can be read off at once.

  bench/amplifiers.py generate CASE SCALE OUT.xlsx
  bench/amplifiers.py run CELLVET [--cases a,b] [--scales 1,2,5,10] [--jobs audit,recalc,align]

The job `align` is `diff --align` of the case's workbook with itself.

Cases:
  many_cells     sheets of 1,048,576 cells of =1, 1.2 sheets per scale step
  range_copies   one SUM over 100,000 formula cells, its range written 500 x scale times
  sums_of_sums   N = 1,000 x scale formulas, each summing the same N formula cells
  names          10,000 x scale defined names, each used by one formula
  name_refs      100,000 defined names, 100 x scale formulas of 300 name references each
  sheet_refs     1,000 sheets, 2,000 x scale formulas of 800 references to other sheets each
  shared_formula a shared formula of 100 KiB x scale copied to 100 cells
  xml_token      one attribute of 9 MB x scale in the workbook part
  running_totals N = 1,000 x scale formulas, each summing the formulas above it
  text_compare   4,000 x scale formulas comparing a 10 MB inline string with itself
  thread_cells   8 sheets of 104,857 x scale cells each (at 10x past the workbook's cell cap)
  thread_sheets  16 sheets of 1.2 MB x scale of XML each (few cells, much white space)
  lying_sheets   16 sheets of 5 MB x scale of XML each, whose entries declare 1,000 bytes
  sparse_sheets  500 x scale sheets of 3 cells, one of them in the grid's last row (for --jobs align)

`--threads N` is passed on to cellvet (run a case with 1 and 16 to see what
threads cost in memory).
"""
import io
import os
import re
import subprocess
import sys
import tempfile
import zipfile

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '</Types>')
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
    'officeDocument" Target="xl/workbook.xml"/></Relationships>')
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def column(n):
    s = ''
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def workbook(sheet_bodies, names='', workbook_extra=''):
    """The bytes of an .xlsx whose sheets hold the given <sheetData> bodies
    (strings or iterables of strings, so that big sheets stream)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', ROOT_RELS)
        sheets = ''.join(f'<sheet name="S{i + 1}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
                         for i in range(len(sheet_bodies)))
        defined = f'<definedNames>{names}</definedNames>' if names else ''
        z.writestr('xl/workbook.xml',
                   f'<workbook {NS}{workbook_extra}><sheets>{sheets}</sheets>{defined}</workbook>')
        rels = ''.join(
            f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            f'relationships/worksheet" Target="worksheets/sheet{i + 1}.xml"/>' for i in range(len(sheet_bodies)))
        z.writestr('xl/_rels/workbook.xml.rels',
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'{rels}</Relationships>')
        for i, body in enumerate(sheet_bodies):
            with z.open(f'xl/worksheets/sheet{i + 1}.xml', 'w', force_zip64=True) as part:
                part.write(f'<worksheet {NS}><sheetData>'.encode())
                for piece in ([body] if isinstance(body, str) else body):
                    part.write(piece.encode())
                part.write(b'</sheetData></worksheet>')
    return buf.getvalue()


def rows(cells_by_row):
    """<row> elements from (row, [(col, inner xml of <c>)]) pairs."""
    for r, cells in cells_by_row:
        yield f'<row r="{r}">' + ''.join(f'<c r="{column(c)}{r}">{inner}</c>' for c, inner in cells) + '</row>'


def many_cells(scale):
    # 1.2 sheets per step: 1x is one full sheet, 10x twelve.
    sheets = max(1, round(1.2 * scale))
    def sheet():
        for r in range(1, 1024 + 1):
            yield f'<row r="{r}">' + ''.join(f'<c r="{column(c)}{r}"><f>1</f><v>1</v></c>'
                                            for c in range(1, 1024 + 1)) + '</row>'
    return workbook([sheet() for _ in range(sheets)])


def range_copies(scale):
    n = 100_000
    copies = 500 * scale
    formula = 'SUM(' + ','.join(['$B$1:$B$100000'] * copies) + ')'
    def body():
        yield f'<row r="1"><c r="A1"><f>{formula}</f><v>0</v></c>' \
              '<c r="B1"><f t="shared" ref="B1:B100000" si="0">1</f><v>1</v></c></row>'
        for r in range(2, n + 1):
            yield f'<row r="{r}"><c r="B{r}"><f t="shared" si="0"/><v>1</v></c></row>'
    return workbook([body()])


def sums_of_sums(scale):
    n = 1000 * scale
    def body():
        yield f'<row r="1"><c r="A1"><f t="shared" ref="A1:A{n}" si="0">SUM($B$1:$B${n})</f><v>{n}</v></c>' \
              f'<c r="B1"><f t="shared" ref="B1:B{n}" si="1">1</f><v>1</v></c></row>'
        for r in range(2, n + 1):
            yield f'<row r="{r}"><c r="A{r}"><f t="shared" si="0"/><v>{n}</v></c>' \
                  f'<c r="B{r}"><f t="shared" si="1"/><v>1</v></c></row>'
    return workbook([body()])


def running_totals(scale):
    n = 1000 * scale
    def body():
        yield '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f>A1</f><v>1</v></c></row>'
        for r in range(2, n + 1):
            yield f'<row r="{r}"><c r="A{r}"><v>1</v></c><c r="B{r}"><f>SUM($B$1:B{r - 1})+A{r}</f><v>0</v></c></row>'
    return workbook([body()])


def names(scale):
    n = 10_000 * scale
    defined = ''.join(f'<definedName name="Name_{i}">S1!$A${i % 1000 + 1}</definedName>' for i in range(n))
    def body():
        for r in range(1, n + 1):
            yield f'<row r="{r}"><c r="B{r}"><f>Name_{r - 1}+1</f><v>0</v></c></row>'
    return workbook([body()], names=defined)


def name_refs(scale):
    n = 100_000
    defined = ''.join(f'<definedName name="Name_{i}">S1!$A${i % 1000 + 1}</definedName>' for i in range(n))
    def body():
        for r in range(1, 100 * scale + 1):
            # Sums of 100 arguments: a chain of 300 operators is deeper than formulas may nest.
            refs = '+'.join('SUM(' + ','.join(f'Name_{(r * 300 + k) * 7919 % n}' for k in range(g, g + 100)) + ')'
                            for g in range(0, 300, 100))
            yield f'<row r="{r}"><c r="B{r}"><f>{refs}</f><v>0</v></c></row>'
    return workbook([body()], names=defined)


def sheet_refs(scale):
    # Each reference names one of 1,000 sheets; one shared formula fills a
    # column of the last sheet.
    sheets = 1000
    n = 2000 * scale
    refs = '+'.join('SUM(' + ','.join(f'S{k % (sheets - 1) + 1}!A1' for k in range(g, g + 100)) + ')'
                    for g in range(0, 800, 100))
    last = f'<row r="1"><c r="A1"><f t="shared" ref="A1:A{n}" si="0">{refs}</f><v>0</v></c></row>' + \
        ''.join(f'<row r="{r}"><c r="A{r}"><f t="shared" si="0"/><v>0</v></c></row>' for r in range(2, n + 1))
    return workbook(['<row r="1"><c r="A1"><v>1</v></c></row>'] * (sheets - 1) + [last])


def shared_formula(scale):
    # A long sum of relative references, copied down by a shared formula.
    size = 100 * 1024 * scale
    terms = []
    length = 0
    k = 0
    while length < size:
        term = f'C{k % 1000 + 1}'
        terms.append(term)
        length += len(term) + 1
        k += 1
    master = '+'.join(terms)
    body = f'<row r="1"><c r="A1"><f t="shared" ref="A1:A100" si="0">{master}</f><v>0</v></c></row>' + \
        ''.join(f'<row r="{r}"><c r="A{r}"><f t="shared" si="0"/><v>0</v></c></row>' for r in range(2, 101))
    return workbook([body])


def xml_token(scale):
    big = 'x' * (9_000_000 * scale)
    return workbook(['<row r="1"><c r="A1"><v>1</v></c></row>'], workbook_extra=f' foo="{big}"')


def text_compare(scale):
    big = 'x' * 10_000_000
    def body():
        yield f'<row r="1"><c r="A1" t="inlineStr"><is><t>{big}</t></is></c></row>'
        for r in range(2, 4_000 * scale + 2):
            yield f'<row r="{r}"><c r="B{r}" t="b"><f>$A$1=$A$1</f><v>1</v></c></row>'
    return workbook([body()])


def padded_sheet(padding):
    # White space between rows: bytes to read and hold, nothing to keep.
    yield '<row r="1"><c r="A1"><v>1</v></c></row>'
    chunk = ' ' * 1_000_000
    for _ in range(padding // len(chunk)):
        yield chunk
    yield '<row r="2"><c r="A2"><f>A1+1</f><v>2</v></c></row>'


def thread_cells(scale):
    rows_per_sheet = 1024 * scale // 10 or 1
    def sheet():
        for r in range(1, rows_per_sheet + 1):
            yield f'<row r="{r}">' + '<c><v>1</v></c>' * 1024 + '</row>'
    return workbook([sheet() for _ in range(8)])


def thread_sheets(scale):
    return workbook([padded_sheet(1_200_000 * scale) for _ in range(16)])


def lie_about_sizes(data, prefix, declared):
    """The archive with every entry under `prefix` declaring `declared`
    uncompressed bytes, in its local header and in the central directory."""
    data = bytearray(data)
    end = data.rfind(b'PK\x05\x06')
    count = int.from_bytes(data[end + 10:end + 12], 'little')
    pos = int.from_bytes(data[end + 16:end + 20], 'little')
    for _ in range(count):
        name_len, extra_len, comment_len = (int.from_bytes(data[pos + k:pos + k + 2], 'little') for k in (28, 30, 32))
        name = bytes(data[pos + 46:pos + 46 + name_len]).decode()
        if name.startswith(prefix):
            data[pos + 24:pos + 28] = declared.to_bytes(4, 'little')
            local = int.from_bytes(data[pos + 42:pos + 46], 'little')
            data[local + 22:local + 26] = declared.to_bytes(4, 'little')
        pos += 46 + name_len + extra_len + comment_len
    return bytes(data)


def lying_sheets(scale):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', ROOT_RELS)
        sheets = ''.join(f'<sheet name="S{i + 1}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i in range(16))
        z.writestr('xl/workbook.xml', f'<workbook {NS}><sheets>{sheets}</sheets></workbook>')
        rels = ''.join(
            f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            f'relationships/worksheet" Target="worksheets/sheet{i + 1}.xml"/>' for i in range(16))
        z.writestr('xl/_rels/workbook.xml.rels',
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'{rels}</Relationships>')
        xml = f'<worksheet {NS}><sheetData>' + ''.join(padded_sheet(5_000_000 * scale)) + \
            '</sheetData></worksheet>'
        for i in range(16):
            z.writestr(f'xl/worksheets/sheet{i + 1}.xml', xml)
    return lie_about_sizes(buf.getvalue(), 'xl/worksheets/', 1000)


def sparse_sheets(scale):
    body = ('<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="B2"><v>2</v></c></row>'
            '<row r="1048576"><c r="XFD1048576"><v>3</v></c></row>')
    return workbook([body] * (500 * scale))


CASES = {
    'many_cells': many_cells,
    'range_copies': range_copies,
    'sums_of_sums': sums_of_sums,
    'running_totals': running_totals,
    'names': names,
    'name_refs': name_refs,
    'sheet_refs': sheet_refs,
    'shared_formula': shared_formula,
    'xml_token': xml_token,
    'text_compare': text_compare,
    'thread_cells': thread_cells,
    'thread_sheets': thread_sheets,
    'lying_sheets': lying_sheets,
    'sparse_sheets': sparse_sheets,
}


def measure(cmd):
    """(wall seconds, processor seconds, peak RSS in MiB, exit status) of one
    run. On a shared machine the processor time is the steadier figure."""
    proc = subprocess.run(['/usr/bin/time', '-v'] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, errors='replace')
    wall = re.search(r'Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)', proc.stderr)
    rss = re.search(r'Maximum resident set size \(kbytes\): (\d+)', proc.stderr)
    seconds = float(wall.group(3)) + 60 * int(wall.group(2)) + 3600 * int(wall.group(1) or 0) if wall else -1
    status = re.search(r'Exit status: (\d+)', proc.stderr)
    cpu = sum(float(m) for m in re.findall(r'(?:User|System) time \(seconds\): ([\d.]+)', proc.stderr))
    return seconds, cpu, int(rss.group(1)) / 1024 if rss else -1, int(status.group(1)) if status else -1


def main(argv):
    if len(argv) == 5 and argv[1] == 'generate':
        with open(argv[4], 'wb') as out:
            out.write(CASES[argv[2]](int(argv[3])))
        return 0
    if len(argv) >= 3 and argv[1] == 'run':
        binary = argv[2]
        opts = dict(zip(argv[3::2], argv[4::2]))
        cases = opts.get('--cases', ','.join(CASES)).split(',')
        scales = [int(s) for s in opts.get('--scales', '1,2,5,10').split(',')]
        jobs = opts.get('--jobs', 'audit,recalc').split(',')
        timeout = opts.get('--timeout', '120')
        threads = ['--threads', opts['--threads']] if '--threads' in opts else []
        with tempfile.TemporaryDirectory() as tmp:
            print('case\tscale\tbytes\tjob\tseconds\tcpu_seconds\tpeak_rss_mib\tstatus')
            for case in cases:
                for scale in scales:
                    path = os.path.join(tmp, f'{case}-{scale}.xlsx')
                    with open(path, 'wb') as out:
                        out.write(CASES[case](scale))
                    for job in jobs:
                        if job == 'align':
                            cmd = ['timeout', timeout, binary, 'diff', '--align', path, path, '--json'] + threads
                        else:
                            cmd = ['timeout', timeout, binary, job, path, '--json'] + threads
                        seconds, cpu, rss, status = measure(cmd)
                        print(f'{case}\t{scale}\t{os.path.getsize(path)}\t{job}\t{seconds:.2f}\t{cpu:.2f}\t{rss:.0f}\t'
                              f'{status}', flush=True)
                    os.remove(path)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
