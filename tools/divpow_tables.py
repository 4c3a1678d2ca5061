#!/usr/bin/env python3
"""Writes vecmath/divpow/tables.cpp: the read-only tables of the power
kernels, each built by its rule in exact rational arithmetic (logarithms and
powers to 80 digits, then rounded once).

  tools/divpow_tables.py > vecmath/divpow/tables.cpp

Checks the rows the rules are known by, and that the tables read from the
exponential and logarithm kernels' copy (vecmath/explog/tables.cpp) hold, value
for value, what the power kernels' rules give.
"""
import os
import sys
from fractions import Fraction as Q

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explog_tables import (check, dbits, dexp10_table, dexp_single_table, dln_table,  # noqa: E402
                           emit_rows, fbits, ln, pow2, rd, rf, round_to, sexp_compat_table)

LN2 = ln(Q(2))


def log2(q):
    return ln(q) / LN2


def toward_zero(q, e):
    """q cut toward zero to a multiple of 2^e."""
    unit = Q(2) ** e
    return Q(int(q / unit)) * unit


def double(bits):
    import struct
    return Q(struct.unpack("<d", struct.pack("<Q", bits))[0])


def single(bits):
    import struct
    return Q(struct.unpack("<f", struct.pack("<I", bits))[0])


KAPPA_D = double(0x3FF7154740000000)  # 1/ln 2 cut to 23 significant bits
KAPPA_S = Q(369, 256)                 # 1.44140625
GAMMA = double(0x3FEFFFFFFC27DD9E)    # 1 - 7.16e-9


# --- Double precision: the scalar routine ----------------------------------

def split_rows(values, fmt_bits, hi_cut, lo_round):
    """Rows (g, hi, lo): hi the value cut toward zero, lo the rounded rest."""
    rows = []
    for g, v in values:
        hi = hi_cut(v)
        rows.append((fmt_bits(g), fmt_bits(hi), fmt_bits(lo_round(v - hi))))
    return rows


def dpow_stages():
    """Three stages of reciprocals g with -log2 g (log2(kappa/g) in the last)
    as hi, a multiple of 2^-42 cut toward zero, and lo = RN(rest)."""
    r15 = lambda q: round_to(q, 15, -1074)
    r23 = lambda q: round_to(q, 23, -1074)
    s1 = []
    for j in range(33):
        g = r15(1 / (1 + Q(j, 32)))
        s1.append((g, -log2(g) - (1 if j >= 16 else 0)))
    s2 = []
    for j in range(33):
        g = r15(1 / (1 + Q(j, 512))) if j <= 14 else r15(1 / (1 - Q(32 - j, 1024)))
        s2.append((g, -log2(g)))
    s3 = []
    for j in range(129):
        g = r23(KAPPA_D / (1 + Q(j, 32768))) if j <= 60 else r23(KAPPA_D / (1 - Q(128 - j, 65536)))
        s3.append((g, log2(KAPPA_D / g)))
    cut = lambda v: toward_zero(v, -42)
    out = [split_rows(s, dbits, cut, rd) for s in (s1, s2, s3)]
    check("stage 1 row 32 g", out[0][32][0], dbits(Q(1, 2)))
    check("stage 1 row 32 hi", out[0][32][1], 0)
    check("stage 2 row 15 g", out[1][15][0], dbits(Q(1.01690673828125)))
    check("stage 3 row 128 g", out[2][128][0], dbits(KAPPA_D))
    return out


def dpow_exp2_table():
    """128 rows (E_hi, E_lo): RN(2^(j/128)) and the rounded rest."""
    rows = []
    for j in range(128):
        t = pow2(Q(j, 128))
        hi = rd(t)
        lo = rd(t - hi)
        assert abs(hi + lo - t) <= Q(11, 10) * Q(10) ** -32 * t
        rows.append((dbits(hi), dbits(lo)))
    return rows


# --- Double precision: the kernels -----------------------------------------

def dpow_ha_tables():
    """rcp[j] = kappa/(1 + j/1024) to 23 significant bits; log2(kappa/rcp[j]),
    less 1 from row 512 on, as hi (cut toward zero to 21 significant bits, a
    multiple of 2^-30) and lo = RN(rest)."""
    rcp, log = [], []
    for j in range(1025):
        g = round_to(KAPPA_D / (1 + Q(j, 1024)), 23, -1074)
        v = log2(KAPPA_D / g) - (1 if j >= 512 else 0)
        if v == 0:
            hi = Q(0)
        else:
            e = abs(v).numerator.bit_length() - abs(v).denominator.bit_length()
            if Q(2) ** e > abs(v):
                e -= 1
            hi = toward_zero(v, max(e - 20, -30))
        rcp.append(dbits(g))
        log.append((dbits(hi), dbits(rd(v - hi))))
    check("HA rcp 0", rcp[0], 0x3FF7154740000000)
    check("HA rcp 1024", rcp[1024], 0x3FE7154740000000)
    check("HA log 0", log[0][0], 0)
    check("HA log 1024", log[1024][0], 0)
    return rcp, log


def dpow_ep_exp_table():
    """2048 rows: 1.0, then RN(RN(2^(j/2048)) F) with F = gamma, row 1242 one
    unit in the last place above its rule."""
    rows = [dbits(Q(1))]
    for j in range(1, 2048):
        rows.append(dbits(rd(rd(pow2(Q(j, 2048))) * GAMMA)))
    rows[1242] += 1
    check("EP exp row 1", rows[1], 0x3FF00162F1A4047D)
    check("EP exp row 1024", rows[1024], 0x3FF6A09E63C75876)
    check("EP exp row 1242", rows[1242], 0x3FF85C2C5C967FB5)
    check("EP exp row 2047", rows[2047], 0x3FFFFD3A52872E44)
    return rows


def dpow_la_log2_table():
    """513 rows (hi, lo), r_k = 0.5 + k/1024: hi = RN(-1023 - log2 r_k),
    lo = RN(rest)."""
    rows = []
    for k in range(513):
        v = -1023 - log2(Q(1, 2) + Q(k, 1024))
        hi = rd(v)
        rows.append((dbits(hi), dbits(rd(v - hi))))
    check("LA log2 row 0", rows[0][0], dbits(Q(-1022)))
    check("LA log2 row 512", rows[512][0], dbits(Q(-1023)))
    return rows


# --- Single precision ------------------------------------------------------

def spow_stages():
    """The multipliers of the three stages, fixed values checked against their
    rules, with -log2 R (-log2 2R from row 4 of stage 1; -log2(R/kappa) in
    stage 3) as hi, a multiple of 2^-17 cut toward zero, and lo = RN(rest)."""
    r1 = [Q(round(Q(128) / (1 + Q(i, 8))), 128) for i in range(9)]
    assert [int(v * 128) for v in r1] == [128, 114, 102, 93, 85, 79, 73, 68, 64]
    r2 = [Q(1), Q(62, 64), Q(60, 64), Q(69, 64), Q(68, 64), Q(67, 64), Q(66, 64), Q(65, 64), Q(1)]
    for j in range(1, 8):
        near = 1 / (1 + Q(j, 32)) if j <= 2 else 1 / (1 - Q(8 - j, 64))
        assert r2[j] == Q(round(near * 64), 64)
    n3 = [738, 735, 732, 729, 727, 754, 753, 751, 750, 748, 747, 745, 744, 742, 741, 739, 738]
    for l, n in enumerate(n3):
        want = 512 * KAPPA_S / (1 + Q(l, 256)) if l <= 4 else 512 * KAPPA_S / (1 - Q(16 - l, 512))
        assert round(want) == n, (l, n)
    r3 = [Q(n, 512) for n in n3]
    cut = lambda v: toward_zero(v, -17)
    s1 = [(r, -log2(r * (2 if i >= 4 else 1))) for i, r in enumerate(r1)]
    s2 = [(r, -log2(r)) for r in r2]
    s3 = [(r, -log2(r / KAPPA_S)) for r in r3]
    return [split_rows(s, fbits, cut, rf) for s in (s1, s2, s3)]


def spow_ha_exp_table():
    """2049 rows RN(gamma 2^(j/2048)), a single rounding of the product."""
    return [dbits(rd(GAMMA * pow2(Q(j, 2048)))) for j in range(2049)]


# Rows (hi, lo) of the single-precision LA logarithm, fixed values: hi + lo is
# 127 - log2(1 + j/8) to within 4e-13, hi not always the nearest float.
SPOW_LA_LOG2 = [(0x42FE0000, 0x00000000), (0x42FDA900, 0xB651CFDF), (0x42FD5B2C, 0x35F6865C),
                (0x42FD14C4, 0x37307F34), (0x42FCD480, 0xB5D1CFDF), (0x42FC9960, 0xB48E4789),
                (0x42FC62A2, 0x364055FE), (0x42FC2FAC, 0x3492D9F8)]


def spow_la_tables():
    for j, (hi, lo) in enumerate(SPOW_LA_LOG2):
        err = single(hi) + single(lo) - (127 - log2(1 + Q(j, 8)))
        assert abs(err) <= Q(4, 10 ** 13), (j, float(err))
    exp2 = [fbits(rf(pow2(Q(j, 8)))) for j in range(8)]
    for j, want in enumerate([0x3F800000, 0x3F8B95C2, 0x3F9837F0, 0x3FA5FED7, 0x3FB504F3,
                              0x3FC5672A, 0x3FD744FD, 0x3FEAC0C7]):
        check(f"sPow LA exp2 {j}", exp2[j], want)
    return SPOW_LA_LOG2, exp2


# --- Tables shared with the exponential and logarithm kernels ----------------

def check_shared():
    """The dPow EP and sPow HA logarithms (ln(512/c) up to 724, ln(1024/c)
    above, -0 and +0 at the ends) are the dLn table; the dPow LA powers
    2^(j/256) are every fourth entry of the dExp LA powers 2^(j/1024); the
    sPow scalar powers 2^(j/128) may be the sExp compatible build's
    (hi = RN, lo = RN(rest), within 3.2e-15); the dPow powers 2^(j/128) are
    the dExp10 table."""
    for j, (row, want) in enumerate(zip(dexp10_table(), dpow_exp2_table())):
        check(f"dPow exp2 row {j} hi", row[0], want[0])
        check(f"dPow exp2 row {j} lo", row[1], want[1])
    dln = dln_table()
    for c in range(512, 1025):
        want = 0x8000000000000000 if c == 512 else 0 if c == 1024 else \
            dbits(rd(ln(Q(512 if c <= 724 else 1024, c))))
        check(f"log table row {c - 512}", dln[c - 512], want)
    check("log table row 212", dln[212], 0xBFD62C82F2B9C795)
    dexp = dexp_single_table(1024)
    for j in range(256):
        check(f"exp2 256 row {j}", dexp[4 * j], dbits(rd(pow2(Q(j, 256)))))
    check("exp2 256 row 1", dexp[4], 0x3FF00B1AFA5ABCBF)
    for j, (hi, lo) in enumerate(sexp_compat_table()):
        t = pow2(Q(j, 128))
        assert abs(single(hi) - t) <= Q(2) ** -23 * t
        check(f"sPow exp2 lo {j}", lo, fbits(rf(t - single(hi))))
        assert abs(single(hi) + single(lo) - t) <= Q(32, 10) * Q(10) ** -15 * t


def main():
    check_shared()
    d1, d2, d3 = dpow_stages()
    ha_rcp, ha_log = dpow_ha_tables()
    s1, s2, s3 = spow_stages()
    la_log, la_exp = spow_la_tables()
    parts = [
        ("// Rows (g, hi, lo), j = 0..32: g = 1/(1 + j/32) to 15 significant bits,\n"
         "// hi + lo = -log2 g (less 1 from row 16 on), hi cut toward zero to a\n"
         "// multiple of 2^-42, lo = RN(rest).",
         "dpow_stage1_bits", "uint64_t", d1, 3, 16),
        ("// Rows (g, hi, lo), j = 0..32: g = 1/(1 + j/512) up to row 14, then\n"
         "// 1/(1 - (32 - j)/1024), to 15 significant bits; hi + lo = -log2 g.",
         "dpow_stage2_bits", "uint64_t", d2, 3, 16),
        ("// Rows (g, hi, lo), j = 0..128: g = kappa/(1 + j/32768) up to row 60, then\n"
         "// kappa/(1 - (128 - j)/65536), to 23 significant bits (kappa =\n"
         "// 0x3FF7154740000000); hi + lo = log2(kappa/g).",
         "dpow_stage3_bits", "uint64_t", d3, 3, 16),
        ("// j = 0..1024: kappa/(1 + j/1024) to 23 significant bits.",
         "dpow_ha_rcp_bits", "uint64_t", ha_rcp, 4, 16),
        ("// Rows (hi, lo), j = 0..1024: hi + lo = log2(kappa/rcp[j]), less 1 from row\n"
         "// 512 on; hi cut toward zero to 21 significant bits and a multiple of\n"
         "// 2^-30, lo = RN(rest).",
         "dpow_ha_log2_bits", "uint64_t", ha_log, 2, 16),
        ("// j = 0..2047: 1, then RN(RN(2^(j/2048)) gamma), gamma = 0x3FEFFFFFFC27DD9E,\n"
         "// row 1242 one unit in the last place above its rule.",
         "dpow_ep_exp_bits", "uint64_t", dpow_ep_exp_table(), 4, 16),
        ("// Rows (hi, lo), k = 0..512: hi = RN(-1023 - log2(1/2 + k/1024)), lo = RN(rest).",
         "dpow_la_log2_bits", "uint64_t", dpow_la_log2_table(), 2, 16),
        ("// Rows (R1, hi, lo), i = 0..8: R1 = round(128/(1 + i/8))/128, hi + lo =\n"
         "// -log2 R1 (-log2 2 R1 from row 4 on), hi cut toward zero to a multiple of\n"
         "// 2^-17, lo = RN(rest); floats.",
         "spow_stage1_bits", "uint32_t", s1, 3, 8),
        ("// Rows (R2, hi, lo), j = 0..8: R2 = 1, 62/64, 60/64, 69/64 ... 65/64, 1;\n"
         "// hi + lo = -log2 R2.",
         "spow_stage2_bits", "uint32_t", s2, 3, 8),
        ("// Rows (R3, hi, lo), l = 0..16: R3 = 738/512, 735/512 ... 738/512 (close to\n"
         "// kappa/(1 + l/256), kappa = 1.44140625); hi + lo = -log2(R3/kappa).",
         "spow_stage3_bits", "uint32_t", s3, 3, 8),
        ("// j = 0..2048: RN(gamma 2^(j/2048)), gamma = 0x3FEFFFFFFC27DD9E.",
         "spow_ha_exp_bits", "uint64_t", spow_ha_exp_table(), 4, 16),
        ("// j = 0..7, the high parts, then the low parts: hi + lo = 127 - log2(1 + j/8)\n"
         "// to within 4e-13.",
         "spow_la_log2_bits", "uint32_t", [h for h, _ in la_log] + [l for _, l in la_log], 8, 8),
        ("// j = 0..7: RN(2^(j/8)).",
         "spow_la_exp2_bits", "uint32_t", la_exp, 8, 8),
    ]
    out = ["// Read-only tables of the power kernels, by bit pattern.",
           "// Generated by tools/divpow_tables.py, which states and checks each rule.",
           '#include "vecmath/divpow/tables.h"', "", "namespace cvn::xel::divpow {", ""]
    for comment, name, ctype, rows, per_line, width in parts:
        out.append(comment)
        out.append(emit_rows(name, ctype, rows, per_line, width))
    out.append("}  // namespace cvn::xel::divpow")
    print("\n".join(out))


if __name__ == "__main__":
    main()
