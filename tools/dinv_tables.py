#!/usr/bin/env python3
"""Writes vecmath/erf/dinv_tables.cpp: the coefficient tables of the
double-precision inverse error functions (ErfInv, ErfcInv, CdfNormInv).

  tools/dinv_tables.py [--cache FILE] > vecmath/erf/dinv_tables.cpp

All three tables come from one set of fits.  With w = 1 - |x|,
erfinv(x) = x F(w), F(w) = erfinv(1 - w)/(1 - w); each row holds a
polynomial close to F in relative terms over its interval of w, in the
row's variable t:
  EP  one row per sixteenth of a binade of w from 2^-53 to 1, upwards, the
      cubic of least relative deviation (Remez's exchange, in double
      precision: the deviations, up to 7.3e-9, dwarf its rounding) in the
      plain offset t = w - centre, highest coefficient first;
      row 848 (w = 1) is (0, 0, 0, RN(sqrt(pi)/2));
  LA  one row per quarter of a binade of w, downwards from w = 1, degree 11
      in t = w/2^e - 1 - (j + 1/2)/4, in [-1/8, 1/8), interpolating F at the
      Chebyshev points (mpmath, 60 digits): deviations below 5e-17, within a
      small factor of the least;
  HA  the same rows at degree 14 (deviations below 1e-20), its constant and
      linear coefficients split
      into 26-bit heads A, B (rounded to nearest) and remainders q0, q1.
ErfcInv approximates erfcinv(w)/(w - 1) = -F(w): its LA and HA rows are the
ErfInv rows negated after four zero rows, its EP rows the ErfInv cubics in
the offset scaled by 2^-e (coefficient k times -2^(k e), exact) after sixteen
zero rows, from w = 1 downwards.  CdfNormInv approximates
sqrt(2) erfcinv(y)/(1 - y) = sqrt(2) F(y) for y from 2^-52: its rows are the
ErfcInv rows of the same intervals times -sqrt(2), each rounded once (for HA
the sums A + q0 and B + q1, split anew).

The generator checks the rows that are known by value (within what their
printed digits and the fit's own freedom allow; the heads bit for bit), and
that every fit keeps the deviation its accuracy needs.  The fits take under
a minute on two processes with mpmath's gmpy2 backend (python3-gmpy2);
--cache keeps them in FILE for a re-run.
"""
import multiprocessing
import os
import pickle
import struct
import sys
from fractions import Fraction as Q

import mpmath as mp
import numpy
import scipy.special

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimax  # noqa: E402
from erf_tables import dbits, emit, exact, rd, round_to  # noqa: E402

mp.mp.dps = 60

EP_ROWS, QUARTER_ROWS = 848, 212  # fitted rows; EP has one more, for w = 1
LA_DEGREE, HA_DEGREE = 11, 14
# Largest relative deviation of a fit, before its coefficients are rounded:
# EP keeps room under its bound 2^-27 for the rounding of t and of three
# fused steps; LA and HA stay far below an ulp.
FIT_BOUND = {"ep": mp.mpf(2) ** -27 * 0.99, "la": mp.mpf(2) ** -54, "ha": mp.mpf(2) ** -66}


def erfcinv(w):
    """The y with erfc(y) = w, 0 < w <= 1/2: Newton's method on erfc from a
    double-precision start, each step doubling the correct digits, until a
    step is below 10^-50 of y (far cheaper than mpmath's erfinv near 1)."""
    w = mp.mpf(w)
    y = mp.mpf(float(scipy.special.erfcinv(float(w))))
    slope = -2 / mp.sqrt(mp.pi)
    for _ in range(10):
        step = (mp.erfc(y) - w) / (slope * mp.exp(-y * y))
        y -= step
        if abs(step) <= abs(y) * mp.eps * 1024:
            return y
    raise ArithmeticError(f"erfcinv({w}) did not converge")


def F(w):
    """erfinv(1 - w)/(1 - w), w in (0, 1]; sqrt(pi)/2 (1 + pi/12 x^2) near x = 0."""
    x = 1 - mp.mpf(w)
    if abs(x) < mp.mpf(10) ** -25:
        return mp.sqrt(mp.pi) / 2 * (1 + mp.pi / 12 * x * x)
    if w <= 0.5:
        return erfcinv(w) / x
    return mp.erfinv(x) / x


def on_interval(e, centre):
    """F at w = 2^e (centre + u), as a function of u."""
    s = mp.mpf(2) ** e
    return lambda u: F(s * (centre + u))


def F_double(w):
    """F in double precision over an array of w (a relative error of a few
    units of 2^-53, far below the deviations of the EP cubics)."""
    w = numpy.asarray(w, dtype=float)
    x = 1 - w
    y = numpy.where(w <= 0.5, scipy.special.erfcinv(numpy.minimum(w, 0.5)),
                    scipy.special.erfinv(numpy.minimum(x, 0.5)))
    small = numpy.abs(x) < 1e-8
    return numpy.where(small, SQRT_PI_2 * (1 + numpy.pi / 12 * x * x), y / numpy.where(small, 1, x))


SQRT_PI_2 = float(mp.sqrt(mp.pi) / 2)


def fit_ep(r):
    """ErfInv EP row r: the cubic of least relative deviation from F in
    u = t 2^-e, u in [-1/32, 1/32], by Remez's exchange in double precision
    on 4001 points (the deviation, near 10^-9, is far above the rounding of
    the arithmetic); its coefficients of u^0..u^3, exact, and its deviation."""
    e, j = r // 16 - 53, r % 16
    centre = 1 + j / 16 + 1 / 32
    u = numpy.linspace(-1 / 32, 1 / 32, 4001)
    f = F_double(numpy.ldexp(centre + u, e))
    n = 5
    ref = numpy.round((1 - numpy.cos(numpy.pi * numpy.arange(n) / (n - 1))) / 2 * (len(u) - 1)).astype(int)
    for _ in range(30):
        x, v = u[ref], f[ref]
        A = numpy.column_stack([x ** k for k in range(4)] + [(-1.0) ** numpy.arange(n) * v])
        sol = numpy.linalg.solve(A, v)
        c, level = sol[:4], abs(sol[4])
        err = numpy.polyval(c[::-1], u) / f - 1
        # The new reference: the largest |error| between sign changes.
        sign = numpy.sign(err)
        cuts = numpy.flatnonzero(sign[1:] != sign[:-1]) + 1
        groups = numpy.split(numpy.arange(len(u)), cuts)
        peaks = [g[numpy.argmax(numpy.abs(err[g]))] for g in groups]
        if len(peaks) < n:
            raise ArithmeticError(f"EP row {r}: fewer alternations than the degree needs")
        k = int(numpy.argmax(numpy.abs(err[peaks])))
        first = min(max(k - n // 2, 0), len(peaks) - n)
        new = numpy.array(peaks[first:first + n])
        worst = numpy.max(numpy.abs(err))
        if numpy.array_equal(new, ref) or worst - level <= 1e-6 * level:
            break
        ref = new
    return e, [Q(float(a)) for a in c], mp.mpf(float(worst))


def chebyshev_fit(f, degree, half):
    """The polynomial of degree `degree` that interpolates f at the Chebyshev
    points of [-half, half] (within a small factor of the least deviation),
    its coefficients c0..c_degree; and its largest relative deviation from f
    on 33 points of the interval."""
    n = degree + 1
    half = mp.mpf(half.numerator) / half.denominator
    nodes = [half * mp.cos(mp.pi * (2 * k + 1) / (2 * n)) for k in range(n)]
    c = mp.lu_solve(mp.matrix([[x ** k for k in range(n)] for x in nodes]),
                    mp.matrix([f(x) for x in nodes]))
    c = [c[k] for k in range(n)]
    probe = [half * (2 * mp.mpf(i) / 32 - 1) for i in range(33)]
    dev = max(abs(minimax._poly(c, x) / f(x) - 1) for x in probe)
    return c, dev


def fit_quarter(r):
    """ErfInv LA and HA row r: degree 11 and 14 in t in [-1/8, 1/8]."""
    e, j = -1 - r // 4, 3 - r % 4
    f = on_interval(e, 1 + mp.mpf(j) / 4 + mp.mpf(1) / 8)
    cache = {}

    def g(u):
        if u not in cache:
            cache[u] = f(u)
        return cache[u]
    la, la_dev = chebyshev_fit(g, LA_DEGREE, Q(1, 8))
    ha, ha_dev = chebyshev_fit(g, HA_DEGREE, Q(1, 8))
    return [exact(a) for a in la], la_dev, [exact(a) for a in ha], ha_dev


def head26(x):
    return round_to(x, 26, -1074)


def ha_row(c):
    """q0..q14, A, B from the exact coefficients c0..c14."""
    a, b = head26(c[0]), head26(c[1])
    return [rd(c[0] - a), rd(c[1] - b)] + [rd(v) for v in c[2:]] + [a, b]


def ha_sums(row):
    """The exact constant and linear coefficients A + q0, B + q1 of an HA row,
    then q2..q14."""
    return [row[15] + row[0], row[16] + row[1]] + row[2:15]


# --- Known rows --------------------------------------------------------------

def markov(n, k):
    """The largest coefficient of t^k that a polynomial of degree n bounded by
    1 on [-1, 1] can have: that of T_n or T_(n-1), by the parity of k."""
    c = numpy.polynomial.chebyshev.cheb2poly([0] * n + [1])
    d = numpy.polynomial.chebyshev.cheb2poly([0] * (n - 1) + [1])
    return int(max(abs(c[k]), abs(d[k]) if k < len(d) else 0))


def agrees(name, got, printed, degree, t_max, c0, tol, slack_ulps=1, n=3):
    """A field agrees with its printed value when the two differ by no more
    than the printed digits leave open (slack_ulps units in the last place)
    or than two polynomials of degree n that differ by tol relative to the
    row's value c0 over [-t_max, t_max] can differ in that coefficient."""
    want = Q(printed)
    room = max(abs(c0) * tol * markov(n, degree) / t_max ** degree,
               slack_ulps * Q(2) ** (abs(want).numerator.bit_length()
                                     - abs(want).denominator.bit_length() - 52))
    if abs(got - want) > room:
        sys.exit(f"{name}: {float(got)!r} where {printed} is known")


def check_row(name, row, known, degrees, t_max, tol, slack_ulps=1, c0=None):
    if c0 is None:
        c0 = row[degrees.index(0)]
    for field, printed in known.items():
        agrees(f"{name} field {field}", row[field], printed, degrees[field], t_max, c0, tol,
               slack_ulps, max(degrees))


def check_bits(name, got, want):
    if dbits(got) != want:
        sys.exit(f"{name}: bits {dbits(got):016X} where {want:016X} is known")


EP_TOL, LA_TOL, HA_TOL = Q(1, 2 ** 36), Q(1, 2 ** 56), Q(1, 2 ** 66)
LA_DEGREES = list(range(12))
ERFINV_EP_DEGREES = [3, 2, 1, 0]
EP_DEGREES = [0, 1, 2, 3]


def check_ha(name, row, known, bits, tol, slack_ulps=1):
    """HA rows: q0 and q1 by the sums with their heads, the heads by bits."""
    sums = {0: Q(known["A"]) + Q(known["q0"]), 1: Q(known["B"]) + Q(known["q1"])}
    got = ha_sums(row)
    for k, want in sums.items():
        room = max(abs(got[0]) * tol * markov(14, k) / Q(1, 8) ** k, slack_ulps * abs(want) * Q(1, 2 ** 52))
        if abs(got[k] - want) > room:
            sys.exit(f"{name}: coefficient {k} is {float(got[k])!r}, {float(want)!r} known")
    check_row(name, row, {k: v for k, v in known.items() if isinstance(k, int)},
              list(range(15)), Q(1, 8), tol, slack_ulps, got[0])
    if bits is None:  # only the sums are known
        return
    check_bits(f"{name} A", row[15], bits[0])
    check_bits(f"{name} B", row[16], bits[1])


def check_erfinv(ep, la, ha):
    check_row("ErfInv EP row 0", ep[0], {0: "-1.8312137186349692e+46", 1: "3.1652257258618396e+30",
                                          2: "-734713380073534.5", 3: "5.8609968327244379"},
              ERFINV_EP_DEGREES, Q(2) ** -58, EP_TOL)
    check_row("ErfInv EP row 847", ep[847], {0: "-0.0079817175134286478", 1: "0.232231817839884",
                                              2: "-0.0072523736968047392", 3: "0.88628357606557673"},
              ERFINV_EP_DEGREES, Q(1, 64), EP_TOL)
    if [dbits(v) for v in ep[848]] != [0, 0, 0, 0x3FEC5BF891B4EF6B]:
        sys.exit("ErfInv EP row 848 is not (0, 0, 0, sqrt(pi)/2)")
    check_row("ErfInv LA row 0", la[0], {0: "0.88713518036451233", 1: "-0.014563386046519754",
                                          2: "0.05875579589031904", 3: "-0.004039394265801877",
                                          11: "-1.7579552134666725e-05"}, LA_DEGREES, Q(1, 8), LA_TOL)
    check_row("ErfInv LA row 211", la[211], {0: "5.8536731060396479", 1: "-0.074863114357962612",
                                              2: "0.032806828335567202", 11: "-0.002089018353662033"},
              LA_DEGREES, Q(1, 8), LA_TOL)
    check_ha("ErfInv HA row 0", ha[0], {"A": "0.88713517785072327", "B": "-0.014563386095687747",
                                        "q0": "2.5137890581822675e-09", "q1": "4.916799275721886e-11",
                                        2: "0.058755795890318582", 14: "3.2670847279364366e-06"},
             (0x3FEC636950000000, 0xBF8DD36898000000), HA_TOL)
    check_ha("ErfInv HA row 211", ha[211], {"A": "5.8536731004714966", "B": "-0.074863113462924957",
                                            "q0": "5.5681513701878533e-09", "q1": "-8.9503777387150443e-10",
                                            2: "0.032806828335511705", 14: "0.0011598992196321361"},
             (0x40176A2948000000, 0xBFB32A3AA0000000), HA_TOL)


def check_erfcinv(ep, la, ha):
    check_row("ErfcInv EP row 16", ep[16], {0: "-0.88628357606557673", 1: "0.0036261868484023696",
                                            2: "-0.058057954459971001", 3: "0.00099771468917858098"},
              EP_DEGREES, Q(1, 32), EP_TOL)
    check_row("ErfcInv EP row 863", ep[863], {0: "-5.8609968327244379", 1: "0.081569571105781169",
                                              2: "-0.039014419239565702", 3: "0.025059345427477734"},
              EP_DEGREES, Q(1, 32), EP_TOL)
    check_row("ErfcInv LA row 4", la[4], {0: "-0.88713518036451233", 1: "0.014563386046519754",
                                          2: "-0.05875579589031904", 3: "0.004039394265801877",
                                          11: "1.7579552134666725e-05"}, LA_DEGREES, Q(1, 8), LA_TOL)
    check_row("ErfcInv LA row 215", la[215], {0: "-5.8536731060396479", 1: "0.074863114357962612",
                                              2: "-0.032806828335567202", 11: "0.002089018353662033"},
              LA_DEGREES, Q(1, 8), LA_TOL)
    check_ha("ErfcInv HA row 4", ha[4], {"A": "-0.88713517785072327", "B": "0.014563386095687747",
                                         "q0": "-2.5137890581822675e-09", "q1": "-4.916799275721886e-11",
                                         2: "-0.058755795890318582", 14: "-3.2670847279364366e-06"},
             (0xBFEC636950000000, 0x3F8DD36898000000), HA_TOL)
    if any(v != 0 for row in ep[:16] + la[:4] + ha[:4] for v in row):
        sys.exit("ErfcInv: the leading rows are not zero")


def check_cdfnorminv(ep, la, ha, erfcinv):
    """The printed rows were fitted on their own: they agree with ours to the
    2 ulp that the relation to the ErfcInv rows leaves open."""
    check_row("CdfNormInv EP row 0", ep[0], {0: "1.2533942533804652", 1: "-0.0051282026207095819",
                                             2: "0.08210634660093051", 3: "-0.0014109816448152064"},
              EP_DEGREES, Q(1, 32), EP_TOL, 3)
    check_row("CdfNormInv EP row 831", ep[831], {0: "8.2058403639944775", 1: "-0.11648951007428215",
                                                 2: "0.055701124903809747", 3: "-0.035772755754871946"},
              EP_DEGREES, Q(1, 32), EP_TOL, 3)
    check_row("CdfNormInv LA row 0", la[0], {0: "1.2545986037297951", 1: "-0.020595738061063327",
                                             2: "0.083093243416114543", 3: "-0.0057125661544691255",
                                             11: "-2.4861241049290576e-05"}, LA_DEGREES, Q(1, 8), LA_TOL, 3)
    check_row("CdfNormInv LA row 207", la[207], {0: "8.195381225462123", 1: "-0.10691455433607856",
                                                 2: "0.046839561944800961", 11: "-0.0029811374586716215"},
              LA_DEGREES, Q(1, 8), LA_TOL, 3)
    check_ha("CdfNormInv HA row 0", ha[0], {"A": "1.2545986175537109", "B": "-0.02059573819860816",
                                            "q0": "-1.3823915760862766e-08", "q1": "1.375448334377981e-10",
                                            2: "0.083093243416113891", 14: "4.6203555316697223e-06"},
             (0x3FF412D600000000, 0xBF95170C98000000), HA_TOL, 3)
    # The printed head B of row 207 lies 0.7 of a 26-bit unit from its sum, off
    # the nearest split: only the sums A + q0 and B + q1 are compared.
    check_ha("CdfNormInv HA row 207", ha[207], {"A": "8.1953811645507812", "B": "-0.10691455565392971",
                                                "q0": "6.091134095332351e-08", "q1": "1.317850977510427e-09",
                                                2: "0.046839561944721768", 14: "0.0016551399160825752"},
             None, HA_TOL, 3)
    # Every field within 2 ulp of -sqrt(2) times the ErfcInv field (HA: the
    # sums A + q0 and B + q1, then q2..q14).
    for name, ours, theirs, shift, view in (("EP", ep, erfcinv["ep"], 16, list),
                                            ("LA", la, erfcinv["la"], 4, list),
                                            ("HA", ha, erfcinv["ha"], 4, ha_sums)):
        for r, row in enumerate(ours):
            for k, (a, b) in enumerate(zip(view(row), view(theirs[r + shift]))):
                want = -SQRT2 * b
                if abs(a - want) > 2 * ulp(want):
                    sys.exit(f"CdfNormInv {name} row {r} field {k}: not -sqrt(2) times ErfcInv's")


SQRT2 = exact(mp.sqrt(2))


def ulp(x):
    x = abs(Q(x))
    if x == 0:
        return Q(2) ** -1074
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Q(2) ** e > x:
        e -= 1
    return Q(2) ** max(e - 52, -1074)


# --- The tables ----------------------------------------------------------------

def fits(cache):
    if cache and os.path.exists(cache):
        with open(cache, "rb") as f:
            return pickle.load(f)
    with multiprocessing.Pool(2) as pool:
        quarter = pool.map(fit_quarter, range(QUARTER_ROWS), chunksize=1)
        ep = pool.map(fit_ep, range(EP_ROWS), chunksize=4)
    out = {"ep": ep, "quarter": quarter}
    if cache:
        with open(cache, "wb") as f:
            pickle.dump(out, f)
    return out


def tables(fitted):
    for r, (_, _, dev) in enumerate(fitted["ep"]):
        if dev > FIT_BOUND["ep"]:
            sys.exit(f"ErfInv EP row {r}: deviation {mp.nstr(dev, 5)}")
    for r, (_, la_dev, _, ha_dev) in enumerate(fitted["quarter"]):
        if la_dev > FIT_BOUND["la"] or ha_dev > FIT_BOUND["ha"]:
            sys.exit(f"ErfInv LA/HA row {r}: deviations {mp.nstr(la_dev, 5)}, {mp.nstr(ha_dev, 5)}")
    # ErfInv EP: the coefficient of t^k is a_k 2^(-k e) (u = t 2^-e), rounded
    # to nearest; stored c3, c2, c1, c0.
    erfinv_ep = []
    exps = []
    for e, a, _ in fitted["ep"]:
        exps.append(e)
        erfinv_ep.append([rd(a[k] * Q(2) ** (-k * e)) for k in (3, 2, 1, 0)])
    erfinv_ep.append([Q(0), Q(0), Q(0), rd(exact(mp.sqrt(mp.pi) / 2))])
    erfinv = {
        "ep": erfinv_ep,
        "la": [[rd(c) for c in la] for la, _, _, _ in fitted["quarter"]],
        "ha": [ha_row(ha) for _, _, ha, _ in fitted["quarter"]],
    }
    check_erfinv(erfinv["ep"], erfinv["la"], erfinv["ha"])

    # ErfcInv: row 16 (-e) + 15 - j (EP), 4 (-e) + 3 - j (LA, HA).
    erfcinv_ep = [[Q(0)] * 4 for _ in range(16)]
    for r in range(EP_ROWS - 1, -1, -1):
        e, c = exps[r], erfinv_ep[r]
        erfcinv_ep.append([-c[3 - k] * Q(2) ** (k * e) for k in range(4)])
    erfcinv = {
        "ep": erfcinv_ep,
        "la": [[Q(0)] * 12 for _ in range(4)] + [[-v for v in row] for row in erfinv["la"]],
        "ha": [[Q(0)] * 17 for _ in range(4)] + [[-v for v in row] for row in erfinv["ha"]],
    }
    for row in erfcinv["ep"]:
        for v in row:
            dbits(v)  # the scaling is exact: each value is a double
    check_erfcinv(erfcinv["ep"], erfcinv["la"], erfcinv["ha"])

    # CdfNormInv: row r is ErfcInv row r + 16 (EP) or r + 4 (LA, HA), times
    # -sqrt(2).
    def scaled(v):
        return rd(-SQRT2 * v)

    def scaled_ha(row):
        s = [-SQRT2 * v for v in ha_sums(row)]
        a, b = head26(s[0]), head26(s[1])
        return [rd(s[0] - a), rd(s[1] - b)] + [rd(v) for v in s[2:]] + [a, b]
    cdfnorminv = {
        "ep": [[scaled(v) for v in row] for row in erfcinv["ep"][16:16 + 832]],
        "la": [[scaled(v) for v in row] for row in erfcinv["la"][4:4 + 208]],
        "ha": [scaled_ha(row) for row in erfcinv["ha"][4:4 + 208]],
    }
    check_cdfnorminv(cdfnorminv["ep"], cdfnorminv["la"], cdfnorminv["ha"], erfcinv)
    return erfinv, erfcinv, cdfnorminv


def main():
    cache = None
    if len(sys.argv) == 3 and sys.argv[1] == "--cache":
        cache = sys.argv[2]
    elif len(sys.argv) != 1:
        sys.exit(__doc__)
    erfinv, erfcinv, cdfnorminv = tables(fits(cache))

    def bits(rows):
        return [[dbits(v) for v in row] for row in rows]
    parts = [
        ("ErfInv EP, rows r = 0..847 for w = 1 - |x| in [2^e (1 + j/16), 2^e (1 + (j+1)/16)),\n"
         "// e = r/16 - 53, j = r mod 16: c3, c2, c1, c0 of the cubic of least relative\n"
         "// deviation from erfinv(1 - w)/(1 - w) in t = w - 2^e (1 + j/16 + 1/32); row 848\n"
         "// (w = 1) is (0, 0, 0, RN(sqrt(pi)/2)).", "derfinv_ep_bits", erfinv["ep"]),
        ("ErfInv LA, rows r = 0..211 for w in [2^e (1 + j/4), 2^e (1 + (j+1)/4)), e = -1 -\n"
         "// r/4, j = 3 - r mod 4: c0..c11 in t = w/2^e - 1 - j/4 - 1/8.",
         "derfinv_la_bits", erfinv["la"]),
        ("ErfInv HA, rows as LA, degree 14: q0..q14, A, B; A and B the constant and\n"
         "// linear coefficients rounded to 26 bits, q0 and q1 their remainders.",
         "derfinv_ha_bits", erfinv["ha"]),
        ("ErfcInv EP: 16 zero rows, then row 16 (-e) + 15 - j is ErfInv EP's row of\n"
         "// the same interval in the scaled offset, c0..c3 with c_k = -2^(k e) times\n"
         "// ErfInv's.", "derfcinv_ep_bits", erfcinv["ep"]),
        ("ErfcInv LA: 4 zero rows, then the ErfInv LA rows negated.",
         "derfcinv_la_bits", erfcinv["la"]),
        ("ErfcInv HA: 4 zero rows, then the ErfInv HA rows negated.",
         "derfcinv_ha_bits", erfcinv["ha"]),
        ("CdfNormInv EP, rows 0..831: ErfcInv EP rows 16..847 times -sqrt(2).",
         "dcdfnorminv_ep_bits", cdfnorminv["ep"]),
        ("CdfNormInv LA, rows 0..207: ErfcInv LA rows 4..211 times -sqrt(2).",
         "dcdfnorminv_la_bits", cdfnorminv["la"]),
        ("CdfNormInv HA, rows 0..207: ErfcInv HA rows 4..211 times -sqrt(2), the\n"
         "// sums A + q0 and B + q1 split anew.", "dcdfnorminv_ha_bits", cdfnorminv["ha"]),
    ]
    out = ["// Coefficient tables of the double-precision inverse error functions, by bit",
           "// pattern.  Generated by tools/dinv_tables.py, which states and checks each rule.",
           '#include "vecmath/erf/dinv_tables.h"', "", "namespace cvn::xel::erf {", ""]
    for comment, name, rows in parts:
        out.append("// " + comment)
        out.append(emit(name, "uint64_t", bits(rows), 4))
    out.append("}  // namespace cvn::xel::erf")
    print("\n".join(out))


if __name__ == "__main__":
    main()
