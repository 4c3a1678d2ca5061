#!/usr/bin/env python3
"""Writes vecmath/erf/tables.cpp: the read-only tables and fitted constants
of the single-precision error-function kernels, each built by its rule from
values computed to 60 digits (mpmath) and rounded once.

  tools/erf_tables.py > vecmath/erf/tables.cpp

The rows that are fits (inverse error function, inverse normal distribution
function, the series of the normal distribution function) come from
tools/minimax.py.  Checks the known rows of every table before printing.
Takes a few minutes (the fits run on three processes).
"""
import multiprocessing
import os
import struct
import sys
from fractions import Fraction as Q

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimax  # noqa: E402

mp.mp.dps = 60


# --- Exact rounding --------------------------------------------------------

def exact(x):
    """An mpmath number (or int, Fraction) as an exact fraction."""
    if isinstance(x, (int, Q)):
        return Q(x)
    sign, man, exp, _ = mp.mpf(x)._mpf_
    return (-1) ** sign * Q(man) * Q(2) ** exp


def round_to(x, bits, emin, mode="nearest"):
    """x rounded to `bits` significant bits, not below the granularity 2^emin:
    to nearest (ties to even), down (toward -Inf), toward zero, or away from
    zero."""
    q = exact(x)
    if q == 0:
        return Q(0)
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    g = Q(2) ** max(e - bits + 1, emin)
    s = q / g
    if mode == "nearest":
        n = round(s)
    elif mode == "down":
        n = s.numerator // s.denominator
    elif mode == "zero":
        n = int(s)
    else:  # away
        n = int(s)
        if n != s:
            n += 1 if s > 0 else -1
    return Q(n) * g


def rf(x, mode="nearest"):
    return round_to(x, 24, -149, mode)


def rd(x):
    return round_to(x, 53, -1074)


def fbits(q):
    v = float(q)
    assert Q(v) == q, q
    return struct.unpack("<I", struct.pack("<f", v))[0]


def dbits(q):
    v = float(q)
    assert Q(v) == q, q
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def from_fbits(b):
    return Q(struct.unpack("<f", struct.pack("<I", b))[0])


def check(name, got, want):
    if got != want:
        sys.exit(f"{name}: got {[hex(v) for v in got] if isinstance(got, (list, tuple)) else hex(got)}, "
                 f"want {[hex(v) for v in want] if isinstance(want, (list, tuple)) else hex(want)}")


# --- The functions ---------------------------------------------------------

SQRT_PI = mp.sqrt(mp.pi)


def erf(x):
    return mp.erf(mp.mpf(x))


def erfc(x):
    return mp.erfc(mp.mpf(x))


def erf_slope(x):  # (2/sqrt(pi)) e^(-x^2)
    x = mp.mpf(x)
    return 2 / SQRT_PI * mp.exp(-x * x)


def upper_normal(x):  # 1 - Phi(x) = Phi(-x)
    return mp.erfc(mp.mpf(x) / mp.sqrt(2)) / 2


def normal_density(x):
    x = mp.mpf(x)
    return mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi)


def erfinv_ratio(x):
    """g(x) = erfinv(x)/x, even, with its limit sqrt(pi)/2 at 0."""
    x = mp.mpf(x)
    if abs(x) < mp.mpf(10) ** -12:
        return SQRT_PI / 2 * (1 + mp.pi / 12 * x * x)
    return mp.erfinv(x) / x


def fields(b):
    return b >> 23 & 0xFF, b & 0x7FFFFF


# --- Error function --------------------------------------------------------

def erf_ha_table():
    """1007 rows, x0 = k/256: word 0 packs hi = erf(x0) rounded down and
    j = floor((erf(x0)/hi - 1) 2^29) as j << 26 | bits(hi 2^-120); word 1 is
    RN(64 e^(-x0^2)).  Rows 0-3 are (0, 64)."""
    rows = []
    for k in range(1007):
        x0 = Q(k, 256)
        w1 = fbits(rf(64 * mp.exp(-(mp.mpf(k) / 256) ** 2)))
        if k < 4:
            rows.append((0, fbits(64)))
            continue
        v = exact(erf(mp.mpf(k) / 256))
        hi = rf(v, "down")
        j = int((v / hi - 1) * 2 ** 29)
        assert 0 <= j < 64
        e, f = fields(fbits(hi))
        assert 121 <= e <= 127
        rows.append((j << 26 | (e - 120) << 23 | f, w1))
    for k, want in ((4, (0x38906BB8, 0x427FF000)), (256, (0x2357BB3D, 0x41BC5AB2)),
                    (512, (0x537ECD70, 0x3F960AAE)), (1006, (0x477FFFFF, 0x37530621))):
        check(f"sErf HA row {k}", rows[k], want)
    return rows


def erf_la_table():
    """504 rows, x0 = k/128: (RN(erf(x0)), RN((2/sqrt(pi)) e^(-x0^2)))."""
    rows = [(fbits(rf(erf(mp.mpf(k) / 128))), fbits(rf(erf_slope(mp.mpf(k) / 128))))
            for k in range(504)]
    for k, want in ((0, (0, 0x3F906EBB)), (1, (0x3C106DFA, 0x3F906C79)), (128, (0x3F57BB3D, 0x3ED488F8)),
                    (502, (0x3F800000, 0x347D2DA8)), (503, (0x3F800000, 0x346E1D72))):
        check(f"sErf LA row {k}", rows[k], want)
    return rows


# --- Complementary error function ------------------------------------------

def erfc_plain_table(step, count, scale):
    """Rows (RN(s erfc(x0)), RN(s (2/sqrt(pi)) e^(-x0^2))), x0 = k step, the
    last row (0, 0)."""
    rows = []
    for k in range(count - 1):
        x0 = mp.mpf(k) * step
        rows.append((fbits(rf(scale * erfc(x0))), fbits(rf(scale * erf_slope(x0)))))
    rows.append((0, 0))
    return rows


def erfc_ha_table():
    """644 rows, x0 = k/64: word 0 is W0 = 2^64 erfc(x0) rounded down; word 1
    packs j = round((2^64 erfc(x0) - W0) / (D 2^-29)), the exponent of D less
    that of W0 and D's fraction, D = RN(2^64 (2/sqrt(pi)) e^(-x0^2)).  Row
    643 is (0, 0)."""
    rows = []
    for k in range(643):
        x0 = mp.mpf(k) / 64
        v = exact(2 ** 64 * erfc(x0))
        w0 = rf(v, "down")
        d = rf(2 ** 64 * erf_slope(x0))
        j = round((v - w0) / (d * Q(1, 2 ** 29)))
        assert 0 <= j < 64
        ew, _ = fields(fbits(w0))
        ed, fd = fields(fbits(d))
        assert 0 <= ed - ew <= 7
        w1 = j << 26 | (ed - ew) << 23 | fd
        assert (w1 & 0x03FFFFFF) + (fbits(w0) & 0x7F800000) == fbits(d)
        rows.append((fbits(w0), w1))
    rows.append((0, 0))
    for k, want in ((0, (0x5F800000, 0x00106EBB)), (1, (0x5F7B7CA2, 0x1C9065B4)),
                    (642, (0x14CB653A, 0x0680259A))):
        check(f"sErfc HA row {k}", rows[k], want)
    return rows


def erfc_tables():
    ep = erfc_plain_table(Q(1, 32), 323, 2 ** 48)
    la = erfc_plain_table(Q(1, 64), 645, 2 ** 48)
    for k, want in ((0, (0x57800000, 0x57906EBB)), (1, (0x5776F9D5, 0x57904AA3)),
                    (321, (0x0CCB653B, 0x0F00259A)), (322, (0, 0))):
        check(f"sErfc EP row {k}", ep[k], want)
    for k, want in ((0, (0x57800000, 0x57906EBB)), (1, (0x577B7CA2, 0x579065B4)),
                    (643, (0x0C946596, 0x0EBB479F)), (644, (0, 0))):
        check(f"sErfc LA row {k}", la[k], want)
    return ep, la, erfc_ha_table()


# --- Normal distribution function ------------------------------------------

def cdfnorm_plain_table(step, count):
    """Rows (RN(2^48 Phi(-x0)), RN(2^48 phi(x0))), x0 = k step, the last row
    (0, 0)."""
    rows = []
    for k in range(count - 1):
        x0 = mp.mpf(k) * step
        rows.append((fbits(rf(2 ** 48 * upper_normal(x0))), fbits(rf(2 ** 48 * normal_density(x0)))))
    rows.append((0, 0))
    return rows


def cdfnorm_ha_table():
    """908 rows, x0 = k/64: W0 = 2^64 Phi(-x0) rounded toward zero; W1 packs
    m = round((2^64 Phi(-x0) - W0) / (T1 2^-29)), the exponent of T1 less
    that of W0 plus 1, and T1's fraction, T1 = RN(2^64 phi(x0)).  Row 907 is
    (2^-126, 0), which decodes to T0 = 2^-126 and T1 = +0."""
    rows = []
    for k in range(907):
        x0 = mp.mpf(k) / 64
        v = exact(2 ** 64 * upper_normal(x0))
        t0 = rf(v, "zero")
        t1 = rf(2 ** 64 * normal_density(x0))
        m = round((v - t0) / (t1 * Q(1, 2 ** 29)))
        assert 0 <= m <= 48
        e0, _ = fields(fbits(t0))
        e1, f1 = fields(fbits(t1))
        assert 0 <= e1 - e0 + 1 <= 7
        w1 = m << 26 | (e1 - e0 + 1) << 23 | f1
        assert (w1 & 0x03FFFFFF) + (fbits(t0) & 0x7F800000) - 0x00800000 == fbits(t1)
        rows.append((fbits(t0), w1))
    rows.append((0x00800000, 0))
    return rows


def cdfnorm_tables():
    ep = cdfnorm_plain_table(Q(1, 32), 455)
    la = cdfnorm_plain_table(Q(1, 64), 908)
    ha = cdfnorm_ha_table()
    check("sCdfNorm EP row 0", ep[0], (fbits(Q(2 ** 47)), fbits(rf(2 ** 48 / mp.sqrt(2 * mp.pi)))))
    check("sCdfNorm LA row 907", la[907], (0, 0))
    check("sCdfNorm HA row 907", ha[907], (0x00800000, 0))
    return ep, la, ha


def integral_parts(which):
    """With I(t, d^2) = int_0^1 exp(-t v - d^2 v^2 / 2) dv (so that
    Phi(-(x0 + d)) = Phi(-x0) - phi(x0) d I(x0 d, d^2)), the Taylor series
    in t of (I(t, 0) - 1)/t ("slope"), (I(t, 0) - 1 + t/2)/t^2 ("curve")
    and of dI/d(d^2) at d = 0 ("square")."""
    def term(m, t):
        if which == "slope":
            return (-1) ** (m + 1) * t ** m / mp.factorial(m + 2)
        if which == "curve":
            return (-1) ** m * t ** m / mp.factorial(m + 3)
        return -(-t) ** m / mp.factorial(m) / (2 * (m + 3))
    return lambda t: mp.fsum(term(m, mp.mpf(t)) for m in range(40))


def cdfnorm_series():
    """The series coefficients of the three accuracies, as floats, highest
    degree first: EP (I - 1)/t to degree 2; LA (I - 1)/t to degree 3 and the
    d^2 term to degree 1; HA (I - 1 + t/2)/t^2 to degree 3 and the d^2 term
    to degree 2; each the minimax fit (absolute deviation) over the values
    t = x0 d takes, |t| <= clamp h/2."""
    def coefficients(which, degree, t_max):
        c, _ = minimax.fit(integral_parts(which), degree, -t_max, t_max, absolute=True)
        return [fbits(rf(a)) for a in reversed(c)]
    ep_t, la_t = Q(454, 32) / 64, Q(907, 64) / 128
    return {
        "ep": coefficients("slope", 2, ep_t),
        "la_a": coefficients("slope", 3, la_t),
        "la_b": coefficients("square", 1, la_t),
        "ha_a": coefficients("curve", 3, la_t),
        "ha_b": coefficients("square", 2, la_t),
    }


# --- Inverse error function and inverse normal distribution function ------

def row_interval_function(k, per_binade):
    """g over row k of a table with `per_binade` rows per binade of
    t = 1 - |x|, as a function of the offset u of t from the row's centre in
    units of 2^e: t = 2^e (1 + (j + 1/2)/per_binade + u)."""
    e = -1 - k // per_binade
    j = per_binade - 1 - k % per_binade
    centre = 1 + (mp.mpf(j) + mp.mpf(1) / 2) / per_binade
    scale = mp.mpf(2) ** e
    return lambda u: erfinv_ratio(1 - scale * (centre + u))


def fit_eighth(k):
    """Exact minimax fits of g over row k of the eighth-of-a-binade tables:
    degree 5 (HA) and 3 (LA), relative deviation, v in [-1/16, 1/16]."""
    f = row_interval_function(k, 8)
    g = minimax.Interpolant(f, -mp.mpf(1) / 16, mp.mpf(1) / 16)
    ha, _ = minimax.fit(f, 5, -mp.mpf(1) / 16, mp.mpf(1) / 16, interpolant=g)
    la, _ = minimax.fit(f, 3, -mp.mpf(1) / 16, mp.mpf(1) / 16, interpolant=g)
    return [exact(c) for c in ha], [exact(c) for c in la]


def fit_sixteenth(k):
    """The straight line of least relative deviation from g over row k of the
    sixteenth-of-a-binade tables, u in [-1/32, 1/32]."""
    c, _ = minimax.fit(row_interval_function(k, 16), 1, -mp.mpf(1) / 32, mp.mpf(1) / 32)
    return [exact(a) for a in c]


def short_form(c):
    """c with at most 12 significant bits, rounded away from zero."""
    return round_to(c, 12, -149, "away")


def ha_row(c):
    """c0..c7 of an HA row from the exact coefficients of v^0..v^5: the
    constant term as c6 = RN(.) plus c0, the linear term as c7 (12 bits) plus
    c1, then v^2..v^5."""
    c6 = rf(c[0])
    c7 = short_form(c[1])
    return [fbits(rf(c[0] - c6)), fbits(rf(c[1] - c7))] + [fbits(rf(a)) for a in c[2:]] + \
        [fbits(c6), fbits(c7)]


SQRT2 = exact(mp.sqrt(2))  # 60 digits: far beyond what the rounding sees


def inverse_tables(pool):
    """ErfInv rows from the fits of g; CdfNormInv rows from the same fits
    scaled by sqrt 2 (its G(w) = sqrt(2) g(w), and the fit of least relative
    deviation scales with the function), over its 23 binades."""
    eighth = pool.map(fit_eighth, range(192))
    sixteenth = pool.map(fit_sixteenth, range(384))
    erfinv = {
        "ep": [[fbits(rf(a)) for a in c] for c in sixteenth],
        "la": [[fbits(rf(a)) for a in la] for _, la in eighth],
        "ha": [ha_row(ha) for ha, _ in eighth],
    }
    cdfnorminv = {
        "ep": [[fbits(rf(SQRT2 * a)) for a in c] for c in sixteenth[:368]],
        "la": [[fbits(rf(SQRT2 * a)) for a in la] for _, la in eighth[:184]],
        "ha": [ha_row([SQRT2 * a for a in ha]) for ha, _ in eighth[:184]],
    }
    for k, want in ((0, (0x3F62E557, 0xBB6DB3B8)), (15, (0x3F72F8A7, 0xBE1A1790)),
                    (16, (0x3F74D6D7, 0xBDA6F869)), (383, (0x4075087F, 0xBDFB5BD4))):
        check(f"sErfInv EP row {k}", erfinv["ep"][k], list(want))
    ha_known = {
        0: (0xB1BD5936, 0x359A2B9F, 0x3D6E593B, 0xBB030D10, 0x3C040D8A, 0xBA061D39, 0x3F62EEA0, 0xBBEDE000),
        8: (0x32513102, 0x37CD9AFE, 0x3D141985, 0xBC3B3BF4, 0x3B97F287, 0xBAF7260F, 0x3F757EF0, 0xBDAB9000),
        191: (0xB3B4DF7B, 0x357E595F, 0x3D5E9A61, 0xBD09A1CF, 0x3CC1209A, 0xBC909BA8, 0x4074CA1E, 0xBDF42000),
    }
    la_known = {
        0: (0x3F62EEA0, 0xBBEDD656, 0x3D6E7A3E, 0xBB033D31),
        8: (0x3F757EF0, 0xBDAB8325, 0x3D142C83, 0xBC3B66F9),
        191: (0x4074CA1D, 0xBDF41F6F, 0x3D5EFAF1, 0xBD0A0CC2),
    }
    for k, want in ha_known.items():
        check(f"sErfInv HA row {k}", erfinv["ha"][k], list(want))
    for k, want in la_known.items():
        check(f"sErfInv LA row {k}", erfinv["la"][k], list(want))
    check("sCdfNormInv EP row 0", cdfnorminv["ep"][0], [0x3FA07089, 0xBBA814AA])
    check("sCdfNormInv EP row 367", cdfnorminv["ep"][367], [0x40A94077, 0xBE35B1FB])
    check("sCdfNormInv LA row 0", cdfnorminv["la"][0], [0x3FA0771A, 0xBC282D24, 0x3DA8A10A, 0xBB39999B])
    check("sCdfNormInv HA row 0", cdfnorminv["ha"][0],
          [0x3340B0E3, 0x3535B04F, 0x3DA889B2, 0xBB39558A, 0x3C3AC040, 0xBA3DAA82, 0x3FA0771A, 0xBC283000])
    return erfinv, cdfnorminv


def negated(rows):
    return [[b ^ 0x80000000 if b else 0 for b in row] for row in rows]


def erfcinv_tables(erfinv):
    """The ErfInv rows negated, after 16 (EP) or 8 (HA, LA) zero rows."""
    out = {
        "ep": [[0, 0]] * 16 + negated(erfinv["ep"]),
        "la": [[0] * 4] * 8 + negated(erfinv["la"]),
        "ha": [[0] * 8] * 8 + negated(erfinv["ha"]),
    }
    check("sErfcInv EP row 16", out["ep"][16], [0xBF62E557, 0x3B6DB3B8])
    return out


# --- Rare-case routines of ErfcInv and CdfNormInv -------------------------

def inverse_callout_tables():
    """For the 32 midpoints m_j = (1 + (j mod 16)/16 + 1/32) 2^floor(j/16):
    R_j = RN(1/m_j); the logarithms -ln R_j (ErfcInv) and ln m_j
    (CdfNormInv), j < 16; the square roots sqrt(1/R_j) (ErfcInv) and
    sqrt(m_j) (CdfNormInv)."""
    m = [(1 + Q(j % 16, 16) + Q(1, 32)) * 2 ** (j // 16) for j in range(32)]
    r = [rd(1 / mj) for mj in m]
    def mpq(q):
        return mp.mpf(q.numerator) / q.denominator
    log_r = [rd(-mp.log(mpq(rj))) for rj in r[:16]]
    log_m = [rd(mp.log(mpq(mj))) for mj in m[:16]]
    sqrt_r = [rd(mp.sqrt(1 / mpq(rj))) for rj in r]
    sqrt_m = [rd(mp.sqrt(mpq(mj))) for mj in m]
    check("ErfcInv R[0]", dbits(r[0]), 0x3FEF07C1F07C1F08)
    check("ErfcInv T[0]", dbits(log_r[0]), 0x3F9F829B0E7832F8)
    check("ErfcInv S[0]", dbits(sqrt_r[0]), 0x3FF03F81F636B80C)
    check("ErfcInv S[24]", dbits(sqrt_r[24]), dbits(Q(7, 4)))
    return [dbits(v) for v in r], [dbits(v) for v in log_r + log_m], \
        [dbits(v) for v in sqrt_r + sqrt_m]


# --- Scaled complementary error function ----------------------------------

# Rows 0-13 by column j = 0..3: expansion point, A1 (d^10) .. A11 (d^0), B10,
# B11 (low parts of A10 and A11).
ERFCX_TABLE = [
    (0x3F000000, 0x3F400000, 0x3E800000, 0x00000000),
    (0x3A8A988B, 0x3C8948DE, 0xBF142D0D, 0x40EAC7BA),
    (0xBB2FDF77, 0xBC950F2C, 0x3F6D3EDF, 0xC13C0937),
    (0x3BC1B4A2, 0x3C3529E0, 0xBEFF8438, 0x40D586AF),
    (0xBC62743F, 0x3A3312E8, 0xBE1232E7, 0xBEEE6A60),
    (0x3CFBC4B9, 0xBC9464C0, 0x3ED5927C, 0xBF815787),
    (0xBD830698, 0x3D1A5BFF, 0xBE8BEB59, 0xBB4C26B6),
    (0x3DFE4CD6, 0xBD4EB533, 0xBCE5DB82, 0x3ED8B6C7),
    (0xBE6356A7, 0x3D250A85, 0x3E60C7CB, 0xB6474140),
    (0x3EB7FC31, 0x3C9E7F6E, 0xBE2BD024, 0xBE906EB9),
    (0xBF033F93, 0xBE2D2390, 0xBDF4A098, 0xAEEA1A28),
    (0x3F1D9DE2, 0x3EEFB53C, 0x3F0C4996, 0x3F106EBB),
    (0xB243CA9F, 0xB1B3AEBF, 0x30AE03F9, 0xA209D25C),
    (0xB1DAFE13, 0x3211D619, 0xB0F71BA7, 0xB2FBD697),
]


def erfcx_check():
    """The constant terms A11 + B11 against erfcx at the expansion points:
    erfcx(0.5) for column 0, and x erfcx(x) at x = 1/u (its limit
    1/sqrt(pi) at u = 0) for the others."""
    for j, c in enumerate((mp.mpf(1) / 2, mp.mpf(3) / 4, mp.mpf(1) / 4, mp.mpf(0))):
        want = mp.erfc(c) * mp.exp(c * c) if j == 0 else \
            (1 / SQRT_PI if c == 0 else mp.erfc(1 / c) * mp.exp(1 / (c * c)) / c)
        got = from_fbits(ERFCX_TABLE[11][j]) + from_fbits(ERFCX_TABLE[13][j])
        if abs(mp.mpf(got.numerator) / got.denominator / want - 1) > mp.mpf(2) ** -32:
            sys.exit(f"sErfcx column {j}: constant term {float(got)} is not erfcx there")


# --- Output ----------------------------------------------------------------

def emit(name, ctype, rows, per_line):
    width = 8 if ctype == "uint32_t" else 16
    flat = []
    for row in rows:
        flat.extend(row if isinstance(row, (tuple, list)) else (row,))
    lines = ["    " + ", ".join(f"0x{v:0{width}X}" for v in flat[i:i + per_line]) + ","
             for i in range(0, len(flat), per_line)]
    return f"alignas(64) const {ctype} {name}[{len(flat)}] = {{\n" + "\n".join(lines) + "\n};\n"


def print_double_tables(title, header, parts):
    """Prints a source file of uint64_t tables: the title lines as a comment,
    the include of `header`, then each (comment, name, rows) part, four words
    a line."""
    out = [f"// {line}" for line in title] + [f'#include "{header}"', "",
                                              "namespace cvn::xel::erf {", ""]
    for comment, name, rows in parts:
        out.append("// " + comment)
        out.append(emit(name, "uint64_t", rows, 4))
    out.append("}  // namespace cvn::xel::erf")
    print("\n".join(out))


def main():
    with multiprocessing.Pool(3) as pool:
        erfinv, cdfnorminv = inverse_tables(pool)
    erfcinv = erfcinv_tables(erfinv)
    erfc_ep, erfc_la, erfc_ha = erfc_tables()
    cdf_ep, cdf_la, cdf_ha = cdfnorm_tables()
    series = cdfnorm_series()
    recip, logs, roots = inverse_callout_tables()
    erfcx_check()
    parts = [
        ("Erf HA, rows k = 0..1006, x0 = k/256: j << 26 | bits(hi 2^-120) with hi = erf(x0)\n"
         "// rounded down and j = floor((erf(x0)/hi - 1) 2^29); RN(64 e^(-x0^2)).  Rows 0-3\n"
         "// are (0, 64).", "erf_ha_bits", "uint32_t", erf_ha_table(), 8),
        ("Erf LA, rows k = 0..503, x0 = k/128: RN(erf(x0)), RN((2/sqrt(pi)) e^(-x0^2)).",
         "erf_la_bits", "uint32_t", erf_la_table(), 8),
        ("Erfc EP, rows k = 0..322, x0 = k/32: RN(2^48 erfc(x0)), RN(2^48 (2/sqrt(pi))\n"
         "// e^(-x0^2)); row 322 is (0, 0).", "erfc_ep_bits", "uint32_t", erfc_ep, 8),
        ("Erfc LA, rows k = 0..644, x0 = k/64, built as EP; row 644 is (0, 0).",
         "erfc_la_bits", "uint32_t", erfc_la, 8),
        ("Erfc HA, rows k = 0..643, x0 = k/64: W0 = 2^64 erfc(x0) rounded down;\n"
         "// j << 26 | (exponent of D - exponent of W0) << 23 | fraction of D, with\n"
         "// D = RN(2^64 (2/sqrt(pi)) e^(-x0^2)) and j = round((2^64 erfc(x0) - W0) /\n"
         "// (D 2^-29)); row 643 is (0, 0).", "erfc_ha_bits", "uint32_t", erfc_ha, 8),
        ("ErfInv EP, rows k = 0..383 for t = 1 - |x| in [2^e (1 + j/16), 2^e (1 + (j+1)/16)),\n"
         "// e = -1 - floor(k/16), j = 15 - k mod 16: (A, B), A + B u the straight line of\n"
         "// least relative deviation from erfinv(1 - t)/(1 - t), t = 2^e (1 + (j + 1/2)/16\n"
         "// + u), coefficients rounded to nearest.", "erfinv_ep_bits", "uint32_t", erfinv["ep"], 8),
        ("ErfInv LA, rows k = 0..191 for the eighths of the binades of t (e = -1 -\n"
         "// floor(k/8), j = 7 - k mod 8): c0..c3 of the cubic in v of least relative\n"
         "// deviation, t = 2^e (1 + (j + 1/2)/8 + v), rounded to nearest.",
         "erfinv_la_bits", "uint32_t", erfinv["la"], 8),
        ("ErfInv HA, rows as LA: the quintic of least relative deviation as c0..c7:\n"
         "// constant term c6 + c0 (c6 = RN), linear term c7 + c1 (c7 with 12 significant\n"
         "// bits, rounded away from zero), c2..c5 for v^2..v^5, rounded to nearest.",
         "erfinv_ha_bits", "uint32_t", erfinv["ha"], 8),
        ("ErfcInv EP: 16 zero rows, then the ErfInv EP rows negated.",
         "erfcinv_ep_bits", "uint32_t", erfcinv["ep"], 8),
        ("ErfcInv LA: 8 zero rows, then the ErfInv LA rows negated.",
         "erfcinv_la_bits", "uint32_t", erfcinv["la"], 8),
        ("ErfcInv HA: 8 zero rows, then the ErfInv HA rows negated.",
         "erfcinv_ha_bits", "uint32_t", erfcinv["ha"], 8),
        ("CdfNorm EP, rows k = 0..454, x0 = k/32: RN(2^48 Phi(-x0)), RN(2^48 phi(x0));\n"
         "// row 454 is (0, 0).", "cdfnorm_ep_bits", "uint32_t", cdf_ep, 8),
        ("CdfNorm LA, rows k = 0..907, x0 = k/64, built as EP; row 907 is (0, 0).",
         "cdfnorm_la_bits", "uint32_t", cdf_la, 8),
        ("CdfNorm HA, rows k = 0..907, x0 = k/64: T0 = 2^64 Phi(-x0) rounded toward\n"
         "// zero; m << 26 | (exponent of T1 - exponent of T0 + 1) << 23 | fraction of T1,\n"
         "// T1 = RN(2^64 phi(x0)), m = round((2^64 Phi(-x0) - T0) / (T1 2^-29)); row 907\n"
         "// is (2^-126, 0).", "cdfnorm_ha_bits", "uint32_t", cdf_ha, 8),
        ("CdfNorm series, Phi(-(x0 + d)) = Phi(-x0) - phi(x0) d I(t, d^2), t = x0 d: the\n"
         "// minimax polynomials (absolute deviation, |t| <= clamp h/2), highest degree\n"
         "// first.  EP: (I - 1)/t to degree 2; LA: (I - 1)/t to degree 3, dI/d(d^2) to\n"
         "// degree 1; HA: (I - 1 + t/2)/t^2 to degree 3, dI/d(d^2) to degree 2.",
         "cdfnorm_series_bits", "uint32_t",
         series["ep"] + series["la_a"] + series["la_b"] + series["ha_a"] + series["ha_b"], 8),
        ("CdfNormInv EP, rows k = 0..367 for w = min(2p, 2 - 2p) as ErfInv EP for t:\n"
         "// the straight line of least relative deviation from sqrt(2) erfinv(1 - w)/\n"
         "// (1 - w), rounded to nearest.", "cdfnorminv_ep_bits", "uint32_t", cdfnorminv["ep"], 8),
        ("CdfNormInv LA, rows k = 0..183, the cubics of least relative deviation.",
         "cdfnorminv_la_bits", "uint32_t", cdfnorminv["la"], 8),
        ("CdfNormInv HA, rows k = 0..183, the quintics of least relative deviation split\n"
         "// as the ErfInv HA rows.", "cdfnorminv_ha_bits", "uint32_t", cdfnorminv["ha"], 8),
        ("Rare cases of ErfcInv and CdfNormInv, j = 0..31, m_j = (1 + (j mod 16)/16 +\n"
         "// 1/32) 2^floor(j/16): RN(1/m_j).", "inverse_recip_bits", "uint64_t", recip, 4),
        ("j = 0..15: RN(-ln R_j) (ErfcInv), then j = 0..15: RN(ln m_j) (CdfNormInv).",
         "inverse_log_bits", "uint64_t", logs, 4),
        ("j = 0..31: RN(sqrt(1/R_j)) (ErfcInv), then j = 0..31: RN(sqrt(m_j)) (CdfNormInv).",
         "inverse_sqrt_bits", "uint64_t", roots, 4),
        ("Erfcx: rows 0..13 of four columns (intervals j = 0..3): expansion point, A1\n"
         "// (d^10) .. A11 (d^0), B10, B11.", "erfcx_bits", "uint32_t", ERFCX_TABLE, 4),
    ]
    out = ["// Read-only tables of the single-precision error-function kernels, by bit",
           "// pattern.  Generated by tools/erf_tables.py, which states and checks each rule.",
           '#include "vecmath/erf/tables.h"', "", "namespace cvn::xel::erf {", ""]
    for comment, name, ctype, rows, per_line in parts:
        out.append("// " + comment)
        out.append(emit(name, ctype, rows, per_line))
    out.append("}  // namespace cvn::xel::erf")
    print("\n".join(out))


if __name__ == "__main__":
    main()
