#!/usr/bin/env python3
"""Writes vecmath/trig/stables.cpp: the read-only tables of the single-precision
trigonometric kernels, each built by its rule from pi and the sine and cosine
computed in exact integer arithmetic to 600 bits, then rounded once.

  tools/strig_tables.py > vecmath/trig/stables.cpp

Checks the rows each table is known by before printing.
"""
import struct
import sys
from fractions import Fraction as Q

from explog_tables import round_to  # q rounded to nearest with a number of bits

PREC = 600          # fraction bits of the fixed-point values
ONE = 1 << PREC


# --- Exact arithmetic ------------------------------------------------------

def arctan_inv(x, bits):
    """atan(1/x) * 2^bits, x an integer > 1, by its alternating series."""
    total, term, k = 0, (1 << bits) // x, 0
    x2 = x * x
    while term:
        total += term // (2 * k + 1) if k % 2 == 0 else -(term // (2 * k + 1))
        term //= x2
        k += 1
    return total


def pi_fixed(bits):
    """pi * 2^bits to within a few units (Machin's formula, 64 guard bits)."""
    g = bits + 64
    return (16 * arctan_inv(5, g) - 4 * arctan_inv(239, g)) >> 64


PI = pi_fixed(PREC)


def sin_cos_fixed(theta, bits=PREC):
    """(sin, cos) of theta * 2^-bits, as fixed-point integers of as many
    fraction bits; |theta| <= 4 * 2^bits."""
    s, c = 0, 0
    term, k = 1 << bits, 0   # theta^k / k!
    while term:
        if k % 4 == 0:
            c += term
        elif k % 4 == 1:
            s += term
        elif k % 4 == 2:
            c -= term
        else:
            s -= term
        k += 1
        term = term * theta // (k << bits)
    return s, c


def snap(q):
    """q, with the values that are exact in truth (0, +-1/2, +-1, +-2) made
    exact: the fixed-point error is far below 2^-500."""
    for v in (Q(0), Q(1, 2), Q(-1, 2), Q(1), Q(-1), Q(2), Q(-2)):
        if abs(q - v) < Q(1, 1 << 500):
            return v
    return q


def turn_sin_cos(num, den):
    """(sin, cos) of 2 pi num/den as exact-where-exact Fractions, reduced to
    the first octant so that the series argument stays below 1."""
    num %= den
    # Quadrant and the angle within it, in eighths of a turn.
    k = (8 * num) // den
    rem = Q(num, den) - Q(k, 8)          # in [0, 1/8) of a turn
    if k % 2 == 1:                       # use the complementary angle
        rem = Q(1, 8) - rem
    theta = (rem * 2 * PI).numerator * 1 // (rem * 2 * PI).denominator
    s, c = sin_cos_fixed(theta)
    s, c = Q(s, ONE), Q(c, ONE)
    if k % 2 == 1:
        s, c = c, s
    # k: 0 (s, c); 1 (s, c) already swapped; 2, 3: (c, -s); 4, 5: (-s, -c); 6, 7: (-c, s)
    q = k // 2
    for _ in range(q):
        s, c = c, -s
    return snap(s), snap(c)


def pi_q():
    return Q(PI, ONE)


def rf(q):
    return round_to(q, 24, -149)


def rd(q):
    return round_to(q, 53, -1074)


def fbits(q, negative_zero=False):
    if q == 0:
        return 0x80000000 if negative_zero else 0
    return struct.unpack("<I", struct.pack("<f", float(q)))[0]


def dbits(q):
    return struct.unpack("<Q", struct.pack("<d", float(q)))[0]


def check(name, got, want):
    if got != want:
        sys.exit(f"{name}: got {got:#x}, want {want:#x}")


NEG_ZERO = 0x80000000
FLT_MAX = 0x7F7FFFFF
TWO_104 = 0x73800000


# --- Tables ----------------------------------------------------------------

def two_over_pi_bits():
    """Row e = 0..255: W(e) = floor(2^(e-56) 2/pi) mod 2^96 as three words,
    the most significant first."""
    frac_bits = 300
    two_over_pi = (1 << (frac_bits + PREC + 1)) // PI    # floor(2/pi 2^frac_bits)
    rows = []
    for e in range(256):
        shift = e - 56
        w = (two_over_pi >> (frac_bits - shift)) if shift >= 0 else 0
        w &= (1 << 96) - 1
        rows.append(((w >> 64) & 0xFFFFFFFF, (w >> 32) & 0xFFFFFFFF, w & 0xFFFFFFFF))
    known = {57: (0, 0, 1), 100: (0, 0x00000A2F, 0x9836E4E4),
             128: (0x000000A2, 0xF9836E4E, 0x441529FC), 140: (0x000A2F98, 0x36E4E441, 0x529FC275),
             150: (0x28BE60DB, 0x9391054A, 0x7F09D5F4), 254: (0x4D377036, 0xD8A5664F, 0x10E4107F),
             255: (0x9A6EE06D, 0xB14ACC9E, 0x21C820FF)}
    for e, words in known.items():
        for k in range(3):
            check(f"sTrigTwoOverPiBits row {e} w{k}", rows[e][k], words[k])
    assert all(r == (0, 0, 0) for r in rows[:57])
    return rows


def nearest_power_log(v):
    """sign(v) 2^k with 2^(k - 1/2) <= |v| < 2^(k + 1/2); 0 for v = 0."""
    if v == 0:
        return Q(0)
    a = abs(v)
    a2 = snap(a * a)    # exactly 1/2 at the odd multiples of pi/4
    k = a.numerator.bit_length() - a.denominator.bit_length() + 1
    while Q(2) ** (2 * k - 1) > a2:
        k -= 1
    while a2 >= Q(2) ** (2 * k + 1):
        k += 1
    return Q(2) ** k if v > 0 else -Q(2) ** k


def circle_table(f_is_cos):
    """256 rows (T0, T1, T2, T3) for a = 2 pi j/256: T1 = RN(f), T2 = RN(f -
    T1), T3 the power of two nearest f' on a logarithmic scale, T0 = RN(f' -
    T3); f = cos, f' = -sin, or f = sin, f' = cos."""
    rows = []
    for j in range(256):
        s, c = turn_sin_cos(j, 256)
        f, d = (c, -s) if f_is_cos else (s, c)
        t1 = rf(f)
        t3 = nearest_power_log(d)
        rows.append((fbits(rf(d - t3)), fbits(t1), fbits(rf(f - t1)), fbits(t3)))
    return rows


def cos_table():
    rows = circle_table(True)
    known = {0: (0, 0x3F800000, 0, 0),
             1: (0x3BDBD541, 0x3F7FEC43, 0x3084CD0D, 0xBD000000),
             2: (0x3C5C1342, 0x3F7FB10F, 0x31DE5B5F, 0xBD800000),
             32: (0x3E95F61A, 0x3F3504F3, 0x324FE77A, 0xBF800000),
             64: (0, 0, 0, 0xBF800000),
             128: (0, 0xBF800000, 0, 0),
             255: (0xBBDBD541, 0x3F7FEC43, 0x3084CD0D, 0x3D000000)}
    for j, row in known.items():
        for k in range(4):
            check(f"sCosTable256 row {j} T{k}", rows[j][k], row[k])
    return rows


def check_sin_table(cos_rows):
    """The sine table by its own rule is the cosine table a quarter turn back:
    the Sin kernels read row (j - 64) mod 256 of sCosTable256."""
    rows = circle_table(False)
    for j in range(256):
        assert rows[j] == cos_rows[(j - 64) % 256], j


def tan_q(num, den):
    """tan(pi num/den) as an exact-where-exact Fraction (finite angles only)."""
    s, c = turn_sin_cos(num, 2 * den)
    return snap(s / c)


def tan32(pole_hi, pole_lo, zero_lo):
    """Rows q = 0..31 of tan(q pi/32) as (hi, lo) bit pairs; row 0 and the
    pole row 16 by the caller's departures."""
    rows = []
    for q in range(32):
        if q == 0:
            rows.append((NEG_ZERO, zero_lo))
        elif q == 16:
            rows.append((pole_hi, pole_lo))
        else:
            t = tan_q(q, 32)
            hi = rf(t)
            rows.append((fbits(hi), fbits(rf(t - hi))))
    return rows


def tan_table32():
    rows = tan32(0xFF7FFFFF, 0xF3800000, NEG_ZERO)
    known = {0: (0x80000000, 0x80000000), 1: (0x3DC9B5DC, 0x3145B2DA),
             4: (0x3ED413CD, 0xB1C0621A), 8: (0x3F800000, 0), 15: (0x41227363, 0xB454A046),
             16: (0xFF7FFFFF, 0xF3800000), 17: (0xC1227363, 0x3454A046), 24: (0xBF800000, 0),
             31: (0xBDC9B5DC, 0xB145B2DA)}
    for q, row in known.items():
        check(f"sTanTable32 row {q} hi", rows[q][0], row[0])
        check(f"sTanTable32 row {q} lo", rows[q][1], row[1])
    return rows


def tand_table32():
    rows = tan32(FLT_MAX, TWO_104, NEG_ZERO)
    known = {1: (0x3DC9B5DC, 0x3145B2DA), 4: (0x3ED413CD, 0xB1C0621A), 8: (0x3F800000, 0),
             12: (0x401A827A, 0xB3CC0622), 15: (0x41227363, 0xB454A046),
             17: (0xC1227363, 0x3454A046), 24: (0xBF800000, 0), 31: (0xBDC9B5DC, 0xB145B2DA)}
    for q, row in known.items():
        check(f"sTandTable32 row {q} hi", rows[q][0], row[0])
        check(f"sTandTable32 row {q} lo", rows[q][1], row[1])
    for q in range(1, 16):
        if q != 8:
            assert rows[32 - q] == (rows[q][0] ^ 0x80000000, rows[q][1] ^ 0x80000000)
    return rows


def tanpi_table64():
    """Rows j = 0..63 for j pi/32: rows j and j + 32 alike, with the departures
    (+0, -0) in row 0, (-0, -0) in row 32 and the pole rows 16 and 48."""
    base = tan32(0, 0, 0)
    rows = []
    for j in range(64):
        if j == 0:
            rows.append((0, NEG_ZERO))
        elif j == 32:
            rows.append((NEG_ZERO, NEG_ZERO))
        elif j == 16:
            rows.append((FLT_MAX, 0xF3800000))
        elif j == 48:
            rows.append((0xFF7FFFFF, 0xF3800000))
        else:
            rows.append(base[j % 32])
    known = {0: (0, 0x80000000), 1: (0x3DC9B5DC, 0x3145B2DA), 8: (0x3F800000, 0),
             40: (0x3F800000, 0), 15: (0x41227363, 0xB454A046), 16: (0x7F7FFFFF, 0xF3800000),
             17: (0xC1227363, 0x3454A046), 24: (0xBF800000, 0), 56: (0xBF800000, 0),
             32: (0x80000000, 0x80000000), 48: (0xFF7FFFFF, 0xF3800000)}
    for j, row in known.items():
        check(f"sTanpiTable64 row {j} hi", rows[j][0], row[0])
        check(f"sTanpiTable64 row {j} lo", rows[j][1], row[1])
    return rows


def nearest_power_linear(v):
    """sign(v) 2^k with 0.75 2^k <= |v| < 1.5 2^k."""
    a = abs(v)
    k = a.numerator.bit_length() - a.denominator.bit_length()
    while Q(3, 4) * Q(2) ** k > a:
        k -= 1
    while a >= Q(3, 2) * Q(2) ** k:
        k += 1
    return Q(2) ** k if v > 0 else -Q(2) ** k


ROW64_T3 = 0x3CB5E28B   # the fitted cubic coefficient of -cot y + 1/y


def tan_table128():
    """128 rows of ten floats for a = q pi/128, d = pi/2 - a, f = 1 for rows
    32..95: d_hi, d_lo, f, then g(y) = tan(a + y) - f/(d - y) as T0 (a pair),
    T1 (a power of two and the rest) and the Taylor coefficients T2, T3, T4."""
    pi = pi_q()
    rows = []
    for q in range(128):
        f = 1 if 32 <= q <= 95 else 0
        if q == 64:     # d = 0: g(y) = -cot y + 1/y = y/3 + y^3/45 + ...
            third = Q(1, 3)
            t1_hi = nearest_power_linear(third)
            rows.append((0, 0, fbits(Q(f)), 0, 0, fbits(t1_hi), fbits(rf(third - t1_hi)),
                         0, ROW64_T3, 0))
            continue
        d = snap(pi / 2 - pi * q / 128)
        t = tan_q(q, 128)
        s = 1 + t * t
        g = [t, s, t * s, s * (1 + 3 * t * t) / 3, t * s * (2 + 3 * t * t) / 3]
        if f:
            g = [gk - Q(1) / d ** (k + 1) for k, gk in enumerate(g)]
        g = [snap(v) for v in g]
        d_hi = rf(d)
        t0_hi = rf(g[0])
        t1_hi = nearest_power_linear(g[1])
        rows.append((fbits(d_hi), fbits(rf(d - d_hi)), fbits(Q(f)), fbits(t0_hi),
                     fbits(rf(g[0] - t0_hi)), fbits(t1_hi), fbits(rf(g[1] - t1_hi)),
                     fbits(rf(g[2])), fbits(rf(g[3])), fbits(rf(g[4]))))
    # The known rows: d_hi, d_lo, f, T0_hi and T1_hi follow their rules bit for
    # bit.  The known T0_lo, T1_lo, T2, T3 and T4 come from a fit of the whole
    # row (row 96 even gives T0_lo = 0x2B410000 and T1_lo = 0xB3000000 where
    # tan a = -1 and sec^2 a = 2 leave 0); the rule values and the Taylor
    # coefficients lie within the stated distances of them.
    known = {0: (0x3FC90FDB, 0xB33BBD2E, 0, 0, 0, 0x3F800000, 0, 0, 0x3EAAACDD, 0),
             1: (0x3FC5EB9B, 0x32DE638C, 0, 0x3CC91A31, 0x2F8E8D1A, 0x3F800000, 0x3A1DFA00,
                 0x3CC9392D, 0x3EAB1889, 0x3C885D3B),
             32: (0x3F490FDB, 0xB2BBBD2E, 0x3F800000, 0xBE8BE60E, 0x320D8D84, 0x3F000000,
                  0xBDF817B1, 0xBD8345EB, 0x3D1DFDAC, 0xBC52CF6F),
             64: (0, 0, 0x3F800000, 0, 0, 0x3E800000, 0x3DAAAAAB, 0, 0x3CB5E28B, 0),
             96: (0xBF490FDB, 0x32BBBD2E, 0, 0xBF800000, 0x2B410000, 0x40000000, 0xB3000000,
                  0xC0000000, 0x402AB7C8, 0xC05561DB),
             127: (0xBFC5EB9B, 0xB2DE638C, 0, 0xBCC91A31, 0xAF8E8D1A, 0x3F800000, 0x3A1DFA00,
                   0xBCC9392D, 0x3EAB1889, 0xBC885D3B)}

    def value(b):
        return struct.unpack("<f", struct.pack("<I", b))[0]

    for q, row in known.items():
        for k in (0, 1, 2, 3, 5):
            check(f"sTanTable128 row {q} column {k}", rows[q][k], row[k])
        got = [value(b) for b in rows[q]]
        want = [value(b) for b in row]
        assert abs(got[4] - want[4]) <= 1e-10 * abs(want[3]), (q, "T0_lo")
        assert abs(got[6] - want[6]) <= 3e-8, (q, "T1_lo")
        assert abs(got[7] - want[7]) <= 1e-4 * abs(want[7]), (q, "T2")
        assert abs(got[8] - want[8]) <= 1.3e-3 * abs(want[8]), (q, "T3")
        assert abs(got[9] - want[9]) <= 0.02 * abs(want[9]), (q, "T4")
    check("sTanTable128 row 0 T3", rows[0][8], 0x3EAAAAAB)
    return rows


# --- Output ----------------------------------------------------------------

def emit(name, ctype, values, per_line, width, pad=0, comment=""):
    fmt = "0x%0" + str(width) + "X"
    flat = list(values) + [0] * pad
    lines = []
    for i in range(0, len(flat), per_line):
        lines.append("    " + ", ".join(fmt % v for v in flat[i:i + per_line]) + ",")
    return (comment + f"alignas(64) const {ctype} {name}[{len(flat)}] = {{\n" + "\n".join(lines)
            + "\n};\n")


def flatten(rows):
    return [v for row in rows for v in row]


def columns(rows):
    return [row[0] for row in rows] + [row[1] for row in rows]


def main():
    two_over_pi = two_over_pi_bits()
    cos_rows = cos_table()
    check_sin_table(cos_rows)
    parts = [
        emit("sTrigTwoOverPiBits", "uint32_t", flatten(two_over_pi), 3, 8, pad=1,
             comment="// Row e = 0..255 (the biased exponent of x): floor(2^(e-56) 2/pi) mod 2^96\n"
                     "// as three words, the most significant first; one word of padding so\n"
                     "// that every row can be read as 16 bytes.\n"),
        emit("sCosTable256", "uint32_t", flatten(cos_rows), 4, 8,
             comment="// Row j = 0..255, a = 2 pi j/256: T0 = RN(-sin a - T3), T1 = RN(cos a),\n"
                     "// T2 = RN(cos a - T1), T3 = the power of two nearest -sin a on a\n"
                     "// logarithmic scale (0 where sin a = 0).  Row (j - 64) mod 256 is the\n"
                     "// same for sine: sin a, sin a - T1, cos a - T3 and T3 near cos a.\n"),
        emit("sTanTable32", "uint32_t", columns(tan_table32()), 4, 8,
             comment="// TanHi[32] then TanLo[32]: tan(q pi/32) as a pair; row 0 holds -0 twice,\n"
                     "// the pole row 16 -FLT_MAX and -2^104 (a sum of -2^128).\n"),
        emit("sTanTable128", "uint32_t", flatten(tan_table128()), 5, 8, pad=2,
             comment="// Row q = 0..127, a = q pi/128, d = pi/2 - a, f = 1 for q = 32..95, else 0:\n"
                     "// d_hi, d_lo, f, then g(y) = tan(a + y) - f/(d - y) as T0_hi, T0_lo, T1_hi (a\n"
                     "// power of two), T1_lo, and the Taylor coefficients T2, T3, T4.  Row 64 (d =\n"
                     "// 0) holds -cot y + 1/y with a fitted T3.  Two floats of padding so that\n"
                     "// every row can be read in blocks of four.\n"),
        emit("sTanpiTable64", "uint32_t", columns(tanpi_table64()), 4, 8,
             comment="// T_hi[64] then T_lo[64]: tan(j pi/32) as a pair, rows j and j + 32 alike,\n"
                     "// except (+0, -0) in row 0, (-0, -0) in row 32 and the pole rows 16\n"
                     "// (+FLT_MAX, -2^104) and 48 (-FLT_MAX, -2^104).\n"),
        emit("sTandTable32", "uint32_t", columns(tand_table32()), 4, 8,
             comment="// hi[32] then lo[32]: tan(j pi/32) as a pair; row 0 holds -0 twice, the pole\n"
                     "// row 16 FLT_MAX and 2^104 (a sum of 2^128).\n"),
    ]
    print("""// Read-only tables of the single-precision trigonometric kernels, by bit
// pattern.  Generated by tools/strig_tables.py, which states and checks each
// rule.
#include "vecmath/trig/stables.h"

namespace cvn::xel::strig {
""")
    print("\n".join(parts))
    print("}  // namespace cvn::xel::strig")


if __name__ == "__main__":
    main()
