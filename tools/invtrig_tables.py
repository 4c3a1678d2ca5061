#!/usr/bin/env python3
"""Writes vecmath/invtrig/tables.cpp: the fitted tables of the single-precision
hyperbolic kernels.

  tools/invtrig_tables.py > vecmath/invtrig/tables.cpp

- Tanh LA and EP: 134 cubics in |x| itself, one per sixteenth of a binade from
  2^-5 to 8 (rows 1 to 128) and per half unit from 8 to 10 (rows 129 to 132);
  row 0 for |x| < 2^-5 with no constant term, row 133 the constant 1.
- Tanh HA: 27 polynomials of degree 6 in |x| (eight columns, the last zero),
  one per quarter of a binade from 0.125 to 8, one for [8, 10), row 0 below
  0.125 with no constant term, row 26 the constant 1.
- Cosh HA and Sinh HA: 256 rows (A0, A1, A2, A3) at the nodes x_i = i ln2/16,
  read as lead + A0 + A1 r + A2 r^2 + A3 r^3 for |r| <= ln2/32 (r >= 0 in
  row 0) with the lead 2 A2 (Sinh below row 32: the lead |x| itself).

Every polynomial is the one of least relative deviation (tools/minimax.py)
from its function over its interval, its coefficients rounded to nearest;
A1 of the hyperbolic rows from row 32 on is the derivative at the node
rounded to float, and A0 takes up what 2 A2 leaves of the constant term.  The
rows that the design prints are kept as printed: the generator checks that
each of them deviates no more than the fitted row would (with a little room),
and that the fitted rows meet the closeness the design asks of each column.
Takes a few minutes (the fits run on four processes).
"""
import multiprocessing
import os
import struct
import sys
from fractions import Fraction as Q

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimax  # noqa: E402
from erf_tables import dbits, emit, exact, fbits, rd, rf  # noqa: E402

mp.mp.dps = 60


def dval(b):
    return exact(mp.mpf(struct.unpack("<d", struct.pack("<Q", b))[0]))


def fval(b):
    return exact(mp.mpf(struct.unpack("<f", struct.pack("<I", b))[0]))


def mpq(q):
    return mp.mpf(q.numerator) / q.denominator


# --- Tanh ------------------------------------------------------------------

TANH_LA_PRINTED = {
    0: (0x0000000000000000, 0x3FF00000022C70EB, 0xBED00E878CFFA194, 0xBFD551766D0607A9),
    1: (0xBE53D60CE3E4C297, 0x3FF000024177CF5C, 0xBF1758BC94A51A25, 0xBFD53EAE67E0D4F0),
    128: (0x3FEFFE1DC82BA5A3, 0x3F156E73B90F1769, 0xBEE4663579D0A09F, 0x3E99FAF6FEC5D4C1),
    132: (0x3FEFFFEAFE70FCFC, 0x3EC879175E3549F5, 0xBE930E36677D1813, 0x3E43D4005B42D48F),
}
TANH_HA_PRINTED = {
    0: (0x0000000000000000, 0x3FF000000006A31D, 0xBE6DEFDE92C4F79B, 0xBFD5553F7294F0DD,
        0xBF276CBDCCCDB701, 0x3FC16BE24561FB19, 0xBF945BC4A4EAA3AF, 0),
    1: (0xBE68277761C5AF2E, 0x3FF0000263167A05, 0xBF09EBCEDD85B175, 0xBFD54B886E7A59B5,
        0xBF71DFA6BC24A233, 0x3FC388AFBDCFEABF, 0xBFA8AC02C389F5D2, 0),
    25: (0x3FEFEC312764AA67, 0x3F58B44A9F798B0E, 0xBF39C22D2E0B62A3, 0x3F0CBA89167D11CA,
         0xBED2113609B1CFE0, 0x3E884A862529B1B2, 0xBE2B4417D9A939C3, 0),
}


def tanh_interval(row, per_binade):
    """The interval [lo, hi) of a row of the tanh tables with `per_binade`
    rows to a binade (16: LA and EP from 2^-5; 4: HA from 2^-3)."""
    first = -5 if per_binade == 16 else -3
    last = 128 if per_binade == 16 else 24
    if row <= last:
        e, k = first + (row - 1) // per_binade, (row - 1) % per_binade
        return Q(2) ** e * (1 + Q(k, per_binade)), Q(2) ** e * (1 + Q(k + 1, per_binade))
    if per_binade == 16:
        return Q(8) + Q(row - 129, 2), Q(8) + Q(row - 128, 2)
    return Q(8), Q(10)


def tanh_deviation(coefficients, lo, hi):
    return minimax.deviation([mpq(c) for c in coefficients], mp.tanh, mpq(lo), mpq(hi))


def fit_tanh(args):
    row, per_binade, degree = args
    lo, hi = tanh_interval(row, per_binade)
    c, _ = minimax.fit(mp.tanh, degree, mpq(lo), mpq(hi))
    rounded = [rd(exact(a)) for a in c]
    return row, rounded, tanh_deviation(rounded, lo, hi)


def fit_tanh_row0(args):
    """Row 0: tanh(x)/x by a polynomial of degree `degree` - 1, so that the
    row has no constant term and tiny arguments come back unchanged."""
    per_binade, degree = args
    hi = Q(1, 32) if per_binade == 16 else Q(1, 8)
    lo = hi / 2 ** 20
    c, _ = minimax.fit(lambda x: mp.tanh(x) / x, degree - 1, mpq(lo), mpq(hi))
    rounded = [Q(0)] + [rd(exact(a)) for a in c]
    return 0, rounded, tanh_deviation(rounded, lo, hi)


def tanh_table(pool, per_binade, degree, rows, printed, columns, limit):
    jobs = [(r, per_binade, degree) for r in range(1, rows - 1)]
    fitted = dict((r, (c, d)) for r, c, d in pool.map(fit_tanh, jobs))
    _, c0, d0 = fit_tanh_row0((per_binade, degree))
    fitted[0] = (c0, d0)
    out = []
    for r in range(rows - 1):
        c, dev = fitted[r]
        if r in printed:
            p = printed[r]
            lo, hi = tanh_interval(r, per_binade) if r else (Q(0), Q(1, 32) if per_binade == 16 else Q(1, 8))
            if r == 0:
                lo = hi / 2 ** 20
            pdev = tanh_deviation([dval(b) for b in p[:degree + 1]], lo, hi)
            if pdev > 2 * dev + mp.mpf(2) ** -50:
                sys.exit(f"tanh row {r} as printed deviates {mp.nstr(pdev, 5)}, the fit {mp.nstr(dev, 5)}")
            out.append(tuple(p) + (0,) * (columns - len(p)))
        else:
            if dev > limit:
                sys.exit(f"tanh row {r}: deviation {mp.nstr(dev, 5)}")
            out.append(tuple(dbits(a) for a in c) + (0,) * (columns - degree - 1))
    out.append((dbits(Q(1)),) + (0,) * (columns - 1))
    worst = max(range(rows - 1), key=lambda r: fitted[r][1])
    print(f"tanh, degree {degree}: largest deviation {mp.nstr(fitted[worst][1], 4)} in row {worst}",
          file=sys.stderr)
    # Tiny arguments come back unchanged: x (c1 + c2 x + c3 x^2 ...) rounds to
    # x for x <= 2^-12, so c1 lies within 2^-26 of 1.
    assert abs(dval(out[0][1]) - 1) < Q(1, 2 ** 26)
    return out


# --- Cosh and Sinh ---------------------------------------------------------

COSH_PRINTED = {
    0: (0x384CFFEC, 0x33E35AA1, 0x3EFFFCCC, 0x3AEC9983),
    1: (0xB82404A3, 0x3D31804E, 0x3F002009, 0x3BEC9E23),
    16: (0xB84D018A, 0x3F400000, 0x3F20019A, 0x3E000080),
    128: (0xBBA4013B, 0x42FFFF00, 0x428001C8, 0x41AAAAAB),
    240: (0xBF24003B, 0x46800000, 0x46000148, 0x452AAAB5),
    255: (0xBF9CFBA1, 0x46F5257D, 0x467527F1, 0x45A37219),
}
SINH_PRINTED = {
    0: (0x00000000, 0x2900542E, 0xADC1203E, 0x3E2AAB2E),
    1: (0x37635DB6, 0x3A760862, 0x3CB181AA, 0x3E2ACD5A),
    16: (0x3D68DE80, 0x3E800000, 0x3EC00250, 0x3E55566F),
    31: (0x3EE22676, 0x3F85DAD6, 0x3F6470AB, 0x3EAE7CC9),
    32: (0xB899C128, 0x40080000, 0x3F700267, 0x3EB5560B),
    128: (0xBBA4013B, 0x43000080, 0x428000C8, 0x41AAAC00),
    240: (0xBF24023B, 0x46800000, 0x46000148, 0x452AABF5),
    255: (0xBF9CFC27, 0x46F5257D, 0x467527F1, 0x45A3726D),
}

def node(i):
    return mp.mpf(i) * mp.log(2) / 16


def at_node(i, cosh):
    """cosh or sinh of x_i, exactly where i is a multiple of 16 (x_i = k ln 2,
    (2^k +- 2^-k)/2: sinh at row 192 lies halfway between two floats)."""
    if i % 16 == 0:
        k = i // 16
        return (Q(2) ** k + (1 if cosh else -1) * Q(2) ** -k) / 2
    return exact(mp.cosh(node(i)) if cosh else mp.sinh(node(i)))


def row_interval(i):
    """The offsets r of row i: |r| <= ln2/32, and r >= 0 in row 0, which
    serves |x| <= ln2/32 alone."""
    h = mp.log(2) / 32
    return (0 if i == 0 else -h), h


def hyp_row_deviation(row, cosh, i):
    """Largest relative deviation of lead + A0 + A1 r + A2 r^2 + A3 r^3 from
    cosh or sinh of x_i + r over the row's offsets."""
    lo, hi = row_interval(i)
    a0, a1, a2, a3 = (mpq(fval(b)) for b in row)
    x0 = node(i)
    f = mp.cosh if cosh else mp.sinh
    low_lead = not cosh and i < 32
    worst = mp.mpf(0)
    for k in range(0, 81):
        r = lo + (hi - lo) * k / 80
        if x0 + r == 0:
            continue
        lead = x0 + r if low_lead else 2 * a2
        v = lead + a0 + a1 * r + a2 * r ** 2 + a3 * r ** 3
        worst = max(worst, abs(v / f(x0 + r) - 1))
    return worst


def fit_hyp(args):
    i, cosh = args
    lo, hi = row_interval(i)
    x0 = node(i)
    if i == 0:
        return i, None  # printed: row 0 serves r >= 0 alone
    if not cosh and i < 32:
        g = lambda r: mp.sinh(x0 + r) - (x0 + r)  # noqa: E731
        c, _ = minimax.fit(g, 3, lo, hi)
        row = tuple(fbits(rf(exact(a))) for a in c)
    else:
        f = mp.cosh if cosh else mp.sinh
        c, _ = minimax.fit(lambda r: f(x0 + r), 3, lo, hi)
        a1 = rf(at_node(i, not cosh))
        a2 = rf(exact(c[2]))
        a3 = rf(exact(c[3]))
        a0 = rf(exact(c[0]) - 2 * a2)
        row = (fbits(a0), fbits(a1), fbits(a2), fbits(a3))
    return i, row


def hyp_table(pool, cosh):
    printed = COSH_PRINTED if cosh else SINH_PRINTED
    fitted = dict(pool.map(fit_hyp, [(i, cosh) for i in range(256)]))
    name = "cosh" if cosh else "sinh"
    out = []
    for i in range(256):
        row = fitted[i]
        if row is not None:
            dev = hyp_row_deviation(row, cosh, i)
            if dev > mp.mpf(2) ** -27:
                sys.exit(f"{name} row {i}: deviation {mp.nstr(dev, 5)}")
            check_closeness(name, i, row, cosh)
        if i in printed:
            pdev = hyp_row_deviation(printed[i], cosh, i)
            limit = 2 * hyp_row_deviation(row, cosh, i) if row is not None else mp.mpf(2) ** -27
            if pdev > limit + mp.mpf(2) ** -30:
                sys.exit(f"{name} row {i} as printed deviates {mp.nstr(pdev, 5)}")
            row = printed[i]
        out.append(row)
    return out


def check_closeness(name, i, row, cosh):
    """The closeness of each column to its value at the node that the
    design states."""
    a0, a1, a2, a3 = (mpq(fval(b)) for b in row)
    x0 = node(i)
    c, s = mp.cosh(x0), mp.sinh(x0)
    even, odd = (c, s) if cosh else (s, c)  # the value and the slope at the node
    if not cosh and i < 32:
        ok = (abs(a0 / (s - x0) - 1) < 7e-7 and abs(a1 - (c - 1)) < 1e-5 and
              abs(a2 / (s / 2) - 1) < 7e-5 and abs(a3 / (c / 6) - 1) < 1e-3)
    else:
        ok = (abs((2 * a2 + a0) / even - 1) < 2e-9 and a1 == mpq(rf(at_node(i, not cosh))) and
              abs(a2 / (even / 2) - 1) < 5e-5 and (i == 0 or abs(a3 / (odd / 6) - 1) < 1e-3))
    if not ok:
        sys.exit(f"{name} row {i}: a column is not as close to its value as it should be")


def main():
    with multiprocessing.Pool(4) as pool:
        # The fits' relative deviations stay below 2^-24 (cubics, largest
        # about 2^-25 for |x| near 2) and 2^-28 (degree 6).
        tanh_la = tanh_table(pool, 16, 3, 134, TANH_LA_PRINTED, 4, mp.mpf(2) ** -24)
        tanh_ha = tanh_table(pool, 4, 6, 27, TANH_HA_PRINTED, 8, mp.mpf(2) ** -28)
        cosh = hyp_table(pool, True)
        sinh = hyp_table(pool, False)
    parts = [
        ("Tanh LA and EP, rows j = 0..133, p(|x|) = c0 + c1 |x| + c2 |x|^2 + c3 |x|^3: row 0\n"
         "// for |x| < 2^-5 (c0 = 0), j = 16 (e + 5) + k + 1 for [2^e (1 + k/16), 2^e (1 +\n"
         "// (k + 1)/16)), e = -5..2, rows 129..132 for [8 + (j - 129)/2, 8 + (j - 128)/2),\n"
         "// row 133 the constant 1.", "tanh_la_bits", "uint64_t", tanh_la, 4),
        ("Tanh HA, rows j = 0..26, c0..c7 (c7 = 0) of p(|x|) of degree 6: row 0 for |x| <\n"
         "// 0.125 (c0 = 0), j = 4 (e + 3) + k + 1 for [2^e (1 + k/4), 2^e (1 + (k + 1)/4)),\n"
         "// e = -3..2, row 25 for [8, 10), row 26 the constant 1.",
         "tanh_ha_bits", "uint64_t", tanh_ha, 4),
        ("Cosh HA, rows i = 0..255, x_i = i ln2/16: (A0, A1, A2, A3) with cosh(x_i + r) ~\n"
         "// 2 A2 + A0 + A1 r + A2 r^2 + A3 r^3, |r| <= ln2/32; A1 = RN(sinh x_i).",
         "cosh_ha_bits", "uint32_t", cosh, 8),
        ("Sinh HA, rows as Cosh: sinh(x_i + r) ~ lead + A0 + A1 r + A2 r^2 + A3 r^3 with\n"
         "// the lead x_i + r below row 32 and 2 A2 from row 32 on (A1 = RN(cosh x_i)).",
         "sinh_ha_bits", "uint32_t", sinh, 8),
    ]
    out = ["// Fitted tables of the single-precision hyperbolic kernels, by bit pattern.",
           "// Generated by tools/invtrig_tables.py, which states and checks each rule.",
           '#include "vecmath/invtrig/tables.h"', "", "namespace cvn::xel::invtrig {", ""]
    for comment, name, ctype, rows, per_line in parts:
        out.append("// " + comment)
        out.append(emit(name, ctype, rows, per_line))
    out.append("}  // namespace cvn::xel::invtrig")
    print("\n".join(out))


if __name__ == "__main__":
    main()
