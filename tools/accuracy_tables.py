#!/usr/bin/python3
"""The accuracy figures: one data file, every table written from it.

    tools/accuracy_tables.py --merge RUN.tsv...  fold runs of the measuring tool
                                                 (ulp_sweep_<build> --data=RUN.tsv)
                                                 into docs/accuracy_data.tsv
    tools/accuracy_tables.py                     fill every figure table of
                                                 docs/accuracy.md from it
    tools/accuracy_tables.py --check             fail if a table differs from
                                                 what the plain run would make,
                                                 or a data row is on no table

docs/accuracy_data.tsv holds one line per row and build, tab-separated:
the table (real, estimates, complex, complex-estimates), the row's name, the
build, what the figures cover, the figures, and the worst arguments.  A real
row's figures are LA, HA and EP; an estimates row's the largest under any
estimate model (LA, HA, EP), then this processor's own, which the table
takes from the real row where there is one; a complex row's the largest
error and the shares of results by error; a complex-estimates row's the
largest error under any estimate model and this processor's own, which the
table takes from the complex row where there is one.  A row measured again replaces its
line (a build's line also the row's older line for both builds).  The plain run rewrites each table of the page whose header it knows, row
by row, keyed by the row's name and build ("both": the two builds' lines,
which must agree), so that a figure stands in one place of the data and
two tables cannot disagree.
"""
import os
import sys
from decimal import ROUND_CEILING, Decimal, InvalidOperation

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, 'docs', 'accuracy_data.tsv')
PAGE = os.path.join(ROOT, 'docs', 'accuracy.md')
HEADER = '# table\trow\tbuild\tcoverage\tfigures and worst arguments\n'


def read_data(path=DATA):
    rows = {}
    if not os.path.exists(path):
        return rows
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            cells = line.rstrip('\n').split('\t')
            rows[(cells[0], cells[1], cells[2])] = cells
    return rows


def write_data(rows):
    with open(DATA, 'w') as f:
        f.write(HEADER)
        for cells in rows.values():
            f.write('\t'.join(cells) + '\n')


def merge(paths):
    rows = read_data()
    for path in paths:
        for key, cells in read_data(path).items():
            rows[key] = cells
            # A build's new line replaces an older line of both builds.
            rows.pop((key[0], key[1], 'both'), None)
    write_data(rows)


def figure(v):
    """A figure as the tables print it, rounded up at its last digit so that
    no figure is below the data's: three decimals below 1,000, whole ulps
    below 10^5, three significant digits above."""
    try:
        x = Decimal(v if isinstance(v, str) else repr(v))
    except InvalidOperation:
        return v  # a bound in parentheses, where the text says so
    if not x.is_finite():
        return str(v)
    if x < 1000:
        up = x.quantize(Decimal('0.001'), rounding=ROUND_CEILING)
        if up < 1000:
            return str(up)
    if x < 100000:
        up = x.quantize(Decimal(1), rounding=ROUND_CEILING)
        if up < 100000:
            return str(up)
    up = x.quantize(Decimal(1).scaleb(x.adjusted() - 2), rounding=ROUND_CEILING)
    mantissa, exponent = ('%.2e' % up).split('e')
    return '%se%d' % (mantissa, int(exponent))


def coverage(text):
    """What a row covers, its counts with thousands separators."""
    words = text.split(' ')
    if words[0].isdigit():
        words[0] = '{:,}'.format(int(words[0]))
    text = ' '.join(words)
    return text.replace('doubles a range', 'doubles a range and the wide ranges', 1)


def cells_of(line):
    return [c.strip() for c in line.strip().strip('|').split('|')]


def line_of(cells):
    return '| ' + ' | '.join(cells) + ' |'


SHOWN = set()


def lookup(rows, table, name, build):
    """The data line of a row (the first name of "sPow, sPowr"); for "both"
    the avx2 line, after checking that the cmpt one agrees."""
    key_name = name.split(',')[0].strip()
    SHOWN.update({(table, key_name, build), (table, key_name, 'avx2'), (table, key_name, 'cmpt')})
    if (table, key_name, build) in rows:
        return rows[(table, key_name, build)]
    if build in ('both',):
        a = rows.get((table, key_name, 'avx2'))
        c = rows.get((table, key_name, 'cmpt'))
        if a is None or c is None:
            return None
        if [figure(v) for v in a[4:7]] != [figure(v) for v in c[4:7]]:
            raise SystemExit('%s: the builds differ (%s against %s): split the row'
                             % (name, a[4:7], c[4:7]))
        return a
    return None


def fill(lines, rows):
    """The page with every known table's figures taken from the data, and
    the rows it lacks data for (SHOWN collects the data rows it shows)."""
    out, missing = [], []
    i = 0
    while i < len(lines):
        if not lines[i].startswith('|'):
            out.append(lines[i])
            i += 1
            continue
        j = i
        while j < len(lines) and lines[j].startswith('|'):
            j += 1
        block = lines[i:j]
        head = cells_of(block[0])
        kind = None
        if head[:5] == ['function', 'build', 'LA', 'HA', 'EP'] and len(head) in (5, 6):
            kind = 'real'
        elif head == ['function', 'LA here', 'LA any', 'HA here', 'HA any', 'EP here', 'EP any']:
            kind = 'estimates'
        elif len(head) in (8, 9) and head[0] == 'function' and head[2] == 'max':
            kind = 'complex'
        elif head == ['function', 'max here', 'max any']:
            kind = 'complex-estimates'
        if kind is None:
            out.extend(block)
            i = j
            continue
        if kind in ('real', 'complex'):
            head = head[:5 if kind == 'real' else 8] + ['arguments']
            out.append(line_of(head))
            out.append(line_of(['---'] * len(head)))
        else:
            out.extend(block[:2])
        for row in block[2:]:
            cells = cells_of(row)
            if kind in ('estimates', 'complex-estimates'):
                data = lookup(rows, kind, cells[0], 'avx2')
                if data is None:
                    missing.append(cells[0])
                    out.append(row)
                    continue
                # This processor's figures are the measured table's (one
                # measurement of each); the largest under any estimate is
                # at least those, since this processor's estimates are
                # among those the architecture allows.  A row of several
                # functions ("sPow, sPowr") takes the largest of theirs.
                width = 3 if kind == 'estimates' else 1  # LA, HA, EP or the one maximum
                measured = 'real' if kind == 'estimates' else 'complex'
                anyv, here = data[4:4 + width], data[4 + width:4 + 2 * width]
                ours = [rows.get((measured, n.strip(), 'avx2')) for n in cells[0].split(',')]
                ours = [r[4:4 + width] for r in ours if r is not None]
                if ours:
                    here = [max(float(r[k]) for r in ours) for k in range(width)]
                anyv = [max(float(a), float(h)) for a, h in zip(anyv, here)]
                out.append(line_of([cells[0]] + [figure(v) for pair in zip(here, anyv) for v in pair]))
            elif kind == 'real':
                data = lookup(rows, 'real', cells[0], cells[1])
                if data is None:
                    missing.append('%s %s' % (cells[0], cells[1]))
                    out.append(line_of(cells[:5] + [cells[5] if len(cells) > 5 else '']))
                    continue
                out.append(line_of(cells[:2] + [figure(v) for v in data[4:7]] + [coverage(data[3])]))
            else:
                data = lookup(rows, 'complex', cells[0], cells[1])
                if data is None:
                    missing.append('%s %s' % (cells[0], cells[1]))
                    out.append(line_of(cells[:8] + [cells[8] if len(cells) > 8 else '']))
                    continue
                out.append(line_of(cells[:2] + [figure(data[4])] + data[5:10] + [coverage(data[3])]))
        i = j
    return out, missing


def main(argv):
    if len(argv) >= 2 and argv[1] == '--merge':
        merge(argv[2:])
        return 0
    if len(argv) == 1 or (len(argv) == 2 and argv[1] == '--check'):
        with open(PAGE) as f:
            lines = f.read().split('\n')
        rows = read_data()
        new, missing = fill(lines, rows)
        for m in missing:
            print('no data for', m, file=sys.stderr)
        # A measured row that no table shows (a strided kernel's I row
        # among them) is as much a fault as a row without data.
        hidden = [key for key in rows if key not in SHOWN]
        for key in hidden:
            print('not on the page: %s %s (%s)' % (key[1], key[2], key[0]), file=sys.stderr)
        if len(argv) == 2:
            if new != lines:
                print('docs/accuracy.md differs from docs/accuracy_data.tsv: run %s' % argv[0],
                      file=sys.stderr)
                return 1
            return 1 if missing or hidden else 0
        with open(PAGE, 'w') as f:
            f.write('\n'.join(new))
        return 1 if missing or hidden else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
