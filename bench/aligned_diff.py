#!/usr/bin/env python3
"""Times the aligned diff against the plain one on two 1,000,000-cell sheets.

The old sheet has 200,000 rows of five cells: an id, an amount, a text, and
two formulas reading them. The new one has 100 rows deleted, 100 rows of new
content inserted further down, and 1,000 amounts edited (with the cached
values of the formulas that read them updated). Both diffs run under
/usr/bin/time -v, after a self-diff of the old file that stands for the cost
of two loads; the output is a table of wall time, processor time, peak RSS
and exit status.

  bench/aligned_diff.py CELLVET [--rows 200000]
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from amplifiers import measure, workbook  # noqa: E402

DELETED = range(50_001, 50_101)   # old row numbers
INSERT_AT = 150_000               # new rows go before this old row
INSERTED = 100
EDIT_EVERY = 150                  # one amount in this many rows, 1,000 in all at 150,000+ rows


def row_cells(r, ident, amount):
    return (f'<c r="A{r}"><v>{ident}</v></c>'
            f'<c r="B{r}"><v>{amount}</v></c>'
            f'<c r="C{r}" t="inlineStr"><is><t>item {ident}</t></is></c>'
            f'<c r="D{r}"><f>A{r}*2+B{r}</f><v>{ident * 2 + amount}</v></c>'
            f'<c r="E{r}"><f>D{r}/2</f><v>{(ident * 2 + amount) / 2}</v></c>')


def sheet(rows, edited):
    """Rows of (id, amount) written from row 1 on; `edited` changes the
    amount of every EDIT_EVERY-th id, up to 1,000 of them."""
    def body():
        edits = 0
        for r, (ident, amount) in enumerate(rows, start=1):
            if edited and ident % EDIT_EVERY == 7 and edits < 1000:
                amount += 1000
                edits += 1
            yield f'<row r="{r}">{row_cells(r, ident, amount)}</row>'
    return body()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = argv[1]
    count = int(argv[argv.index('--rows') + 1]) if '--rows' in argv else 200_000
    old_rows = [(i, i % 997) for i in range(1, count + 1)]
    new_rows = []
    for ident, amount in old_rows:
        if ident == INSERT_AT:
            new_rows += [(10_000_000 + k, 5) for k in range(INSERTED)]
        if ident not in DELETED:
            new_rows.append((ident, amount))
    with tempfile.TemporaryDirectory() as tmp:
        a = os.path.join(tmp, 'old.xlsx')
        b = os.path.join(tmp, 'new.xlsx')
        with open(a, 'wb') as out:
            out.write(workbook([sheet(old_rows, False)]))
        with open(b, 'wb') as out:
            out.write(workbook([sheet(new_rows, True)]))
        print('run\tseconds\tcpu_seconds\tpeak_rss_mib\tstatus')
        for label, cmd in [('self-diff (two loads)', [binary, 'diff', a, a, '--json']),
                           ('plain diff', [binary, 'diff', a, b, '--json']),
                           ('aligned diff', [binary, 'diff', a, b, '--json', '--align'])]:
            seconds, cpu, rss, status = measure(cmd)
            print(f'{label}\t{seconds:.2f}\t{cpu:.2f}\t{rss:.0f}\t{status}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
