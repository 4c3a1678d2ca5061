#!/usr/bin/env python3
"""Writes vecmath/erf/derfcx_tables.cpp: the constants and tables of the
double-precision scaled complementary error function erfcx(x) =
e^(x^2) erfc(x), each built by its rule from values computed to 60 digits
(mpmath) and rounded once, or, for the fitted coefficients, taken from the
list below and checked against the function they approximate.

  tools/derfcx_tables.py > vecmath/erf/derfcx_tables.cpp

Checks before printing:
  - the rounded values against the rows known by their bits;
  - the constant and linear terms of intervals 0 to 2 (their high parts are
    the target's value and slope at the expansion point, rounded to
    nearest; the low parts, refined by the fit, lie within 2^-62 (value)
    and 2^-55 (slope) of the rest of the exact value);
  - each of the four polynomials against its target over its whole range
    (relative deviation below 2^-57), and the exponential's polynomial
    against e^r - 1 on |r| <= ln2/16 (below 2^-57 of e^r, which the kernel
    forms as 1 + (e^r - 1)).
"""
import os
import struct
import sys

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from erf_tables import SQRT_PI, check, dbits, emit, exact, rd  # noqa: E402

mp.mp.dps = 60


def value(bits):
    return mp.mpf(struct.unpack("<d", struct.pack("<Q", bits))[0])


def rn(x):
    return dbits(rd(x))


# --- The fitted coefficients ----------------------------------------------

# Interval k = 0..3 (a < 1, [1, 2), [2, 4), a >= 4): the polynomial in
# W = v - c_k, v = a on interval 0 and 1/a on the others.  Per degree 0..18
# the four intervals' coefficients; then the low parts of degrees 0 and 1.
EXPANSION_POINTS = (mp.mpf(1) / 2, mp.mpf(3) / 4, mp.mpf(1) / 4, mp.mpf(0))
W_RANGES = ((-0.5, 0.5), (-0.25, 0.25), (0.0, 0.25), (0.0, 0.25))  # checked
COEFFICIENTS = [
    (0x3FE3B3BC3C98B0F3, 0x3FDDF6A7891D7325, 0x3FE18932BF08E154, 0x3FE20DD750429B6D),
    (0xBFE067F263EC85E7, 0xBFC5A4720AFB6EBC, 0xBFBE9412FA33C74B, 0xBCB0AD991C204711),
    (0x3FD6FF861544DBFF, 0x3F93CFEDC0BFE541, 0xBFC57A0492F04E64, 0xBFD20DD750429538),
    (0xBFCC6AD7A6F37CA1, 0x3FA4A14F6E4A6DB0, 0x3FCC1900888C7670, 0xBDAC232DAEB302F9),
    (0x3FBFC9A0570FF830, 0xBFA9D6A514F407B6, 0xBF9CC2A32DFEF69B, 0x3FDB14C2F959A0EC),
    (0xBFB0605940F30B5A, 0x3FA34BEF97C11C0B, 0xBFD174F59D6A0CFC, 0xBE6029A46178F369),
    (0x3F9F7744F3745C38, 0xBF928D3F1E532BAA, 0x3FDA4F7A6D6198B0, 0xBFF0ECF9B26E2CB4),
    (0xBF8C710173383E54, 0x3F42606C8408C823, 0xBFB90FEA0BAC764D, 0x3EFEDF9F55AB9E69),
    (0x3F785B04963C6946, 0x3F86CAC1AE427479, 0xBFE6A8DF2D8E4ABE, 0x400D9BD40442EF78),
    (0xBF63DE721D6CD4F3, 0xBF909DEE119B78C4, 0x3FF7A7775AFA2D32, 0x3FA27417CAA4D280),
    (0x3F4F057379219F20, 0x3F9026787CFFCD9A, 0xBFF03E6198ACAE7A, 0xC03148317E70FE3A),
    (0xBF37428B7CB723BB, 0xBF87BB938103E83C, 0xBFFF8663FAF521A3, 0x401ECAE9C729670A),
    (0x3F20CDDA413C49F1, 0x3F7719746B896367, 0x401D34F5D8ABD337, 0x403506E2646F9A69),
    (0xBF0776152894B281, 0x3F388578E0CF5759, 0xC0270229CBB6220E, 0x407E187DC4E2DA18),
    (0x3EEFB6D18DDF72E0, 0xBF754F05DA5B86AE, 0x4020B2BC6EDC1E87, 0xC0A7718A8FEC7788),
    (0xBED4ACFA7DC8047E, 0x3F80A7C794FF6D4F, 0x4014670515535504, 0x40C063E870600A66),
    (0x3EBA572FB700A4C7, 0xBF82CC76532D794D, 0xC0346A47A76A81FD, 0xC0CA445079E0D7B8),
    (0xBEA24C921CB20EC5, 0x3F816C6AD5CA9DC1, 0x403642719B2857EC, 0x40C7B8260E0FA5B0),
    (0x3E86459F90CC4FA2, 0xBF740C95F10379CE, 0xC0232B1F980B0B73, 0xC0B2F9770BB65A49),
]
LOW_PARTS = [
    (0xBC7AB7753A15C9BE, 0x3C79D289CF53EF20, 0x3C809830335A7CBF, 0x3C61E912B1A06EAB),  # degree 0
    (0xBC8DE5958AF472D1, 0x3C6B8F316CA4313B, 0xBC49E23B16D32BFB, 0xB95B522084984A04),  # degree 1
]

# The exponential's polynomial, e^r - 1 = r (1 + r (p2 + r (p3 + ... r p7))):
# p2 .. p7, fitted.
EXP_POLYNOMIAL = (0x3FE0000000000171, 0x3FC5555555555719, 0x3FA5555554653266,
                  0x3F811111105BA12E, 0x3F56C1D00CE9B534, 0x3F2A020F2B8EAA16)


def erfcx(x):
    x = mp.mpf(x)
    return mp.erfc(x) * mp.exp(x * x)


def target(k, v):
    """erfcx(v) on interval 0; g(v) = erfcx(1/v)/v on the others, whose limit
    at v = 0 is 1/sqrt(pi)."""
    if k == 0:
        return erfcx(v)
    if v == 0:
        return 1 / SQRT_PI
    return erfcx(1 / v) / v


def check_leading_terms():
    for k, c in enumerate(EXPANSION_POINTS):
        f0 = target(k, c)
        hi0, lo0 = COEFFICIENTS[0][k], LOW_PARTS[0][k]
        check(f"degree 0, interval {k}", hi0, rn(f0))
        if abs(value(hi0) + value(lo0) - f0) > mp.mpf(2) ** -62:
            sys.exit(f"degree 0, interval {k}: the low part is not the rest of the value")
        if k == 3:  # the slope of g at 0 is 0: a fitted value near it
            if abs(value(COEFFICIENTS[1][k])) > mp.mpf(2) ** -50:
                sys.exit("degree 1, interval 3: not near the slope 0")
            continue
        f1 = mp.diff(lambda t: target(k, t), c)
        check(f"degree 1, interval {k}", COEFFICIENTS[1][k], rn(f1))
        if abs(value(COEFFICIENTS[1][k]) + value(LOW_PARTS[1][k]) - f1) > mp.mpf(2) ** -55:
            sys.exit(f"degree 1, interval {k}: the low part is not the rest of the slope")


def check_fits(points=1000):
    for k, c in enumerate(EXPANSION_POINTS):
        coefficients = [value(row[k]) for row in COEFFICIENTS]
        coefficients[0] += value(LOW_PARTS[0][k])
        coefficients[1] += value(LOW_PARTS[1][k])
        lo, hi = (mp.mpf(v) for v in W_RANGES[k])
        worst = 0
        for i in range(points + 1):
            w = lo + (hi - lo) * i / points
            worst = max(worst, abs(mp.polyval(coefficients[::-1], w) / target(k, c + w) - 1))
        if worst > mp.mpf(2) ** -57:
            sys.exit(f"interval {k}: the polynomial deviates by {mp.nstr(worst, 5)}")
    p = [mp.mpf(0), mp.mpf(1)] + [value(b) for b in EXP_POLYNOMIAL]
    bound = mp.log(2) / 16
    worst = 0
    for i in range(-points, points + 1):
        r = bound * i / points
        worst = max(worst, abs(mp.polyval(p[::-1], r) - mp.expm1(r)))
    if worst > mp.mpf(2) ** -57:
        sys.exit(f"exponential polynomial deviates by {mp.nstr(worst, 5)}")


# --- The constants by their rules -----------------------------------------

def constants():
    ln2 = mp.log(2)
    ln2_hi = exact(mp.nint(ln2 * 2 ** 39) / 2 ** 39)  # 39 bits: z ln2_hi exact
    largest = value(0x7FEFFFFFFFFFFFFF)
    # The largest double whose square does not exceed ln(largest/2).
    limit = exact(mp.log(largest / 2))
    bound = exact(mp.sqrt(mp.log(largest / 2)))
    b = dbits(rd(bound))
    while exact(value(b)) ** 2 > limit:
        b -= 1
    while exact(value(b + 1)) ** 2 <= limit:
        b += 1
    out = {
        "reciprocal_from": dbits(rd(mp.mpf(2) ** 512)),
        "inv_sqrt_pi": rn(1 / SQRT_PI),
        "log2e": rn(1 / ln2),
        "shifter": dbits(rd(mp.mpf(3) * 2 ** 48 + 1023)),
        "ln2_hi": dbits(ln2_hi),
        "ln2_lo": rn(exact(ln2) - ln2_hi),
        "overflow_from": b,
    }
    known = {"reciprocal_from": 0x5FF0000000000000, "inv_sqrt_pi": 0x3FE20DD750429B6D,
             "log2e": 0x3FF71547652B82FE, "shifter": 0x4308000000001FF8,
             "ln2_hi": 0x3FE62E42FEFA4000, "ln2_lo": 0xBD48432A1B0E2634,
             "overflow_from": 0x403AA0F4D2E063CE}
    for name, bits in known.items():
        check(name, out[name], bits)
    check("degree 0 of interval 3 is 1/sqrt(pi)", COEFFICIENTS[0][3], out["inv_sqrt_pi"])
    return out


# --- The tables by their rules --------------------------------------------

def coefficient_rows():
    """11 rows of 8: interval k in columns k and k + 4.  Row 0: c_k, degree
    18; row r = 1..9: degrees 19 - 2r and 18 - 2r; row 10: the low parts of
    degrees 1 and 0."""
    rows = [[dbits(rd(c)) for c in EXPANSION_POINTS] + list(COEFFICIENTS[18])]
    for r in range(1, 10):
        rows.append(list(COEFFICIENTS[19 - 2 * r]) + list(COEFFICIENTS[18 - 2 * r]))
    rows.append(list(LOW_PARTS[1]) + list(LOW_PARTS[0]))
    check("row 0", rows[0][:4], [0x3FE0000000000000, 0x3FE8000000000000, 0x3FD0000000000000, 0])
    return rows


def power_rows():
    """j = 0..7, h_j = RN(2^(j/8)): the fraction field of h_j with j << 49
    XORed in, and RN((2^(j/8) - h_j)/h_j)."""
    high, low = [], []
    for j in range(8):
        exact_value = mp.mpf(2) ** (mp.mpf(j) / 8)
        h = dbits(rd(exact_value))
        high.append((h & ((1 << 52) - 1)) ^ (j << 49))
        low.append(rn((exact_value - value(h)) / value(h)))
    check("2^(j/8) high words 0, 1, 4", [high[0], high[1], high[4]],
          [0, 0x000372B83C7D517B, 0x000EA09E667F3BCD])
    for j, printed in ((0, 0.0), (1, -2.7939114859515733e-17), (4, -6.835808657661923e-17)):
        if abs(value(low[j]) - printed) > abs(printed) * 1e-15:  # 16 digits
            sys.exit(f"2^(j/8) low word {j}: {float(value(low[j]))}, want {printed}")
    return high, low


# --- Output ----------------------------------------------------------------

def main():
    check_leading_terms()
    check_fits()
    c = constants()
    rows = coefficient_rows()
    high, low = power_rows()
    fields = [
        ("reciprocal_from", "2^512: from here on erfcx(a) = (1/sqrt(pi))/a"),
        ("inv_sqrt_pi", "RN(1/sqrt(pi))"),
        ("log2e", "RN(1/ln 2)"),
        ("shifter", "1.5 2^49 + 1023: m + 1023 and j in the low bits, spacing 1/8"),
        ("ln2_hi", "ln 2 to 39 bits"),
        ("ln2_lo", "RN(ln 2 - ln2_hi)"),
    ]
    out = ["// Constants and tables of the double-precision erfcx kernels, by bit",
           "// pattern.  Generated by tools/derfcx_tables.py, which states and checks each rule.",
           '#include "vecmath/erf/derfcx_tables.h"', "", "namespace cvn::xel::erf {", "",
           "const ErfcxConstants erfcx_constants = {"]
    out += [f"    .{name} = 0x{c[name]:016X},  // {note}" for name, note in fields]
    out.append("    .exp = {" + ", ".join(f"0x{b:016X}" for b in EXP_POLYNOMIAL) +
               "},  // p2 .. p7, fitted")
    out.append(f"    .overflow_from = 0x{c['overflow_from']:016X},  "
               "// the largest a with a^2 <= ln(largest/2)")
    out += ["};", ""]
    out.append("// 11 rows of 8: interval k in columns k and k + 4.  Row 0: the expansion point\n"
               "// c_k and degree 18; row r = 1..9: degrees 19 - 2r and 18 - 2r; row 10: the low\n"
               "// parts of degrees 1 and 0.")
    out.append(emit("erfcx_coefficient_bits", "uint64_t", rows, 4))
    out.append("// j = 0..7, h_j = RN(2^(j/8)): the fraction field of h_j with j << 49 XORed in.")
    out.append(emit("erfcx_power_high_bits", "uint64_t", high, 4))
    out.append("// j = 0..7: RN((2^(j/8) - h_j)/h_j).")
    out.append(emit("erfcx_power_low_bits", "uint64_t", low, 4))
    out.append("}  // namespace cvn::xel::erf")
    print("\n".join(out))


if __name__ == "__main__":
    main()
