#!/usr/bin/env python3
"""Writes vecmath/trig/dtables.cpp: the read-only tables of the
double-precision trigonometric kernels, each built by its rule from pi, sines,
cosines and tangents computed in fixed point to several hundred bits and then
rounded once.

  tools/dtrig_tables.py > vecmath/trig/dtables.cpp

Checks the known rows of each table against their bit patterns before
printing; the fitted columns of the large-argument tangent table are checked
for accuracy instead.
"""
import math
import struct
import sys
from fractions import Fraction as Q

from strig_tables import pi_fixed  # pi * 2^p to within a few units
from strig_tables import sin_cos_fixed as sin_cos  # (sin t, cos t) in fixed point

# --- Fixed-point arithmetic ----------------------------------------------
# A real is an integer v standing for v / 2^P.

P = 1800
PI = pi_fixed(P)


def fix(q, p=P):
    """The rational q in fixed point, rounded to nearest."""
    q = Q(q)
    return (q.numerator * (1 << p) * 2 + q.denominator) // (2 * q.denominator)


def mul(a, b, p=P):
    return (a * b) >> p


def div(a, b, p=P):
    return (a << p) // b


def sin_cos_pi(q, p=P):
    """(sin q pi, cos q pi) for a rational q, from the nearest multiple of pi/4
    (whose sine and cosine are exact or sqrt(2)/2) and a rest of at most pi/8."""
    q = Q(q) % 2
    o = round(q * 4)
    rest = q - Q(o, 4)
    r2 = isqrt2(p)
    one = 1 << p
    so = [0, r2, one, r2, 0, -r2, -one, -r2][o % 8]
    co = [one, r2, 0, -r2, -one, -r2, 0, r2][o % 8]
    if rest == 0:
        return so, co
    s, c = sin_cos((pi_at(p) * rest.numerator) // rest.denominator, p)
    return mul(so, c, p) + mul(co, s, p), mul(co, c, p) - mul(so, s, p)


def pi_at(p):
    return PI >> (P - p)


_SQ = {}


def isqrt2(p):
    if p not in _SQ:
        _SQ[p] = math.isqrt(1 << (2 * p - 1))  # sqrt(2^(2p) / 2)
    return _SQ[p]


def real(v, p=P):
    return Q(v, 1 << p)


# --- Rounding ------------------------------------------------------------

def exponent(q):
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    return e


def round_to(q, bits, emin=-1074):
    """q rounded to nearest (ties to even) with `bits` significant bits."""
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


def rd(q):
    return round_to(q, 53)


def dbits(q, negative_zero=False):
    if q == 0:
        return 0x8000000000000000 if negative_zero else 0
    return struct.unpack("<Q", struct.pack("<d", float(q)))[0]


def dval(b):
    return Q(struct.unpack("<d", struct.pack("<Q", b))[0])


def neg_bits(b):
    return b ^ 0x8000000000000000


def check(name, got, want):
    if got != want:
        sys.exit(f"{name}: got {got:#018x}, want {want:#018x}")


def check_row(name, row, want):
    for k, (g, w) in enumerate(zip(row, want)):
        check(f"{name} column {k}", g, w)


MAX = 0x7FEFFFFFFFFFFFFF
NEG_ZERO = 0x8000000000000000


# --- Large-argument reduction --------------------------------------------

def inv2pi_table():
    """2048 rows of three 64-bit words: floor(2^(e - 883) / (2 pi)) mod 2^192,
    most significant word first, and one zero word after the last row (rows
    are read four words at a time)."""
    m = 2047 - 883 + 64
    # floor(2^m / (2 pi)) from pi to P bits; P exceeds m by far more than the
    # guard that an exact floor needs here.
    f = (1 << (m + P)) // (2 * PI)
    words = []
    for e in range(2048):
        s = m - (e - 883)
        v = (f >> s) % (1 << 192)
        words += [v >> 128, (v >> 64) & (2**64 - 1), v & (2**64 - 1)]
    words.append(0)
    check("Inv2Pi row 886", words[3 * 886 + 2], 1)
    check_row("Inv2Pi row 1023", words[3 * 1023:3 * 1023 + 3],
              [0x000000000000028B, 0xE60DB9391054A7F0, 0x9D5F47D4D377036D])
    check_row("Inv2Pi row 1075", words[3 * 1075:3 * 1075 + 3],
              [0x28BE60DB9391054A, 0x7F09D5F47D4D3770, 0x36D8A5664F10E410])
    check_row("Inv2Pi row 2047", words[3 * 2047:3 * 2047 + 3],
              [0x9EEB1FAF97C5ECF4, 0x1CE7DE294A4BA9AF, 0xED7EC47E35742158])
    if any(words[:3 * 886]):
        sys.exit("Inv2Pi rows 0..885 must be zero")
    return words


def four_over_pi_pieces():
    """52 doubles: 0, then c_i 2^(201 - 25 i) for i = 1..49 with c_i the i-th
    25-bit piece of 4/pi (c_1 covering 2^0 .. 2^-24), then two zeros."""
    bits = 25 * 49 + 8
    v = (4 << (bits + P)) // PI  # floor(4/pi 2^bits)
    out = [0]
    for i in range(1, 50):
        c = (v >> (bits - (25 * i - 1))) % (1 << 25)
        out.append(dbits(Q(c) * Q(2) ** (201 - 25 * i)))
    out += [0, 0]
    check("4/pi piece 1", out[1], 0x4C745F3060000000)
    check("4/pi piece 2", out[2], 0x4AEB939100000000)
    check("4/pi piece 49", out[49], 0x016AEAFC20000000)
    return out


# --- Sine and cosine tables ------------------------------------------------

def sin_table():
    """512 rows (C_lo, C_hi, S_hi, S_lo) for a_j = j pi/256: C_hi = cos a_j to
    one significant bit, C_lo = RN(cos a_j - C_hi), S_hi = RN(sin a_j), S_lo =
    sin a_j - S_hi cut toward zero to 24 bits.  Row (j + 128) mod 512 is row j
    of the cosine table (-sin and cos in the places of cos and sin)."""
    rows = []
    for j in range(512):
        s, c = sin_cos_pi(Q(j, 256))
        s, c = real(s), real(c)
        if j % 128 == 0:
            s, c = round(s), round(c)
        c_hi = round_to(c, 1)
        s_hi = rd(s)
        rows.append((dbits(rd(c - c_hi)), dbits(c_hi), dbits(s_hi), dbits(cut_to(s - s_hi, 24))))
    check_row("Sin row 0", rows[0], [0, 0x3FF0000000000000, 0, 0])
    check_row("Sin row 1", rows[1],
              [0xBF13BD2C8DA49511, 0x3FF0000000000000, 0x3F8921D1FCDEC784, 0x3C29878EA0000000])
    check_row("Sin row 64", rows[64],
              [0x3FCA827999FCEF32, 0x3FE0000000000000, 0x3FE6A09E667F3BCD, 0xBC8BDD3400000000])
    check_row("Sin row 128", rows[128], [0, 0, 0x3FF0000000000000, 0])
    check_row("Sin row 256", rows[256], [0, 0xBFF0000000000000, 0, 0])
    check_row("Sin row 384", rows[384], [0, 0, 0xBFF0000000000000, 0])
    # The cosine table, read 128 rows on.
    check_row("Cos row 1", rows[129],
              [0x3F6B78B80C84E1EE, 0xBF90000000000000, 0x3FEFFF62169B92DB, 0x3C85DDA3C0000000])
    check_row("Cos row 2", rows[130],
              [0x3F7B7AA821726608, 0xBFA0000000000000, 0x3FEFFD886084CD0D, 0xBC81354D40000000])
    check_row("Cos row 64", rows[192],
              [0xBFCA827999FCEF32, 0xBFE0000000000000, 0x3FE6A09E667F3BCD, 0xBC8BDD3400000000])
    check_row("Cos row 128", rows[256], [0, 0xBFF0000000000000, 0, 0])
    check_row("Cos row 300", rows[428],
              [0x3F8CE1E648BFFB66, 0x3FE0000000000000, 0xBFEB728345196E3E, 0x3C8BC69F20000000])
    return rows


def sin_ep_table():
    """64 rows (T0, T1, T2, T3) for b_i = i pi/32: T3 = cos b_i to one
    significant bit, T0 = RN(cos b_i - T3), T1 = RN(sin b_i), T2 = sin b_i -
    T1 rounded to 24 bits.  Rows 16 and 48 hold T3 = -0, row 48 also T0 = -0."""
    rows = []
    for i in range(64):
        s, c = sin_cos_pi(Q(i, 32))
        s, c = real(s), real(c)
        if i % 16 == 0:
            s, c = round(s), round(c)
        t3 = round_to(c, 1)
        t1 = rd(s)
        t0 = rd(c - t3)
        rows.append((dbits(t0, i == 48), dbits(t1), dbits(round_to(s - t1, 24)),
                     dbits(t3, i in (16, 48))))
    check_row("SinEP row 0", rows[0], [0, 0, 0, 0x3FF0000000000000])
    check_row("SinEP row 1", rows[1],
              [0xBF73B92E176D6D31, 0x3FB917A6BC29B42C, 0xBC3E2718E0000000, 0x3FF0000000000000])
    check_row("SinEP row 8", rows[8],
              [0x3FCA827999FCEF32, 0x3FE6A09E667F3BCD, 0xBC8BDD3420000000, 0x3FE0000000000000])
    check_row("SinEP row 15", rows[15],
              [0xBF9BA1650F592F50, 0x3FEFD88DA3D12526, 0xBC887DF640000000, 0x3FC0000000000000])
    check_row("SinEP row 16", rows[16], [0, 0x3FF0000000000000, 0, NEG_ZERO])
    check_row("SinEP row 32", rows[32], [0, 0, 0, 0xBFF0000000000000])
    check_row("SinEP row 48", rows[48], [NEG_ZERO, 0xBFF0000000000000, 0, NEG_ZERO])
    return rows


# --- Tangent tables --------------------------------------------------------

def tan_pi(q):
    s, c = sin_cos_pi(q)
    return Q(s) / Q(c)


def head_tail(v):
    h = rd(v)
    return dbits(h), dbits(rd(v - h))


def tan16_table(pole_sign):
    """16 rows (Th, Tl) for k pi/16: RN(tan) and RN(tan - Th); row 0 is
    (-0, -0), row 4 (1, 0), row 12 (-1, +0), and row 8, the pole, holds the
    largest double and 2^971 with the given sign, so Th + Tl is 2^1024."""
    rows = []
    for k in range(16):
        if k == 0:
            rows.append((NEG_ZERO, NEG_ZERO))
        elif k == 8:
            rows.append((MAX, 0x7CA0000000000000) if pole_sign > 0
                        else (neg_bits(MAX), 0xFCA0000000000000))
        elif k % 4 == 0:
            rows.append((dbits(Q(1 if k == 4 else -1)), 0))
        else:
            rows.append(head_tail(tan_pi(Q(k, 16))))
    check_row("Tan16 row 1", rows[1], [0x3FC975F5E0553158, 0x3C2EF5D367441946])
    check_row("Tan16 row 2", rows[2], [0x3FDA827999FCEF32, 0x3C708B2FB1366EA9])
    check_row("Tan16 row 3", rows[3], [0x3FE561B82AB7F990, 0x3C87A8C52172B675])
    check_row("Tan16 row 5", rows[5], [0x3FF7F218E25A7461, 0x3C9419FA6954928F])
    check_row("Tan16 row 6", rows[6], [0x4003504F333F9DE6, 0x3CA21165F626CDD5])
    check_row("Tan16 row 7", rows[7], [0x40141BFEE2424771, 0x3C810706FED37F0E])
    check_row("Tan16 row 9", rows[9], [0xC0141BFEE2424771, 0xBC810706FED37F0E])
    check_row("Tan16 row 12", rows[12], [0xBFF0000000000000, 0])
    check_row("Tan16 row 15", rows[15], [0xBFC975F5E0553158, 0xBC2EF5D367441946])
    return rows


def tanpi_table():
    """32 rows (T_hi, T_lo) for j pi/16: head and tail of tan; rows 4, 12, 20,
    28 exactly +-1 with tail 0; rows 0, 8, 16, 24 the signed zeros and poles."""
    rows = []
    for j in range(32):
        k = j % 16
        if j == 0:
            rows.append((0, NEG_ZERO))
        elif j == 16:
            rows.append((NEG_ZERO, NEG_ZERO))
        elif j == 8:
            rows.append((MAX, 0xFCA0000000000000))
        elif j == 24:
            rows.append((neg_bits(MAX), 0xFCA0000000000000))
        elif k == 4 or k == 12:
            rows.append((dbits(Q(1 if k == 4 else -1)), 0))
        else:
            rows.append(head_tail(tan_pi(Q(k, 16))))
    check_row("Tanpi row 1", rows[1], [0x3FC975F5E0553158, 0x3C2EF5D367441946])
    check_row("Tanpi row 4", rows[4], [0x3FF0000000000000, 0])
    check_row("Tanpi row 12", rows[12], [0xBFF0000000000000, 0])
    return rows


# The large-argument tangent table: rows j = 0..255 for x_j = j pi/256 with
# the pole term c2 / (pi/2 - x) and the smooth rest g_j(x) = tan x - c2 /
# (pi/2 - x), evaluated as c2/(c0 - r) + c3 + c5 r + r (c6 + c7 r + ... +
# c12 r^6).

LP = 420  # fixed-point precision of the fits


def tan_fixed(t):
    s, c = sin_cos(t, LP)
    return div(s, c, LP)


PI_L = pi_at(LP)


def pole_rest(j, r, c0):
    """tan(x_j + r) - c2 / (c0 - r) in fixed point (LP bits), with the pole
    at c0 as the kernels place it; r != 0 when j = 128."""
    x = PI_L * j // 256 + r
    if j == 128:
        # c0 = 0: tan(pi/2 + r) + 1/r = 1/r - cot r, which is odd in r
        s, c = sin_cos(r, LP)
        return div(1 << LP, r, LP) - div(c, s, LP)
    v = tan_fixed(x)
    if 64 <= j <= 191:
        v -= div(1 << LP, fix(c0, LP) - r, LP)
    return v


def solve(a, b):
    """Exact Gauss elimination on rationals."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for col in range(n):
        piv = next(r for r in range(col, n) if m[r][col] != 0)
        m[col], m[piv] = m[piv], m[col]
        for r in range(n):
            if r != col and m[r][col] != 0:
                f = m[r][col] / m[col][col]
                m[r] = [x - f * y for x, y in zip(m[r], m[col])]
    return [m[i][n] / m[i][i] for i in range(n)]


def tan_la_ep_row(j):
    half = Q(PI_L, 1 << LP) / 2
    xj = Q(PI_L * j, 256 << LP)
    c2 = 1 if 64 <= j <= 191 else 0
    d = half - xj
    c0 = rd(d)
    c1 = rd(d - c0)
    if j == 128:
        g0, g1 = Q(0), Q(1, 3)
    else:
        # tan x_j, exact at the multiples of pi/4
        t = {0: Q(0), 64: Q(1), 192: Q(-1)}.get(j, Q(tan_fixed(PI_L * j // 256), 1 << LP))
        g0 = t - (Q(c2) / d if c2 else 0)
        g1 = 1 + t * t - (Q(c2) / (d * d) if c2 else 0)
    c3 = rd(g0)
    c4 = rd(g0 - c3)
    c5 = round_to(g1, 1)
    # The rest is fitted to what the kernels evaluate: h(r) = tan(x_j + r) -
    # c2 / (c0 - r) with c0 rounded, so that the polynomial also absorbs the
    # rounding of the pole (all but its value at r = 0).  c5 + c6 = h'(0);
    # R(r) = (h(r) - h(0) - (c5 + c6) r) / r^2 is interpolated at Chebyshev
    # nodes of [-pi/512, pi/512]; about x_0 and x_128, h is odd and R(r)/r is
    # fitted as a polynomial in r^2.
    if j == 128:
        h0, h1 = Q(0), Q(1, 3)
    else:
        h0 = t - (Q(c2) / c0 if c2 else 0)
        h1 = 1 + t * t - (Q(c2) / (c0 * c0) if c2 else 0)
    c6 = rd(h1 - c5)
    odd = j in (0, 128)
    count = 3 if odd else 6
    width = Q(PI_L, 512 << LP)
    vals = []
    pts = []
    for k in range(count):
        # Chebyshev nodes cos((2k+1) pi / (2 count)), or for the even R(r)/r
        # of r^2 those of [0, width].
        _, c = sin_cos_pi(Q(2 * k + 1, (4 if odd else 2) * count), LP)
        rf = fix(Q(c, 1 << LP) * width, LP)
        rq = Q(rf, 1 << LP)
        h = Q(pole_rest(j, rf, c0), 1 << LP)
        R = (h - h0 - (c5 + c6) * rq) / (rq * rq)
        if odd:
            pts.append(rq * rq)
            vals.append(R / rq)
        else:
            pts.append(rq)
            vals.append(R)
    coef = solve([[p ** i for i in range(count)] for p in pts], vals)
    fit = [rd(c) for c in coef]
    if odd:
        c7_12 = [0, fit[0], 0, fit[1], 0, fit[2]]
    else:
        c7_12 = fit
    return [dbits(c0), dbits(c1), dbits(Q(c2)), dbits(c3), dbits(c4), dbits(c5), dbits(c6)] + \
        [dbits(c) for c in c7_12]


def tan_la_ep_table():
    rows = [tan_la_ep_row(j) for j in range(256)]
    # Columns that follow their rules exactly.
    want = {
        0: [0x3FF921FB54442D18, 0x3C91A62633145C07, 0, 0, 0, 0x3FF0000000000000],
        1: [0x3FF8EFB75D9BA4BE, 0x3C760B679AB8CD3B, 0, 0x3F89224E047E368E, None,
            0x3FF0000000000000],
        64: [0x3FE921FB54442D18, 0x3C81A62633145C07, 0x3FF0000000000000, 0xBFD17CC1B727220B,
             None, 0x3FE0000000000000],
        128: [0, 0, 0x3FF0000000000000, 0, 0, 0x3FD0000000000000],
        192: [0xBFE921FB54442D18, 0xBC81A62633145C07, 0, 0xBFF0000000000000, None,
              0x4000000000000000],
    }
    for j, cols in want.items():
        for k, w in enumerate(cols):
            if w is not None:
                check(f"TanLAEP row {j} column {k}", rows[j][k], w)
    # Fitted columns: close to the values the table is known to hold.
    near = {
        1: {6: 0x3F23BDBEAD8CF800, 7: 0x3F8923461AE96D62, 8: 0x3FD5589FB822D5EE},
        64: {6: 0xBFBF02F6222C71FB, 7: 0xBFB068BD68BAEFC3, 8: 0x3FA3C0213E30B2A4},
        128: {6: 0x3FB5555555555555, 8: 0x3F96C16C16C4A87E},
        192: {6: 0, 7: 0xC00000000000010A, 8: 0x4005555555555614},
    }
    for j, cols in near.items():
        for k, w in cols.items():
            g, v = dval(rows[j][k]), dval(w)
            if abs(g - v) > abs(v) * Q(1, 10**9) + Q(1, 10**30):
                sys.exit(f"TanLAEP row {j} column {k}: {float(g)!r} far from {float(v)!r}")
    flat = [w for row in rows for w in row]
    return flat + [0, 0, 0]  # rows are read four columns at a time


# --- Degree tables -----------------------------------------------------------

def sind_degree_table():
    """46 rows (T0, T1, T2, T3) for 2j degrees: T0 = RN(sin), T1 = RN(sin - T0)
    (rows 12 and 34: its neighbour one unit farther from zero), T2 = (pi/180)
    cos rounded to 24 bits, T3 = RN((pi/180) cos - T2)."""
    rows = []
    pi = Q(PI, 1 << P)
    for j in range(46):
        s, c = sin_cos_pi(Q(2 * j, 180))
        s, c = real(s), real(c)
        if j in (0, 15, 45):
            s = {0: Q(0), 15: Q(1, 2), 45: Q(1)}[j]
        if j == 45:
            c = Q(0)
        t0 = rd(s)
        t1 = rd(s - t0)
        if j in (12, 34) and t1 != 0:
            t1 += Q(2) ** (exponent(t1) - 52) * (1 if t1 > 0 else -1)
        k = pi / 180 * c
        t2 = round_to(k, 24)
        rows.append((dbits(t0), dbits(t1), dbits(t2), dbits(rd(k - t2))))
    check_row("Sind degree row 0", rows[0], [0, 0, 0x3F91DF46A0000000, 0x3DE294E9C8AE0EC6])
    check_row("Sind degree row 15", rows[15],
              [0x3FE0000000000000, 0, 0x3F8EF49C40000000, 0xBDB36E6C866C4F96])
    check_row("Sind degree row 45", rows[45], [0x3FF0000000000000, 0, 0, 0])
    return rows


def cosd_degree_table():
    """90 rows (sin n head, tail, cos n head, tail) for n = 0..89 degrees."""
    rows = []
    for n in range(90):
        s, c = sin_cos_pi(Q(n, 180))
        s, c = real(s), real(c)
        if n == 0:
            s, c = Q(0), Q(1)
        if n == 30:
            s = Q(1, 2)
        if n == 60:
            c = Q(1, 2)
        rows.append(head_tail(s) + head_tail(c))
    check_row("Cosd degree row 0", rows[0], [0, 0, 0x3FF0000000000000, 0])
    check_row("Cosd degree row 30", rows[30],
              [0x3FE0000000000000, 0, dbits(Q(0.8660254037844386)), dbits(Q(5.0175421109034514e-17))])
    check_row("Cosd degree row 60", rows[60],
              [dbits(Q(0.8660254037844386)), dbits(Q(5.0175421109034514e-17)), 0x3FE0000000000000, 0])
    check_row("Cosd degree row 1", rows[1],
              [dbits(Q(0.01745240643728351)), dbits(Q(1.1662166393407661e-18)),
               dbits(Q(0.9998476951563913)), dbits(Q(-3.0420500034710914e-17))])
    return rows


# --- Output ------------------------------------------------------------------

def emit(name, words, per_line):
    lines = []
    for i in range(0, len(words), per_line):
        lines.append("    " + ", ".join("0x%016X" % w for w in words[i:i + per_line]) + ",")
    return f"alignas(64) const uint64_t {name}[{len(words)}] = {{\n" + "\n".join(lines) + "\n};\n"


def flat(rows):
    return [w for row in rows for w in row]


def main():
    parts = [
        ("// 2048 rows of three words, W0 first: floor(2^(e - 883) / (2 pi)) mod 2^192 for\n"
         "// the biased exponent e; one zero word after the last row.",
         "cvn_xel_kernel_dTrigInv2PiTable", inv2pi_table(), 3),
        ("// 0, then c_i 2^(201 - 25 i), i = 1..49, c_i the i-th 25-bit piece of 4/pi;\n"
         "// two zeros.",
         "cvn_xel_kernel_dTrig4OverPiPieces", four_over_pi_pieces(), 4),
        ("// Rows (C_lo, C_hi, S_hi, S_lo), a_j = j pi/256: C_hi = cos a_j to one\n"
         "// significant bit, C_lo = RN(cos a_j - C_hi), S_hi = RN(sin a_j), S_lo = sin a_j\n"
         "// - S_hi cut toward zero to 24 bits.",
         "cvn_xel_kernel_dSin_table", flat(sin_table()), 4),
        ("// Rows (T0, T1, T2, T3), b_i = i pi/32: T3 = cos b_i to one significant bit,\n"
         "// T0 = RN(cos b_i - T3), T1 = RN(sin b_i), T2 = sin b_i - T1 rounded to 24 bits;\n"
         "// T3 of rows 16 and 48 and T0 of row 48 are -0.",
         "cvn_xel_kernel_dSin_EP_table", flat(sin_ep_table()), 4),
        ("// Rows (Th, Tl), k pi/16: RN(tan), RN(tan - Th); row 0 (-0, -0), row 8 the pole\n"
         "// (-largest double, -2^971).",
         "cvn_xel_kernel_dTan_HA_table", flat(tan16_table(-1)), 2),
        ("// The same rows with the pole (largest double, 2^971).",
         "cvn_xel_kernel_dTand_table", flat(tan16_table(1)), 2),
        ("// Rows (T_hi, T_lo), j pi/16: head and tail of tan; rows 0, 8, 16, 24 (+0, -0),\n"
         "// (largest, -2^971), (-0, -0), (-largest, -2^971).",
         "cvn_xel_kernel_dTanpi_HA_table", flat(tanpi_table()), 2),
        ("// Rows c0..c12, x_j = j pi/256: c0 + c1 = pi/2 - x_j, c2 the weight of the pole\n"
         "// term, c3 + c4 = g_j(x_j), c5 + c6 = g_j'(x_j) with c5 a power of two, c7..c12\n"
         "// fitted on [-pi/512, pi/512]; three zeros after the last row.",
         "cvn_xel_kernel_dTan_LA_EP_table", tan_la_ep_table(), 13),
        ("// Rows (T0, T1, T2, T3), 2j degrees: head and tail of sin, pi/180 cos in a\n"
         "// 24-bit head and a tail.",
         "cvn_xel_kernel_dSind_degree_table", flat(sind_degree_table()), 4),
        ("// Rows (sin n, tail, cos n, tail), n = 0..89 degrees.",
         "cvn_xel_kernel_dCosd_degree_table", flat(cosd_degree_table()), 4),
    ]
    out = ["// Read-only tables of the double-precision trigonometric kernels, by bit",
           "// pattern.  Generated by tools/dtrig_tables.py, which states and checks each",
           "// rule.",
           '#include "vecmath/trig/dtables.h"', "", "namespace cvn::xel::trig {", ""]
    for comment, name, words, per_line in parts:
        out.append(comment)
        out.append(emit(name, words, per_line))
    out.append("}  // namespace cvn::xel::trig")
    print("\n".join(out))


if __name__ == "__main__":
    main()
