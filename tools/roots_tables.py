#!/usr/bin/env python3
"""Writes vecmath/roots/tables.cpp: the read-only tables of the square-root,
inverse-square-root, cube-root, inverse-cube-root and fractional-power
kernels, each built by its rule in exact integer arithmetic.

  tools/roots_tables.py > vecmath/roots/tables.cpp

Checks the rows the rules are known by before printing.
"""
import struct
import sys
from fractions import Fraction as Q


def nearest_reciprocal_root(scale, q):
    """The integer nearest to scale / sqrt(q) for a rational q > 0; fails on
    a tie.  K is nearest exactly when (2K - 1)^2 <= 4 scale^2 / q < (2K + 1)^2."""
    target = Q(4 * scale * scale) / q
    k = int(scale / float(q) ** 0.5)
    for cand in (k - 1, k, k + 1, k + 2):
        lo, hi = (2 * cand - 1) ** 2, (2 * cand + 1) ** 2
        if lo <= target < hi:
            if lo == target:
                sys.exit("tie at %s" % q)
            return cand
    sys.exit("no nearest integer for %s" % q)


def dbits(q):
    return struct.unpack("<Q", struct.pack("<d", float(q)))[0]


# Seeds of the square roots: for y = (1 + j/256) 2^p, p in {0, 1}, entry
# 256 p + j is 1/sqrt(y) to the nearest multiple of 2^-11; entry 512 is the
# seed of y = 4 (j = 256, p = 1), which the extended square roots reach when
# they round j to nearest.
seed = [Q(nearest_reciprocal_root(2048, Q(256 + j, 256) * 2 ** p), 2048)
        for p in (0, 1) for j in range(256)] + [Q(1, 2)]
for i, bits in ((0, 0x3FF0000000000000), (1, 0x3FEFF00000000000), (7, 0x3FEF940000000000),
                (255, 0x3FE6A80000000000), (256, 0x3FE6A00000000000), (511, 0x3FE0040000000000),
                (512, 0x3FE0000000000000)):
    assert dbits(seed[i]) == bits, (i, hex(dbits(seed[i])))

# Table of the inverse square root: 1/sqrt(z_j) with 13 significant bits,
# z_j = 1 + j/32 up to j = 32 and j/16 from there (both 2 at j = 32).  The
# values lie in [1/2, 1], so 13 bits are the multiples of 2^-13.
z = [Q(32 + j, 32) if j <= 32 else Q(j, 16) for j in range(65)]
rsqrt = [Q(nearest_reciprocal_root(8192, zj), 8192) for zj in z]
assert rsqrt[0] == 1 and rsqrt[64] == Q(1, 2)
assert dbits(rsqrt[32]) == 0x3FE6A10000000000




# ---- Roots and powers of the interval midpoints -------------------------
#
# A value v = (num/den)^(a/n) is held as floor(v 2^S) with S = 400, exactly
# (integer n-th roots), and whether v 2^S is an integer; rounding it to a
# precision then needs no further digits: a value that is not a dyadic
# number never ties.

S = 400


def iroot(n, k):
    """floor(n^(1/k)) for integers n >= 0, k >= 1."""
    if n == 0:
        return 0
    x = 1 << ((n.bit_length() + k - 1) // k)
    while True:
        y = ((k - 1) * x + n // x ** (k - 1)) // k
        if y >= x:
            break
        x = y
    while x ** k > n:
        x -= 1
    while (x + 1) ** k <= n:
        x += 1
    return x


class Real:
    """A positive real in [V, V + 1) 2^-S, or exactly V 2^-S."""

    def __init__(self, V, exact):
        self.V, self.exact = V, exact


def power(q, a, n):
    """q^(a/n) for a rational q > 0 and integers a, n > 0 (a may be negative)."""
    if a < 0:
        q, a = 1 / q, -a
    num, den = q.numerator ** a, q.denominator ** a
    X, rem = divmod(num << (n * S), den)
    V = iroot(X, n)
    return Real(V, rem == 0 and V ** n == X)


def round_real(x, bits, mode):
    """x rounded to `bits` significant bits, toward zero or to nearest (ties
    to even), as a Fraction."""
    e = x.V.bit_length() - 1  # x in [2^e, 2^(e+1)) 2^-S
    sh = e - bits + 1
    T, R = x.V >> sh, x.V & ((1 << sh) - 1)
    if mode == "nearest":
        half = 1 << (sh - 1)
        if R > half or (R == half and (not x.exact or T & 1)):
            T += 1
    return Q(T << sh, 1 << S)


def remainder(x, hi, bits):
    """x - hi rounded to nearest with `bits` significant bits."""
    D = x.V - hi * (1 << S)
    assert D.denominator == 1
    D = int(D)
    if D == 0:
        assert x.exact
        return Q(0)
    if D > 0:
        return round_real(Real(D, x.exact), bits, "nearest")
    return -round_real(Real(-D if x.exact else -D - 1, x.exact), bits, "nearest")


def pair(x, bits, hi_mode, hi_bits=None):
    hi = round_real(x, hi_bits or bits, hi_mode)
    return hi, remainder(x, hi, bits)


def fbits(q):
    return struct.unpack("<I", struct.pack("<f", float(q)))[0]


midpoint = [Q(65 + 2 * j, 64) for j in range(32)]  # c_j of the interval j of [1, 2)
rows96 = [(i, j) for i in range(3) for j in range(32)]  # k = 32 i + j
rows64 = [(p, j) for p in range(2) for j in range(32)]  # k = 32 p + j


def nearest_rational(q, bits):
    """q rounded to nearest (ties to even) with `bits` significant bits."""
    V = q.numerator * (1 << S) // q.denominator
    return round_real(Real(V, V * q.denominator == q.numerator * (1 << S)), bits, "nearest")


def toward_zero_rational(q, bits):
    V = q.numerator * (1 << S) // q.denominator
    return round_real(Real(V, True), bits, "zero")


# -1/c_j to nearest, stored positive here and negated when printed: one
# table per precision serves every root and power kernel.
rcp_f = [-nearest_rational(1 / c, 24) for c in midpoint]
rcp_d = [-nearest_rational(1 / c, 53) for c in midpoint]

# Cube roots and inverse cube roots of 2^i c_j: high parts toward zero, low
# parts to nearest (never negative).
cbrt_f = [pair(power(2 ** i * midpoint[j], 1, 3), 24, "zero") for i, j in rows96]
invcbrt_f = [pair(power(2 ** i * midpoint[j], -1, 3), 24, "zero") for i, j in rows96]
cbrt_d = [pair(power(2 ** i * midpoint[j], 1, 3), 53, "zero") for i, j in rows96]
invcbrt_d = [pair(power(2 ** i * midpoint[j], -1, 3), 53, "zero") for i, j in rows96]
assert all(lo >= 0 for _, lo in cbrt_d + invcbrt_d)

# Three-halves powers of 2^p c_j and two-thirds powers of 2^i c_j, both
# parts to nearest.
pow3o2_f = [pair(power(2 ** p * midpoint[j], 3, 2), 24, "nearest") for p, j in rows64]
pow3o2_d = [pair(power(2 ** p * midpoint[j], 3, 2), 53, "nearest") for p, j in rows64]
pow2o3_f = [pair(power(2 ** i * midpoint[j], 2, 3), 24, "nearest") for i, j in rows96]
pow2o3_d = [pair(power(2 ** i * midpoint[j], 2, 3), 53, "nearest") for i, j in rows96]
# The one stated exception: the low part of pair (p 1, j 24) lies one unit
# in its last place below the rule's value (larger in magnitude).
rule = pow3o2_d[56][1]
pow3o2_d[56] = (pow3o2_d[56][0], Q(struct.unpack("<d", struct.pack("<Q", 0xBCBB570206A812D6))[0]))
assert dbits(pow3o2_d[56][1]) == dbits(rule) + 1 and rule < 0

# 2^(2i/3) to nearest, and +1/c_j toward zero (the two-thirds power's
# rare-case routine).
pow2o3_rem_f = [round_real(power(Q(2) ** (2 * i), 1, 3), 24, "nearest") for i in range(3)]
pow2o3_rcp_f = [toward_zero_rational(1 / c, 24) for c in midpoint]
assert sum(a != -b for a, b in zip(pow2o3_rcp_f, rcp_f)) == 15

# The double cube root's rare-case routine: seeds floor(256 (1 + j/32)^(-1/3))
# / 256, and 2^(i/3) with a high part of 26 significant bits (toward zero).
cbrt_seed = [Q(power(Q(32 + j, 32), -1, 3).V >> (S - 8), 256) for j in range(32)]
cbrt2 = [pair(power(Q(2 ** i), 1, 3), 53, "zero", hi_bits=26) for i in range(3)]

# The double inverse cube root's rare-case routine: the multiple of 1/256
# nearest to t_k^(-1/3), t_k = 2^(k div 32) (1 + (k mod 32)/32), k = 0..96.
def nearest_multiple_256(x):
    V, exact = x.V, x.exact
    T, R = V >> (S - 8), V & ((1 << (S - 8)) - 1)
    half = 1 << (S - 9)
    assert not (R == half and exact)
    return Q(T + (R >= half), 256)


invcbrt_seed = [nearest_multiple_256(power(2 ** (k // 32) * Q(32 + k % 32, 32), -1, 3))
                for k in range(97)]


def check(name, got, want):
    if got != want:
        sys.exit("%s: got %#x, want %#x" % (name, got, want))


def checks(name, table, to_bits, want):
    for i, b in want.items():
        check("%s[%d]" % (name, i), to_bits(table[i]), b)


checks("rcp_f", rcp_f, fbits, {0: 0xBF7C0FC1, 1: 0xBF74898D, 2: 0xBF6D7304, 31: 0xBF010204})
checks("rcp_d", rcp_d, dbits,
       {0: 0xBFEF81F81F81F820, 1: 0xBFEE9131ABF0B767, 31: 0xBFE0204081020408})
for name, t, want in (
        ("cbrt_f", cbrt_f, {0: (0x3F80A9C9, 0x32075326), 1: (0x3F81F833, 0x33B8D172),
                            31: (0x3FA0D94C, 0x33547801), 32: (0x3FA21B02, 0x33334D9B),
                            64: (0x3FCC3D79, 0x33A7C5D9), 95: (0x3FFF54E3, 0x31F23E6A)}),
        ("invcbrt_f", invcbrt_f, {0: (0x3F7EAE2D, 0x3378220F), 1: (0x3F7C1EE0, 0x330B8443),
                                  31: (0x3F4BB820, 0x323CE91E), 32: (0x3F4A23D4, 0x32A9335E),
                                  64: (0x3F207047, 0x33087541), 95: (0x3F0055C7, 0x334E979C)}),
        ("pow3o2_f", pow3o2_f, {0: (0x3F8302FE, 0x30BE8377), 8: (0x3FB64000, 0),
                                28: (0x40266000, 0), 32: (0x4039474C, 0x33541B67),
                                63: (0x40FD0181, 0xB47F3F3F)}),
        ("pow2o3_f", pow2o3_f, {0: (0x3F815473, 0x33300297), 30: (0x3FC80000, 0),
                                32: (0x3FCD4C64, 0xB33427D4), 64: (0x4022F209, 0xB3B2D1D4),
                                95: (0x407EAA38, 0x33FBE9B2)})):
    for k, (hi, lo) in want.items():
        check("%s[%d].hi" % (name, k), fbits(t[k][0]), hi)
        check("%s[%d].lo" % (name, k), fbits(t[k][1]), lo)
checks("pow2o3_rem_f", pow2o3_rem_f, fbits, {0: 0x3F800000, 1: 0x3FCB2FF5, 2: 0x40214518})
checks("pow2o3_rcp_f", pow2o3_rcp_f, fbits, {0: 0x3F7C0FC0, 1: 0x3F74898D, 31: 0x3F010204})
checks("cbrt_d.hi", [h for h, _ in cbrt_d], dbits,
       {0: 0x3FF01539221D4C97, 1: 0x3FF03F06771A2E33, 31: 0x3FF41B298D47800E,
        32: 0x3FF443604B34D9B2, 64: 0x3FF987AF34F8BB19, 95: 0x3FFFEA9C61E47CD3})
checks("cbrt_d.lo", [l for _, l in cbrt_d], dbits,
       {0: 0x3C76EA1C3189CBD5, 31: 0x3C637D0B6125ACFA, 95: 0x3C9F1C28650186E4})
assert [int(s * 256) for s in cbrt_seed] == [
    256, 253, 250, 248, 246, 243, 241, 239, 237, 235, 233, 231, 230, 228, 226, 225,
    223, 222, 220, 219, 217, 216, 215, 213, 212, 211, 209, 208, 207, 206, 205, 204]
checks("cbrt2.hi", [h for h, _ in cbrt2], dbits,
       {0: 0x3FF0000000000000, 1: 0x3FF428A2F8000000, 2: 0x3FF965FEA0000000})
checks("cbrt2.lo", [l for _, l in cbrt2], dbits,
       {0: 0, 1: 0x3E38D728AE223DDB, 2: 0x3E54F5B8F20AC166})
checks("invcbrt_d.hi", [h for h, _ in invcbrt_d], dbits,
       {0: 0x3FEFD5C5BF0441DA, 30: 0x3FE9999999999999, 32: 0x3FE9447A8A9335E0,
        64: 0x3FE40E08F10EA819, 95: 0x3FE00AB8F9D2F374})
checks("invcbrt_d.lo", [l for _, l in invcbrt_d], dbits,
       {0: 0x3C5333601309B626, 95: 0x3C77DDD2BE3FA879})
assert [int(s * 256) for s in invcbrt_seed[:3]] == [256, 253, 251]
assert [int(invcbrt_seed[k] * 256) for k in (31, 32, 64, 95, 96)] == [204, 203, 161, 129, 128]
checks("pow3o2_d.hi", [h for h, _ in pow3o2_d], dbits,
       {0: 0x3FF0605FC05F41BC, 8: 0x3FF6C80000000000, 28: 0x4004CC0000000000,
        32: 0x400728E986A0DB37, 63: 0x401FA030100C0C0E})
checks("pow3o2_d.lo", [l for _, l in pow3o2_d], dbits,
       {0: 0xBC9CF0D581DCD522, 8: 0, 28: 0, 32: 0x3C65B3F98F1A5162, 63: 0x3C9218E3F5F3640D,
        56: 0xBCBB570206A812D6})
checks("pow2o3_d.hi", [h for h, _ in pow2o3_d], dbits,
       {0: 0x3FF02A8E6B002971, 30: 0x3FF9000000000000, 31: 0x3FF94415FDDB7A61,
        32: 0x3FF9A98C74BD82B8, 64: 0x40045E4114D2E2BA, 95: 0x400FD5470FBE9B1B})
checks("pow2o3_d.lo", [l for _, l in pow2o3_d], dbits,
       {0: 0xBC91C7FD26CAA230, 30: 0, 32: 0x3C9AAA0B64FBC6B9, 64: 0xBC7F940B33D8C80E,
        95: 0xBCAC51E8E73CD6D8})


def rows(values, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + " ".join("0x%016X," % dbits(v) for v in values[i:i + per_line]))
    return "\n".join(out)


def frows(values, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + " ".join("0x%08X," % fbits(v) for v in values[i:i + per_line]))
    return "\n".join(out)


def pairs(table):
    return [v for p in table for v in p]


def table(comment, element, name, values):
    lines = "".join("// " + line + "\n" for line in comment.split("\n"))
    body = frows(values, 8) if element == "uint32_t" else rows(values, 4)
    return "%salignas(64) const %s %s[%d] = {\n%s\n};\n" % (lines, element, name, len(values), body)


tables = [
    table("Entry 256 p + j, p in {0, 1}, j = 0..255: 1/sqrt((1 + j/256) 2^p) to the\n"
          "nearest multiple of 2^-11; entry 512: 1/sqrt(4).", "uint64_t", "sqrt_seed_bits",
          seed),
    table("Entry j = 0..64: 1/sqrt(z_j) with 13 significant bits, z_j = 1 + j/32 for\n"
          "j <= 32 and j/16 for j >= 32.", "uint64_t", "rsqrt_table_bits", rsqrt),
    table("Entry j = 0..31: -1/c_j to nearest, c_j = 1 + (2j + 1)/64.",
          "uint32_t", "midpoint_rcp_f32", rcp_f),
    table("Pairs (hi, lo) of (2^i c_j)^(1/3), row 32 i + j: hi toward zero, lo to\n"
          "nearest.", "uint32_t", "cbrt_f32", pairs(cbrt_f)),
    table("Pairs (hi, lo) of (2^i c_j)^(-1/3), row 32 i + j: hi toward zero, lo to\n"
          "nearest.", "uint32_t", "invcbrt_f32", pairs(invcbrt_f)),
    table("Pairs (hi, lo) of (2^p c_j)^(3/2), row 32 p + j, both to nearest.",
          "uint32_t", "pow3o2_f32", pairs(pow3o2_f)),
    table("Pairs (hi, lo) of (2^i c_j)^(2/3), row 32 i + j, both to nearest.",
          "uint32_t", "pow2o3_f32", pairs(pow2o3_f)),
    table("Entry i = 0..2: 2^(2i/3) to nearest.", "uint32_t", "pow2o3_remainder_f32",
          pow2o3_rem_f),
    table("Entry j = 0..31: +1/c_j toward zero.", "uint32_t", "pow2o3_rcp_f32", pow2o3_rcp_f),
    table("Entry j = 0..31: -1/c_j to nearest.", "uint64_t", "midpoint_rcp_f64", rcp_d),
    table("Pairs (hi, lo) of (2^i c_j)^(1/3), row 32 i + j: hi toward zero, lo to\n"
          "nearest.", "uint64_t", "cbrt_f64", pairs(cbrt_d)),
    table("Entry j = 0..31: floor(256 (1 + j/32)^(-1/3)) / 256.", "uint64_t", "cbrt_seed_f64",
          cbrt_seed),
    table("Pairs (hi, lo) of 2^(i/3), i = 0..2: hi toward zero with 26 significant\n"
          "bits, lo to nearest.", "uint64_t", "cbrt2_f64", pairs(cbrt2)),
    table("Pairs (hi, lo) of (2^i c_j)^(-1/3), row 32 i + j: hi toward zero, lo to\n"
          "nearest.", "uint64_t", "invcbrt_f64", pairs(invcbrt_d)),
    table("Entry k = 0..96: the multiple of 1/256 nearest to t_k^(-1/3),\n"
          "t_k = 2^(k div 32) (1 + (k mod 32)/32).", "uint64_t", "invcbrt_seed_f64",
          invcbrt_seed),
    table("Pairs (hi, lo) of (2^p c_j)^(3/2), row 32 p + j, both to nearest, except\n"
          "the low part of row 56, one unit in its last place below.", "uint64_t",
          "pow3o2_f64", pairs(pow3o2_d)),
    table("Pairs (hi, lo) of (2^i c_j)^(2/3), row 32 i + j, both to nearest.",
          "uint64_t", "pow2o3_f64", pairs(pow2o3_d)),
]

print("""// Read-only tables of the rare-case routines of the square root and inverse
// square root, and of the cube-root, inverse-cube-root and fractional-power
// kernels, by bit pattern.  Generated by tools/roots_tables.py, which states
// and checks each rule.
#include "vecmath/roots/tables.h"

namespace cvn::xel::roots {
""")
print("\n".join(tables))
print("}  // namespace cvn::xel::roots")
