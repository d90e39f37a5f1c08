#!/usr/bin/env python3
"""End-to-end speed and memory on big generated workbooks, against the floor
of reading their XML once.

  bench/scale.py CELLVET XML_FLOOR [--rows 160000] [--keep DIR]

CELLVET is a release binary, XML_FLOOR the bench/xml_floor tool of the same
build (cmake -DCELLVET_BENCHMARKS=ON). Workbooks:

  model        one sheet, ROWS rows: two inputs, C=A*B, a running total
               D=C+D(row-1), IF(C>100,"big","small"), ROUND(C/3,2), and two
               column totals (960,009 cells at 160,000 rows)
  model_large  the same with 200,000 rows (1.2 M cells), run with --large
  many_sheets  160 sheets of 2,000 cells, half formulas, chained across sheets

For each: the floor (inflate + expat with no callbacks, one core), then
`audit --json` and `recalc --json` with wall time, peak RSS and the ratio of
the wall time to the floor.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from amplifiers import measure, workbook  # noqa: E402


def model_sheet(rows):
    yield ('<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c>'
           '<c r="C1" t="inlineStr"><is><t>c</t></is></c><c r="D1" t="inlineStr"><is><t>d</t></is></c>'
           '<c r="E1" t="inlineStr"><is><t>e</t></is></c><c r="F1" t="inlineStr"><is><t>f</t></is></c>'
           '<c r="G1" t="inlineStr"><is><t>g</t></is></c></row>')
    total = 0
    rounded_total = 0.0
    chunk = []
    for r in range(2, rows + 2):
        a, b = r % 97, r % 7 + 1
        c = a * b
        total += c
        kind = 'big' if c > 100 else 'small'
        third = round(c / 3, 2)
        rounded_total += third
        chunk.append(f'<row r="{r}"><c r="A{r}"><v>{a}</v></c><c r="B{r}"><v>{b}</v></c>'
                     f'<c r="C{r}"><f>A{r}*B{r}</f><v>{c}</v></c>'
                     f'<c r="D{r}"><f>{"C2" if r == 2 else f"C{r}+D{r - 1}"}</f><v>{total}</v></c>'
                     f'<c r="E{r}" t="str"><f>IF(C{r}&gt;100,"big","small")</f><v>{kind}</v></c>'
                     f'<c r="F{r}"><f>ROUND(C{r}/3,2)</f><v>{third!r}</v></c></row>')
        if len(chunk) == 1000:
            yield ''.join(chunk)
            chunk = []
    last = rows + 1
    end = rows + 2
    chunk.append(f'<row r="{end}"><c r="C{end}"><f>SUM(C2:C{last})</f><v>{total}</v></c>'
                 f'<c r="F{end}"><f>SUM(F2:F{last})</f><v>{rounded_total!r}</v></c></row>')
    yield ''.join(chunk)


def many_sheets(sheets=160, rows=500):
    def body(s):
        out = []
        for r in range(1, rows + 1):
            prev = f"S{s - 1}!C{r}" if s > 1 else f"A{r}"
            c = r * (s + 1)  # A + the C of the sheet before, A + A on the first
            out.append(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c><c r="B{r}"><v>{s}</v></c>'
                       f'<c r="C{r}"><f>A{r}+{prev}</f><v>{c}</v></c><c r="D{r}"><f>C{r}*B{r}</f><v>{c * s}</v></c>'
                       '</row>')
        return ''.join(out)
    return [body(s) for s in range(1, sheets + 1)]


def floor(tool, path):
    out = subprocess.run([tool, path], capture_output=True, text=True, check=True).stdout
    return float(re.search(r'floor_seconds ([\d.]+)', out).group(1))


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    binary, tool = argv[1], argv[2]
    opts = dict(zip(argv[3::2], argv[4::2]))
    rows = int(opts.get('--rows', '160000'))
    keep = opts.get('--keep')
    cases = [('model', lambda: workbook([model_sheet(rows)]), []),
             ('model_large', lambda: workbook([model_sheet(rows * 5 // 4)]), ['--large']),
             ('many_sheets', lambda: workbook(many_sheets()), [])]
    with tempfile.TemporaryDirectory() as tmp:
        folder = keep or tmp
        print('workbook\tbytes\tfloor_s\tjob\tseconds\tcpu_seconds\tpeak_rss_mib\tx_floor\tstatus')
        for name, make, extra in cases:
            path = os.path.join(folder, f'{name}.xlsx')
            if not os.path.exists(path):
                with open(path, 'wb') as out:
                    out.write(make())
            base = min(floor(tool, path) for _ in range(3))
            for job in ('audit', 'recalc'):
                seconds, cpu, rss, status = measure([binary, job, path, '--json'] + extra)
                print(f'{name}\t{os.path.getsize(path)}\t{base:.3f}\t{job}\t{seconds:.2f}\t{cpu:.2f}\t{rss:.0f}\t'
                      f'{seconds / base:.1f}\t{status}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
