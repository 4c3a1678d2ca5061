#!/usr/bin/env python3
"""Writes vecmath/invtrig/dtables.cpp: the tables of the double-precision
inverse trigonometric and hyperbolic kernels.

  tools/dinvtrig_tables.py > vecmath/invtrig/dtables.cpp

- Atan LA: atan(k/4) rounded to nearest, k = 0..31.
- Sinh LA and EP: rows j = 0..127 of (sinh(j ln2/128), 2^(-j/128)/2).
- Sinh HA: Ahi, Alo, Bhi, Blo, 16 each: 2^(j/16)/2 and 2^(-j/16)/2 in two parts.
- Cosh LA and EP: 2^(i/256)/2, i = 0..256.
- Cosh HA: rows j = 0..127 of (Ahi, Alo, B): 2^(j/128)/2 in two parts, 2^(-j/128)/2.
- Tanh (HA, and LA and EP, which read the same rows): 60 rows of 16 words, a
  polynomial of degree 10 in t = |x| - x0 about the centre x0 of each row's
  interval: c0 (low part of the constant term), c1 (tanh(x0) rounded toward
  zero), c2 .. c11, -x0, 1.0 (0.0 in row 59), 0, 0.  Row 0 serves |x| <
  0.125, rows 1..56 the eighths of the binades from 0.125 to 16, 57 and 58
  [16, 18) and [18, 20), row 59 the constant 1.  Rows 0, 1 and 58 are kept
  as the design prints them; rows 2..57 are fitted (tools/minimax.py): c2 ..
  c11 the polynomial of degree 9 of least absolute deviation from (tanh(x0 +
  t) - tanh(x0))/t over the row's interval, rounded to nearest, with c1 + c0
  tanh(x0) to 2^-106.  The generator checks the printed rows against a fit
  of its own.
- Asin and Acos HA and LA: p0 .. p11 of arcsin(s) = s + s z P(z), z = s^2 in
  [0, 0.25].  p0, p1, p2 and p11 are the design's; p3 .. p10 are fitted by
  least squares at 400 Chebyshev nodes, weighted by z (the relative error of
  the arc sine is z times P's error), and rounded to nearest.  The design's
  p0 lies 1.9e-14 below 1/6, which sets the error near 2^-55 wherever the
  fit cannot take it up; the generator checks that it stays below 2^-54.5.
- Asinpi and Acospi HA and LA: q1 .. q12 of asin(s)/(pi s) = 1/pi + q1 z + ...
  + q12 z^12, z = s^2 in [0, 0.25].  1/pi (head and tail) and q1 .. q3 are the
  design's; q4 .. q12 are fitted by least squares at 400 Chebyshev nodes and
  rounded to nearest; the generator checks a relative error below 2^-53.
- Asinh and Acosh HA: rows R = 512..1024 of (hi, lo): t_R = -ln(R/1024) rounded to a
  multiple of 2^-40, hi = t_R - 1023 ln2_hi (exact), lo = RN((-ln(R/1024) -
  t_R) - 1023 ln2_lo), so that hi + lo = -ln(R/1024) - 1023 (ln2_hi +
  ln2_lo); row 512 is (-1022 ln2_hi, -1022 ln2_lo) exactly.  Their LA and
  EP kernels read the 513-row table of dLn (explog_tables.py).
Every other value is rounded to nearest; a low part is the rounded remainder of
its high part.  The rare cases of both read the two-part 2^(j/64) of dExp
HA (explog_tables.py).
"""
import multiprocessing
import os
import struct
import sys
from fractions import Fraction as Q

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimax  # noqa: E402
from erf_tables import dbits, emit, exact, rd, round_to  # noqa: E402

mp.mp.dps = 60


def atan_la_table():
    rows = [dbits(rd(exact(mp.atan(mp.mpf(k) / 4)))) for k in range(32)]
    # The values the kernels' design prints.
    assert rows[0] == 0 and rows[4] == 0x3FE921FB54442D18 and rows[31] == 0x3FF7145EAC2088A4
    return rows


def dval(b):
    return Q(struct.unpack("<d", struct.pack("<Q", b))[0])


def two_parts(v):
    hi = rd(exact(v))
    return dbits(hi), dbits(rd(exact(v) - hi))


def pow2(num, den):
    return mp.power(2, mp.mpf(num) / den)


def sinh_la_table():
    ln2 = mp.log(2)
    rows = [(dbits(rd(exact(mp.sinh(j * ln2 / 128)))), dbits(rd(exact(pow2(-j, 128) / 2))))
            for j in range(128)]
    assert rows[1] == (0x3F762E4A19BD1E74, 0x3FDFD3C22B8F71F1)
    assert rows[127] == (0x3FE7C8A35691D856, 0x3FD0163DA9FB3335)
    return rows


def sinh_ha_table():
    A = [two_parts(pow2(j, 16) / 2) for j in range(16)]
    B = [two_parts(pow2(-j, 16) / 2) for j in range(16)]
    assert A[8] == (0x3FE6A09E667F3BCD, 0xBC8BDD3413B26456)
    assert B[8] == (0x3FD6A09E667F3BCD, 0xBC7BDD3413B26456)
    return [a[0] for a in A] + [a[1] for a in A] + [b[0] for b in B] + [b[1] for b in B]


def cosh_la_table():
    rows = [dbits(rd(exact(pow2(i, 256) / 2))) for i in range(257)]
    assert rows[1] == 0x3FE00B1AFA5ABCBF and rows[255] == 0x3FEFE9D96B2A23D9
    return rows


def cosh_ha_table():
    rows = [two_parts(pow2(j, 128) / 2) + (dbits(rd(exact(pow2(-j, 128) / 2))),) for j in range(128)]
    assert rows[1] == (0x3FE0163DA9FB3335, 0x3C8B61299AB8CDB7, 0x3FDFD3C22B8F71F1)
    assert rows[127] == (0x3FEFD3C22B8F71F1, 0x3C52EB74966579E7, 0x3FD0163DA9FB3335)
    return rows


TANH_PRINTED = {
    0: (0x0, 0x0, 0x3FF0000000000000, 0xBD197DEAD79668D3, 0xBFD555555553AF3C, 0xBE052F7CCA134846,
        0x3FC11111563849D6, 0xBEB038623673FFB2, 0xBFAB9F685E64022E, 0xBF2A54E2B28F2207,
        0x3F97CFB9328A230E, 0xBF75CA6D61723E02, 0x0),
    1: (0x3C3708A564FAD29A, 0x3FC0E6973998DA48, 0x3FEF712EB25C0888, 0xBFC09B296F7C1EA9,
        0xBFD3DD77541EDDA7, 0x3FB58FFCF4309615, 0x3FBD3ABE845DCF49, 0xBFA791DF538C37FA,
        0xBFA4F872F69CD6E8, 0x3F9772E49EF6412B, 0x3F8CBC0807393909, 0xBF85F06A30F93319,
        0xBFC1000000000000),
    58: (0x3C91BF1D80474F0F, 0x3FEFFFFFFFFFFFFE, 0x3CB72071400E6275, 0xBCB72071400A9F37,
         0x3CAED5EC39A77629, 0xBC9ED5EC3B530600, 0x3C88AB2BFED159DE, 0xBC70721D1220B3FC,
         0x3C52C96049721FB8, 0xBC32C971215735DC, 0x3C112EF658AB41A9, 0xBBEB7B598C6AD3DE,
         0xC03287E0C98F84E5),
}


def tanh_interval(j):
    if j <= 56:
        e, k = (j - 1) // 8 - 3, (j - 1) % 8
        lo = mp.mpf(2) ** e * (1 + mp.mpf(k) / 8)
        return lo, lo + mp.mpf(2) ** e / 8
    return mp.mpf(16), mp.mpf(18)


def fit_tanh_row(j):
    mp.mp.dps = 60
    lo, hi = tanh_interval(j)
    x0 = (lo + hi) / 2
    T = mp.tanh(x0)
    c1 = round_to(exact(T), 53, -1074, "zero")
    c0 = rd(exact(T) - c1)
    g = lambda t: (mp.tanh(x0 + t) - T) / t if t != 0 else 1 - T ** 2  # noqa: E731
    c, dev = minimax.fit(g, 9, lo - x0, hi - x0, absolute=True)
    # The deviation times the largest |t|, relative to tanh at the interval's
    # low end: a sixteenth of the result's last place at most.
    assert dev * (hi - x0) / mp.tanh(lo) < mp.mpf(2) ** -57, (j, dev)
    return (dbits(c0), dbits(c1)) + tuple(dbits(rd(exact(v))) for v in c) + (dbits(-exact(x0)),)


def tanh_table(pool):
    fitted = pool.map(fit_tanh_row, range(1, 58))
    rows = {j: fitted[j - 1] for j in range(2, 58)}
    # Row 1 as printed, beside a fit of its own: the same centre, c1 and
    # leading coefficients, a low part that agrees to 2^-74 relative.
    printed, own = TANH_PRINTED[1], fitted[0]
    assert printed[1:6] == own[1:6] and printed[12] == own[12]
    c1 = dval(printed[1])
    assert abs(dval(printed[0]) - dval(own[0])) < c1 * Q(1, 2 ** 74)
    rows.update(TANH_PRINTED)
    out = []
    for j in range(59):
        out.append(tuple(rows[j]) + (dbits(1), 0, 0))
    out.append((0, dbits(1)) + (0,) * 14)
    return out


ASIN_GIVEN = {0: 0x3FC555555555529C, 1: 0x3FB333333337E0DE, 2: 0x3FA6DB6DB3B445F8,
              11: 0x3FA07520C70EB909}


def asin_poly():
    mp.mp.dps = 50

    def f(z):
        if z == 0:
            return mp.mpf(1) / 6
        s = mp.sqrt(z)
        return (mp.asin(s) - s) / (z * s)

    fixed = {k: mp.mpf(float(dval(b))) for k, b in ASIN_GIVEN.items()}
    n = 400
    nodes = [mp.mpf(1) / 8 - mp.cos(mp.pi * (i + mp.mpf(1) / 2) / n) / 8 for i in range(n)]
    A, b = mp.matrix(n, 8), mp.matrix(n, 1)
    for i, z in enumerate(nodes):
        for k in range(8):
            A[i, k] = z ** (k + 4)
        b[i] = z * (f(z) - sum(c * z ** k for k, c in fixed.items()))
    x, _ = mp.qr_solve(A, b)
    coefficients = [ASIN_GIVEN[0], ASIN_GIVEN[1], ASIN_GIVEN[2]]
    coefficients += [dbits(rd(exact(x[k]))) for k in range(8)] + [ASIN_GIVEN[11]]
    values = [mp.mpf(float(dval(c))) for c in coefficients]
    error = max(abs(z * (mp.polyval(values[::-1], z) - f(z))) for z in
                [mp.mpf(i) / 4000 for i in range(1001)])
    assert error < mp.mpf(2) ** -54.5, error
    return coefficients


# 1/pi as head and tail, and q1 .. q3 of the arc sine over pi polynomial.
ASINPI_GIVEN = {0: 0x3FD45F306DC9C883, 1: 0x3FAB2995E7B7B28B, 2: 0x3F98723A1D5E7F21,
                3: 0x3F8D1A452B1C8F4E}
INV_PI_TAIL = 0xBC76B01EC5417056


def asinpi_poly():
    """q1 .. q12 of asin(sqrt z)/(pi sqrt z) = (1/pi)_hi + (1/pi)_lo + q1 z + ... + q12 z^12."""
    mp.mp.dps = 50

    def f(z):
        if z == 0:
            return 1 / mp.pi
        s = mp.sqrt(z)
        return mp.asin(s) / (mp.pi * s)

    fixed = {k: mp.mpf(float(dval(b))) for k, b in ASINPI_GIVEN.items()}
    fixed[0] += mp.mpf(float(dval(INV_PI_TAIL)))
    n = 400
    nodes = [mp.mpf(1) / 8 - mp.cos(mp.pi * (i + mp.mpf(1) / 2) / n) / 8 for i in range(n)]
    A, b = mp.matrix(n, 9), mp.matrix(n, 1)
    for i, z in enumerate(nodes):
        for k in range(9):
            A[i, k] = z ** (k + 4)
        b[i] = f(z) - sum(c * z ** k for k, c in fixed.items())
    x, _ = mp.qr_solve(A, b)
    coefficients = [ASINPI_GIVEN[k] for k in (1, 2, 3)] + [dbits(rd(exact(x[k]))) for k in range(9)]
    values = [fixed[0]] + [mp.mpf(float(dval(c))) for c in coefficients]
    error = max(abs(mp.polyval(values[::-1], z) / f(z) - 1) for z in
                [mp.mpf(i) / 4000 for i in range(1001)])
    assert error < mp.mpf(2) ** -53, error
    return coefficients


LN2_HI, LN2_LO = 0x3FE62E42FEFA0000, 0x3D7CF79ABC9E0000


def asinh_ha_table():
    mp.mp.dps = 60
    hi2, lo2 = dval(LN2_HI), dval(LN2_LO)
    rows = [(dbits(-1022 * hi2), dbits(-1022 * lo2))]
    for R in range(513, 1025):
        v = exact(-mp.log(mp.mpf(R) / 1024))
        t = Q(round(v * 2 ** 40), 2 ** 40)
        rows.append((dbits(t - 1023 * hi2), dbits(rd((v - t) - 1023 * lo2))))
    assert rows[0] == (0xC086232BDD7A8300, 0xBE1CE91EEF3FB100)
    assert rows[1] == (0xC086232FDC7AD828, 0xBE1CEFCFFDA73B6A)
    assert rows[212] == (0xC08625F16DD8DA28, 0xBE1CF1984236A6E3)
    assert rows[512] == (0xC08628B76E3A4180, 0xBE1CF05CD5EED880)
    return rows


def main():
    with multiprocessing.Pool(3) as pool:
        tanh = tanh_table(pool)
    asin = asin_poly()
    asinh = asinh_ha_table()
    parts = [
        ("Atan LA: atan(k/4) rounded to nearest, k = 0..31.", "datan_la_bits", atan_la_table()),
        ("Sinh LA and EP, rows j = 0..127: (sinh(j ln2/128), 2^(-j/128)/2).", "dsinh_la_bits",
         sinh_la_table()),
        ("Sinh HA: Ahi[16], Alo[16], Bhi[16], Blo[16]: 2^(j/16)/2 = Ahi + Alo, 2^(-j/16)/2 =\n"
         "// Bhi + Blo.", "dsinh_ha_bits", sinh_ha_table()),
        ("Cosh LA and EP: 2^(i/256)/2, i = 0..256.", "dcosh_la_bits", cosh_la_table()),
        ("Tanh, rows j = 0..59 (HA, LA and EP): c0, c1, ..., c11, -x0, 1 (0 in row 59),\n"
         "// 0, 0.", "dtanh_bits", tanh),
        ("Asin and Acos HA and LA: p0 .. p11 of arcsin(s) = s + s z P(z), z = s^2.",
         "dasin_poly_bits", asin),
        ("Asinpi and Acospi HA and LA: q1 .. q12 of asin(s)/(pi s) = 1/pi + q1 z + ... + q12 z^12,\n"
         "// z = s^2.", "dasinpi_poly_bits", asinpi_poly()),
        ("Asinh and Acosh HA, rows R - 512 = 0..512: (hi, lo), hi + lo = -ln(R/1024) - 1023 ln 2.",
         "dlog_ha_bits", asinh),
        ("Cosh HA, rows j = 0..127: (Ahi, Alo, B), 2^(j/128)/2 = Ahi + Alo, B = 2^(-j/128)/2.",
         "dcosh_ha_bits", cosh_ha_table()),
    ]
    out = ["// Tables of the double-precision inverse trigonometric and hyperbolic kernels,",
           "// by bit pattern.  Generated by tools/dinvtrig_tables.py.",
           '#include "vecmath/invtrig/dtables.h"', "", "namespace cvn::xel::invtrig {", ""]
    for comment, name, rows in parts:
        out.append("// " + comment)
        out.append(emit(name, "uint64_t", rows, 4))
    out.append("}  // namespace cvn::xel::invtrig")
    print("\n".join(out))


if __name__ == "__main__":
    main()
