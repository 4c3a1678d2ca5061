#!/usr/bin/env python3
"""Writes vecmath/complex_elem/tables.cpp: the read-only tables of the
extended-precision routines under the complex elementary functions, each
built by its rule from values computed with mpmath far beyond the precision
stored, then rounded once.

  tools/complex_tables.py > vecmath/complex_elem/tables.cpp

Checks the rows that have known bit patterns before printing.  The
reciprocals R_j of the logarithm tables are the extended logarithm's
(tools/explog_tables.py), so both families index the same values.
"""
import os
import struct
import sys
from fractions import Fraction as Q

import mpmath

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explog_tables import lnext_tables  # noqa: E402

# 544 pieces of 31 bits reach 2^-16864; a margin beyond that.
mpmath.mp.prec = 17400


def exact(x):
    """An mpmath value as an exact fraction."""
    sign, m, e, _ = mpmath.mpf(x)._mpf_
    q = Q(m) * Q(2) ** e if e >= 0 else Q(m, 2 ** -e)
    return -q if sign else q


def exponent(q):
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    return e


def round_to(q, bits, emin):
    """q rounded to nearest (ties to even) with `bits` significant bits, not
    below the granularity 2^emin."""
    if q == 0:
        return Q(0)
    g = max(exponent(q) - bits + 1, emin)
    return Q(round(q / Q(2) ** g)) * Q(2) ** g


def cut_to(q, bits):
    """q cut toward zero to `bits` significant bits."""
    if q == 0:
        return Q(0)
    g = exponent(q) - bits + 1
    n = abs(q) / Q(2) ** g
    return (1 if q > 0 else -1) * Q(n.numerator // n.denominator) * Q(2) ** g


def multiple(q, g):
    """The multiple of 2^g nearest to q."""
    return Q(round(q / Q(2) ** g)) * Q(2) ** g


def rd(q):
    return round_to(q, 53, -1074)


def dbits(q):
    return struct.unpack("<Q", struct.pack("<d", float(q)))[0]


def dval(b):
    return Q(struct.unpack("<d", struct.pack("<Q", b))[0])


def xbits(q):
    """q rounded to the x87 extended format: (significand, sign and exponent)."""
    r = round_to(q, 64, -16445)
    if r == 0:
        return 0, 0x8000 if q < 0 else 0
    sign = 0x8000 if r < 0 else 0
    e = exponent(r)
    if e < -16382:  # denormal: biased exponent 0, no integer bit
        return int(abs(r) * Q(2) ** (16382 + 63)), sign
    return int(abs(r) / Q(2) ** (e - 63)), sign | (e + 16383)


def check(what, got, want):
    if got != want:
        sys.exit(f"{what}: got {got!r}, expected {want!r}")


PI = mpmath.pi


# --- Trigonometric reduction ------------------------------------------------

def four_over_pi_pieces():
    """Entry 0 is zero; entry i >= 1 holds the 31 bits of 4/pi of weights
    2^(-31(i-1)) down to 2^(-31i+1), times 2^217, as an extended value."""
    f = exact(4 / PI)
    rows = [xbits(Q(0))]
    for i in range(1, 544):
        chunk = int(f * Q(2) ** (31 * i - 1)) % (1 << 31)
        rows.append(xbits(Q(chunk) * Q(2) ** (217 - 31 * i + 1)))
    check("4/pi piece 1", rows[1], xbits(Q(0xA2F9836E) * Q(2) ** 186))
    check("4/pi piece 2 leading bit", exponent(Q(rows[2][0]) * Q(2) ** ((rows[2][1] & 0x7FFF) - 16383 - 63)), 184)
    return rows


# --- Powers of two ----------------------------------------------------------

# Rows that the extended exponentials quote; row 127's leading part is the
# next multiple of 2^-31 above the nearest one (both serve: the pair's sum is
# the same), kept as quoted.
POW2_QUOTED = {-128: (0x3FE6A09E66800000, 0xBD98866DEE9A09D9),
               -1: (0x3FEFE9D96B400000, 0xBDE5DC26EB59FC8C),
               0: (0x3FF0000000000000, 0),
               1: (0x3FF00B1AFA600000, 0xBDD50D04A7B5953B),
               127: (0x3FF690F4B1C00000, 0xBE00B563E7FB4265)}


def pow2_table():
    """Rows k = -128..127: Thi the multiple of 2^-31 nearest to 2^(k/256)
    (row 127 the one above it, as quoted), Tlo = RN(2^(k/256) - Thi)."""
    rows = []
    for k in range(-128, 128):
        v = exact(mpmath.power(2, mpmath.mpf(k) / 256))
        hi = multiple(v, -31)
        if k == 127:
            hi += Q(1, 2 ** 31)
        lo = rd(v - hi)
        assert abs(hi - v) <= Q(21, 20 * 2 ** 31) and abs(hi + lo - v) <= Q(29, 10 ** 27) * v
        rows.append((dbits(hi), dbits(lo)))
    for k, row in POW2_QUOTED.items():
        check(f"2^({k}/256)", rows[k + 128], row)
    check("2^(1/256) lo", float(dval(rows[129][1])), -7.658255447098781e-11)
    check("2^(-128/256) lo", float(dval(rows[0][1])), -5.576365522251341e-12)
    return rows


# --- Tangent ----------------------------------------------------------------

def pair(v, bits):
    """v as a leading part of `bits` significant bits and the rounded rest."""
    hi = round_to(v, bits, -1074)
    return dbits(hi), dbits(rd(v - hi))


def tangent_tables():
    """k = -17..17: tan(k pi/64), -cot(k pi/64) and tan + cot = 2/sin(k pi/32),
    each a leading part of 32 significant bits and the rounded rest; zero at
    k = 0, exactly 1, -1 and 2 (times the sign of k) at k = +-16."""
    tan, cot, both = [], [], []
    for k in range(-17, 18):
        if k == 0:
            tan.append((0, 0)), cot.append((0, 0)), both.append((0, 0))
            continue
        a = mpmath.mpf(k) * PI / 64
        t, c = exact(mpmath.tan(a)), exact(mpmath.cot(a))
        tan.append(pair(t, 32))
        cot.append(pair(-c, 32))
        both.append(pair(exact(2 / mpmath.sin(2 * a)), 32))
    check("tan(pi/4)", tan[17 + 16], (dbits(Q(1)), 0))
    check("-cot(pi/4)", cot[17 + 16], (dbits(Q(-1)), 0))
    check("2/sin(pi/2)", both[17 + 16], (dbits(Q(2)), 0))
    check("tan(-pi/4)", tan[17 - 16], (dbits(Q(-1)), 0))
    return tan, cot, both


# --- Angles and root seeds --------------------------------------------------

def angle_table():
    """j = 0..512: atan(j/128) up to j = 128, pi/2 - atan((256 - j)/128) up to
    256, pi/2 + atan((j - 256)/128) up to 384, pi - atan((512 - j)/128) above;
    hi the value rounded to 32 significant bits, lo = RN(value - hi)."""
    rows = []
    for j in range(513):
        if j <= 128:
            v = mpmath.atan(mpmath.mpf(j) / 128)
        elif j <= 256:
            v = PI / 2 - mpmath.atan(mpmath.mpf(256 - j) / 128)
        elif j <= 384:
            v = PI / 2 + mpmath.atan(mpmath.mpf(j - 256) / 128)
        else:
            v = PI - mpmath.atan(mpmath.mpf(512 - j) / 128)
        rows.append(pair(exact(v), 32) if j else (0, 0))
    check("angle 256", rows[256], (0x3FF921FB54400000, 0x3DD0B4611A626331))
    check("angle 512", rows[512], (0x400921FB54400000, 0x3DE0B4611A626331))
    return rows


# (1 + t)^(-1/2) = 1 + t q(t): the coefficients of q, exact.
ROOT_SERIES = [Q(-1, 2), Q(3, 8), Q(-5, 16), Q(35, 128), Q(-63, 256), Q(231, 1024), Q(-429, 2048)]


def root_series_table():
    """The seven coefficients of q; the seeds 1/sqrt(y) they refine are the
    square roots' (tools/roots_tables.py)."""
    return [dbits(c) for c in ROOT_SERIES]


def asinh_log_table():
    """j = 0..255, R_j the extended logarithm's reciprocals: (lo, hi) with hi
    = -ln R_j cut to 21 significant bits and lo = RN(-ln R_j - hi)."""
    rcp, _ = lnext_tables()
    rows = []
    for bits in rcp:
        r = Q(struct.unpack("<f", struct.pack("<I", bits))[0])
        v = exact(-mpmath.log(mpmath.mpf(r.numerator) / r.denominator))
        hi = cut_to(v, 21)
        rows.append((dbits(rd(v - hi)), dbits(hi)))
    check("asinh log 0", rows[0], (0x3E0575622779C19C, 0x3F60040100000000))
    return rows


# --- Output -----------------------------------------------------------------

def emit(name, ctype, words, per_line, width):
    fmt = "0x%0" + str(width) + "X"
    lines = ["    " + ", ".join(fmt % w for w in words[i:i + per_line]) + ","
             for i in range(0, len(words), per_line)]
    return f"alignas(64) const {ctype} {name}[{len(words)}] = {{\n" + "\n".join(lines) + "\n};\n"


def flat(rows):
    return [w for row in rows for w in row]


def main():
    tan, cot, both = tangent_tables()
    parts = [
        ("// Entry i (i = 0..543), 16 bytes each (significand, sign and exponent): 0,\n"
         "// then the 31 bits of 4/pi of weights 2^(-31(i-1)) down to 2^(-31i+1),\n"
         "// times 2^217, as x87 extended values.",
         "pi4_pieces_bits", "uint64_t", flat(four_over_pi_pieces()), 2, 16),
        ("// Rows (Thi, Tlo), k = -128..127: Thi a multiple of 2^-31 next to\n"
         "// 2^(k/256), Tlo = RN(2^(k/256) - Thi).",
         "pow2_256_bits", "uint64_t", flat(pow2_table()), 2, 16),
        ("// Rows (hi, lo), k = -17..17 (k pi/64): tan, -cot, and tan + cot =\n"
         "// 2/sin(k pi/32); hi to 32 significant bits, lo = RN(value - hi); row 0 zero.",
         "tan_bits", "uint64_t", flat(tan), 2, 16),
        ("", "neg_cot_bits", "uint64_t", flat(cot), 2, 16),
        ("", "tan_plus_cot_bits", "uint64_t", flat(both), 2, 16),
        ("// Rows (hi, lo), j = 0..512: atan(j/128), pi/2 -+ atan((256 -+ j)/128),\n"
         "// pi - atan((512 - j)/128) by quarter; hi to 32 significant bits.",
         "angle_bits", "uint64_t", flat(angle_table()), 2, 16),
        ("// -1/2, 3/8, -5/16, 35/128, -63/256, 231/1024, -429/2048:\n"
         "// (1 + t)^(-1/2) = 1 + t q(t).",
         "root_series_bits", "uint64_t", root_series_table(), 4, 16),
        ("// Rows (lo, hi), j = 0..255: -ln R_j (R_j the extended logarithm's\n"
         "// reciprocals) as hi cut to 21 significant bits and lo = RN(rest).",
         "asinh_log_bits", "uint64_t", flat(asinh_log_table()), 2, 16),
    ]
    out = ["// Read-only tables of the complex elementary functions' extended-precision",
           "// routines, by bit pattern.  Generated by tools/complex_tables.py, which",
           "// states and checks each rule.",
           '#include "vecmath/complex_elem/tables.h"', "",
           "namespace cvn::xel::complex_elem {", ""]
    for comment, name, ctype, words, per_line, width in parts:
        if comment:
            out.append(comment)
        out.append(emit(name, ctype, words, per_line, width))
    out.append("}  // namespace cvn::xel::complex_elem")
    print("\n".join(out))


if __name__ == "__main__":
    main()
