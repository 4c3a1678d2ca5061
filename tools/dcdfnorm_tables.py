#!/usr/bin/env python3
"""Writes vecmath/erf/dcdfnorm_tables.cpp: the grid tables and series
coefficients of the double-precision normal distribution function, each row
built by its rule from values computed to 60 digits (mpmath) and rounded
once, with the upper tail Q(x) = erfc(x/sqrt(2))/2 and the density
phi(x) = exp(-x^2/2)/sqrt(2 pi), both scaled by 2^128.

  tools/dcdfnorm_tables.py > vecmath/erf/dcdfnorm_tables.cpp

The series coefficients are the published ones (17 significant digits,
read as the nearest double); the generator measures each series against
the integral it replaces over the offsets the kernels give it and stops if
one strays beyond the error its accuracy can afford.  Checks the known rows
of every table before printing.  Takes about a minute.
"""
import os
import sys
from fractions import Fraction as Q

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from erf_tables import check, dbits, exact, mp, normal_density, rd, round_to, upper_normal  # noqa: E402

SCALE = 2 ** 128


def rz(x):
    """x rounded to double toward zero."""
    return round_to(x, 53, -1074, "zero")


def plain_table(step, count):
    """Rows (RN(2^128 Q(x0)), RN(2^128 phi(x0))), x0 = i step, i < count - 1;
    the last row (0, 0)."""
    rows = []
    for i in range(count - 1):
        x0 = mp.mpf(i) * step
        rows.append((dbits(rd(SCALE * upper_normal(x0))), dbits(rd(SCALE * normal_density(x0)))))
    rows.append((0, 0))
    return rows


def exponent(b):
    return b >> 52 & 0x7FF


def ha_table():
    """4928 rows, x0 = i/128: T0 = 2^128 Q(x0) rounded toward zero; T1w packs
    k = round((2^128 Q(x0) - T0) 2^61 / T1) in bits 63..55, the exponent of
    T1 less that of T0 plus 1 in bits 54..52 and the fraction of T1 in bits
    51..0, T1 = RN(2^128 phi(x0)).  Row 4927 is (2^-1022, 0), which decodes
    to T1 = +0 and k = 0."""
    rows = []
    for i in range(4927):
        x0 = mp.mpf(i) / 128
        v = exact(SCALE * upper_normal(x0))
        t0 = rz(v)
        t1 = rd(SCALE * normal_density(x0))
        k = round((v - t0) * 2 ** 61 / t1)
        assert 0 <= k <= 511, (i, k)
        b0, b1 = dbits(t0), dbits(t1)
        field = exponent(b1) - exponent(b0) + 1
        assert 0 <= field <= 7, (i, field)
        w = k << 55 | field << 52 | (b1 & 0x000FFFFFFFFFFFFF)
        # The kernels' decoding gives T1 and k 2^-61 back.
        decoded = ((w & 0x007FFFFFFFFFFFFF) + (b0 & 0x7FF0000000000000) - 0x0010000000000000)
        assert decoded == b1, i
        ulp = Q(2) ** (exponent(b0) - 1075)
        assert abs(t0 + k * t1 / 2 ** 61 - v) <= Q(7, 100) * ulp, i
        rows.append((b0, w))
    rows.append((0x0010000000000000, 0))
    return rows


# The series of the three accuracies, as printed: each column S_j lists its
# coefficients from the constant term up.
EP_SERIES = {
    "S0": ["0.166666668468198", "-0.041666667310122252", "0.0083332538617517729",
           "-0.0013888741291414501", "0.00019928882331276897", "-2.4914234950031343e-05"],
    "S1": ["-0.16665437033398192", "0.12499139258046472", "-0.050541907071994921",
           "0.014031116148495016"],
}
LA_SERIES = {
    "S0": ["0.16666666666666294", "-0.041666666666665256", "0.008333333334427321",
           "-0.0013888888891016096", "0.00019841261152255243", "-2.4801575769844717e-05",
           "2.7582877546535433e-06", "-2.7583350893914007e-07"],
    "S1": ["0.12500000010111867", "-0.050000000041038495", "0.013888871042027833",
           "-0.0029761867098294561", "0.00052162071005053398", "-7.7275531694489646e-05"],
    "S2": ["0.024999851187922896", "-0.020833226189996747", "0.0089548297114973568",
           "-0.0026112560247965886"],
}
HA_SERIES = {
    "S0": ["0.16666666666666666", "-0.041666666666665804", "0.0083333333333331077",
           "-0.0013888888890408243", "0.00019841269843700845", "-2.4801577915714438e-05",
           "2.7557308290872694e-06", "-2.758098356148715e-07", "2.5073952525948113e-08"],
    "S1": ["0.12499999999996969", "-0.050000000026261746", "0.013888888896244605",
           "-0.0029761875792573707", "0.00052083283173702522", "-7.726274292936357e-05",
           "9.9336526732409343e-06"],
    "S2": ["0.025000000091961638", "-0.020833266384582005", "0.0089285450553315548",
           "-0.0026100735566542996", "0.00057995664314885824"],
    "S3": ["-0.0030024730878838897", "0.0026199333631322795"],
}
# The constant terms the kernels add by themselves.
EP_HALF = "-0.49999999999533284"
LA_SIXTH = "-0.16666666666659227"
HA_SIXTH = "-0.16666666666662946"


def value(text):
    """The double nearest to a decimal, as an exact fraction; the decimal
    must name it (17 significant digits are enough to)."""
    q = rd(Q(text))
    assert float(q) == float(text), text
    return q


def poly(coefficients, t):
    r = mp.mpf(0)
    for c in reversed(coefficients):
        r = r * t + mp.mpf(c.numerator) / c.denominator
    return r


def series(columns):
    return {name: [value(c) for c in column] for name, column in columns.items()}


def integral(t, d2):
    """int_0^1 exp(-t v - d^2 v^2/2) dv - 1."""
    return mp.quad(lambda v: mp.exp(-t * v - d2 * v * v / 2), [0, 1]) - 1


def check_series(clamp):
    """The largest error that the series brings into Q(x0 + d), relative:
    the deviation of 1 + R from the integral times phi(x0) |d| / Q(x0 + d),
    over |d| <= h/2 and points x0 across the grid, for each accuracy,
    against a share of its bound (EP 2^-30 relative, LA 2 ulp, HA 1 ulp)."""
    ep, la, ha = series(EP_SERIES), series(LA_SERIES), series(HA_SERIES)
    half, la_sixth, ha_sixth = value(EP_HALF), value(LA_SIXTH), value(HA_SIXTH)
    mpq = lambda q: mp.mpf(q.numerator) / q.denominator  # noqa: E731

    def ep_r(t, d2):
        return poly(ep["S0"], t) * t * t + mpq(half) * t + d2 * poly(ep["S1"], t)

    def la_r(t, d2):
        c = poly(la["S2"], t) * d2 + mpq(la_sixth)
        return poly(la["S0"], t) * t * t + (poly(la["S1"], t) * t + c) * d2 - t / 2

    def ha_r(t, d2):
        c = (poly(ha["S3"], t) * d2 + poly(ha["S2"], t)) * d2 + mpq(ha_sixth)
        return poly(ha["S0"], t) * t * t - t / 2 + d2 * (poly(ha["S1"], t) * t + c)

    worst = {}
    for name, r, h, budget in (("EP", ep_r, Q(1, 64), mp.mpf(2) ** -31),
                               ("LA", la_r, Q(1, 128), mp.mpf(2) ** -54),
                               ("HA", ha_r, Q(1, 128), mp.mpf(2) ** -56)):
        top = int(clamp[name] / h)
        e = mp.mpf(0)
        for i in (0, 1, top // 8, top // 4, top // 2, 3 * top // 4, top - 1, top):
            for j in (-8, -5, -3, -1, 1, 3, 5, 8):
                d = mpq(h) / 2 * j / 8
                x0 = mpq(h * i)
                t, d2 = x0 * d, d * d
                weight = normal_density(x0) * abs(d) / upper_normal(x0 + d)
                e = max(e, abs(r(t, d2) - integral(t, d2)) * weight)
        worst[name] = e
        print(f"dCdfNorm {name} series: largest deviation {mp.nstr(e, 4)}", file=sys.stderr)
        if e > budget:
            sys.exit(f"dCdfNorm {name} series: deviation {mp.nstr(e, 5)} above {mp.nstr(budget, 5)}")
    return ep, la, ha, half, la_sixth, ha_sixth


def emit(name, rows):
    flat = []
    for row in rows:
        flat.extend(row if isinstance(row, (tuple, list)) else (row,))
    lines = ["    " + ", ".join(f"0x{v:016X}" for v in flat[i:i + 4]) + ","
             for i in range(0, len(flat), 4)]
    return f"alignas(64) const uint64_t {name}[{len(flat)}] = {{\n" + "\n".join(lines) + "\n};\n"


def main():
    ep = plain_table(Q(1, 64), 2465)
    la = plain_table(Q(1, 128), 4928)
    ha = ha_table()
    check("dCdfNorm EP row 0", ep[0], (dbits(Q(2 ** 127)), dbits(value("1.3575302343983624e+38"))))
    check("dCdfNorm EP row 2464", ep[2464], (0, 0))
    check("dCdfNorm LA row 0", la[0], ep[0])
    check("dCdfNorm LA row 4927", la[4927], (0, 0))
    check("dCdfNorm HA row 0", ha[0], (dbits(Q(2 ** 127)), ep[0][1] & 0x000FFFFFFFFFFFFF))
    check("dCdfNorm HA row 4927", ha[4927], (0x0010000000000000, 0))
    check("dCdfNorm LA row 4926, normal", exponent(la[4926][0]) > 0, True)
    s_ep, s_la, s_ha, half, la_sixth, ha_sixth = check_series(
        {"EP": Q(77, 2), "LA": Q(4927, 128), "HA": Q(4927, 128)})

    def column(s):
        return [dbits(c) for c in reversed(s)]  # highest degree first

    coefficients = (column(s_ep["S0"]) + column(s_ep["S1"]) + [dbits(half)] +
                    column(s_la["S0"]) + column(s_la["S1"]) + column(s_la["S2"]) + [dbits(la_sixth)] +
                    column(s_ha["S0"]) + column(s_ha["S1"]) + column(s_ha["S2"]) + column(s_ha["S3"]) +
                    [dbits(ha_sixth)])
    out = [
        "// Read-only tables of the double-precision normal distribution function, by",
        "// bit pattern.  Generated by tools/dcdfnorm_tables.py, which states and checks",
        "// each rule.",
        '#include "vecmath/erf/dcdfnorm_tables.h"',
        "",
        "namespace cvn::xel::erf {",
        "",
        "// EP, rows i = 0..2464, x0 = i/64: RN(2^128 Q(x0)), RN(2^128 phi(x0)); row 2464",
        "// is (0, 0).",
        emit("cvn_xel_kernel_dCdfNorm_EP_gridtab", ep),
        "// LA, rows i = 0..4927, x0 = i/128, built as EP; row 4927 is (0, 0).",
        emit("cvn_xel_kernel_dCdfNorm_LA_gridtab", la),
        "// HA, rows i = 0..4927, x0 = i/128: T0 = 2^128 Q(x0) rounded toward zero;",
        "// k << 55 | (exponent of T1 - exponent of T0 + 1) << 52 | fraction of T1, with",
        "// T1 = RN(2^128 phi(x0)) and k = round((2^128 Q(x0) - T0) 2^61 / T1); row 4927",
        "// is (2^-1022, 0).",
        emit("cvn_xel_kernel_dCdfNorm_HA_gridtab", ha),
        "// Series coefficients, highest degree first: EP S0 (6), S1 (4), the t term;",
        "// LA S0 (8), S1 (6), S2 (4), the constant of c; HA S0 (9), S1 (7), S2 (5),",
        "// S3 (2), the constant of c.",
        emit("dcdfnorm_series_bits", coefficients),
        "}  // namespace cvn::xel::erf",
    ]
    print("\n".join(out))


if __name__ == "__main__":
    main()
