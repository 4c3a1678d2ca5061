#!/usr/bin/env python3
"""Writes vecmath/sincos/tables.cpp: the read-only tables of the sine-cosine
kernels, each built by its rule from pi to 1200 bits in exact integer
arithmetic, then rounded once.

  tools/sincos_tables.py > vecmath/sincos/tables.cpp

Checks the rows the rules are known by before printing; the rows of the
single-precision 2/pi table are fixed values, checked against their rule.
"""
import os
import sys
from fractions import Fraction as Q

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explog_tables import check, dbits, emit_rows, rd  # noqa: E402

BITS = 1200


def atan_inverse(n, bits):
    """floor(atan(1/n) 2^bits), to within a few units, by its series."""
    one = 1 << (bits + 16)
    term, total, k, sign = one // n, 0, 1, 1
    while term:
        total += sign * (term // k)
        term //= n * n
        k += 2
        sign = -sign
    return total >> 16


# pi = 16 atan(1/5) - 4 atan(1/239) (Machin), to within 2^-1190.
PI = Q(16 * atan_inverse(5, BITS) - 4 * atan_inverse(239, BITS), 1 << BITS)
TWO_OVER_PI = 2 / PI


def sin_cos(x):
    """(sin x, cos x) for a rational x of moderate size, by their series in
    fixed point to 2^-BITS."""
    scale = 1 << BITS
    xf = x.numerator * scale // x.denominator
    x2 = xf * xf // scale
    s, term, k = 0, xf, 1
    while term:
        s += term
        term = -term * x2 // scale // ((k + 1) * (k + 2))
        k += 2
    c, term, k = 0, scale, 0
    while term:
        c += term
        term = -term * x2 // scale // ((k + 1) * (k + 2))
        k += 2
    return Q(s, scale), Q(c, scale)


# --- Tables --------------------------------------------------------------

# Rows (H, L) of the single-precision reduction, fixed: row 0 splits 2/pi,
# row j >= 1 the part F(j) of 2/pi below 2^(2 - 8j); H = RN(F), L = RN(F - H).
SSINCOS_TWOOPI = [
    (0x3FE45F306DC9C883, 0xBC86B01EC5417056), (0x3F87CC1B727220A9, 0x3C23F84EAFA3EA6A),
    (0x3EF836E4E44152A0, 0xBB8EC54170565912), (0x3E8B727220A94FE1, 0x3B1D5F47D4D37703),
    (0x3E027220A94FE13B, 0xBAA05C1596447E49), (0x3D8220A94FE13ABF, 0xBA2C1596447E493B),
    (0x3CB529FC2757D1F5, 0x394A6EE06DB14ACD), (0x3C729FC2757D1F53, 0x391377036D8A5665),
    (0x3BFFC2757D1F534E, 0xB881F924EB53361E), (0x3B43ABE8FA9A6EE0, 0x37EB6C52B3278872),
    (0x3B0ABE8FA9A6EE07, 0xB79275A99B0EF1BF), (0x3A8E8FA9A6EE06DB, 0x3704ACC9E21C8210),
    (0x39FF534DDC0DB629, 0x369664F10E41080E), (0x39734DDC0DB6295A, 0xB61B0EF1BEF7FAC6),
    (0x38EBB81B6C52B328, 0xB58DE37DEFFF0ECE), (0x387C0DB6295993C4, 0x350C820FF0D954BB),
]


def double_of(bits):
    import struct
    return Q(struct.unpack("<d", struct.pack("<Q", bits))[0])


def ssincos_twoopi_table():
    """The fixed rows, checked: rows 0 to 11 follow the rule exactly, the
    low parts of rows 12 to 15 within 2^-196 of it."""
    for j, (h, l) in enumerate(SSINCOS_TWOOPI):
        f = TWO_OVER_PI
        if j >= 1:
            unit = Q(2) ** (2 - 8 * j)
            f = f - (f // unit) * unit
        want_h = rd(f)
        check(f"twoopi H[{j}]", h, dbits(want_h))
        want_l = rd(f - want_h)
        if j <= 11:
            check(f"twoopi L[{j}]", l, dbits(want_l))
        elif abs(double_of(l) - (f - want_h)) > Q(2) ** -196:
            sys.exit(f"twoopi L[{j}] farther than 2^-196 from its rule")
    return SSINCOS_TWOOPI


def ssincos_compat_words():
    """Rows E = 0..255 of three 32-bit words, most significant first:
    floor(2/pi 2^(E - 56)) mod 2^96, the bits of 2/pi that a float of biased
    exponent E needs for its quadrant and 94 bits of fraction."""
    rows = []
    for e in range(256):
        w = (TWO_OVER_PI * Q(2) ** (e - 56)).__floor__() % (1 << 96)
        rows.append(((w >> 64) & 0xFFFFFFFF, (w >> 32) & 0xFFFFFFFF, w & 0xFFFFFFFF))
    check("words[127] w0", rows[127][0], 0x51)  # floor(2^7 2/pi)
    check("words[150] w0", rows[150][0], 0x28BE60DB)  # 2/pi = 0.A2F9836E4E44152...
    return rows


def ssincos_compat_table():
    """Rows j = 0..255: (RN(sin t), RN(cos t)), t = 2 pi j / 256."""
    rows = []
    for j in range(256):
        s, c = sin_cos(2 * PI * j / 256)
        rows.append((dbits(rd(s)), dbits(rd(c))))
    check("sin(pi/4)", rows[32][0], 0x3FE6A09E667F3BCD)
    check("cos(pi/2)", rows[64][1], 0)
    return rows


def main():
    parts = [
        ("// Rows (H, L), j = 0..15: row 0 splits 2/pi, row j >= 1 the part F(j) of\n"
         "// 2/pi below 2^(2 - 8j); H = RN(F), L = RN(F - H) (rows 12 to 15: within\n"
         "// 2^-196 of it).",
         "ssincos_twoopi_bits", "uint64_t", ssincos_twoopi_table(), 2, 16),
        ("// Rows E = 0..255 of three 32-bit words, each in a 64-bit slot, most\n"
         "// significant first: floor(2/pi 2^(E - 56)) mod 2^96.",
         "ssincos_compat_words", "uint64_t", ssincos_compat_words(), 3, 16),
        ("// Rows (RN(sin t), RN(cos t)), t = 2 pi j/256, j = 0..255.",
         "ssincos_compat_bits", "uint64_t", ssincos_compat_table(), 2, 16),
    ]
    out = ["// Read-only tables of the sine-cosine kernels, by bit pattern.",
           "// Generated by tools/sincos_tables.py, which states and checks each rule.",
           '#include "vecmath/sincos/tables.h"', "", "namespace cvn::xel::sincos {", ""]
    for comment, name, ctype, rows, per_line, width in parts:
        out.append(comment)
        out.append(emit_rows(name, ctype, rows, per_line, width))
    out.append("}  // namespace cvn::xel::sincos")
    print("\n".join(out))


if __name__ == "__main__":
    main()
