#!/usr/bin/env python3
"""Writes vecmath/explog/tables.cpp: the read-only tables of the exponential
and logarithm kernels, each built by its rule in exact rational arithmetic
(logarithms and powers to 80 digits, then rounded once).

  tools/explog_tables.py > vecmath/explog/tables.cpp

Checks a few rows of each table against known bit patterns before printing.
"""
import decimal
import struct
import sys
from fractions import Fraction as Q

decimal.getcontext().prec = 80
D = decimal.Decimal


def exact(d):
    return Q(d)


def ln(q):
    return exact((D(q.numerator) / D(q.denominator)).ln())


def pow2(q):  # 2^q for rational q
    return exact((D(2).ln() * D(q.numerator) / D(q.denominator)).exp())


def round_to(q, bits, emin):
    """q rounded to nearest (ties to even) with `bits` significant bits,
    not below the granularity 2^emin."""
    if q == 0:
        return Q(0)
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    g = max(e - bits + 1, emin)
    scaled = q / Q(2) ** g
    return Q(round(scaled)) * Q(2) ** g


def rd(q):
    return round_to(q, 53, -1074)


def rf(q):
    return round_to(q, 24, -149)


def dbits(q):
    return struct.unpack("<Q", struct.pack("<d", float(q)))[0]


def fbits(q):
    return struct.unpack("<I", struct.pack("<f", float(q)))[0]


def multiple(q, e):
    """q rounded to the nearest multiple of 2^e."""
    return Q(round(q / Q(2) ** e)) * Q(2) ** e


def check(name, got, want):
    if got != want:
        sys.exit(f"{name}: got {got:#x}, want {want:#x}")


# --- Tables --------------------------------------------------------------

def ln_callout_table():
    """65 rows (c0, c1, c2): c0 = round(2048/(1 + j/64))/2048, c1 the multiple
    of 2^-42 nearest to -ln c0, c2 = RN(-ln c0 - c1)."""
    rows = []
    for j in range(65):
        c0 = Q(round(Q(2048) / (1 + Q(j, 64))), 2048)
        v = -ln(c0)
        c1 = multiple(v, -42)
        rows.append((dbits(c0), dbits(c1), dbits(rd(v - c1))))
    check("ln callout row 64 c1", rows[64][1], 0x3FE62E42FEFA3800)
    check("ln callout row 64 c2", rows[64][2], 0x3D2EF35793C76730)
    check("ln callout row 32 c0", rows[32][0], 0x3FE5540000000000)
    # The rare-case rows of dLog1p are these: its high parts are left open on
    # the same grid, the sums bind.
    for j, hi, lo in ((1, 0x3F90205658A00000, 0xBD894F716C1B8BDF),
                      (32, 0x3FD9F7240CC0E000, 0x3D4B6291B174879D),
                      (64, 0x3FE62E42FEFA3800, 0x3D2EF35793C76730)):
        check_sum(f"ln callout row {j}", dval(rows[j][1]), dval(rows[j][2]), dval(hi), dval(lo),
                  -ln(dval(rows[j][0])))
    return rows


def exp2_rows(count, hi_round, lo_rule):
    rows = []
    for j in range(count):
        t = pow2(Q(j, count))
        hi = hi_round(t)
        lo = hi_round((t - hi) / hi) if lo_rule == "relative" else hi_round(t - hi)
        rows.append((hi, lo))
    return rows


def dexp_callout_table():
    rows = exp2_rows(64, rd, "relative")
    out = [(dbits(h), dbits(l)) for h, l in rows]
    check("exp callout row 1 lo", out[1][1], 0xBC7160139CD8DC5D)
    check("exp callout row 63 lo", out[63][1], 0x3C77893B4D91CD9D)
    return out


def dexp_ha_table():
    out = [(dbits(h), dbits(l)) for h, l in exp2_rows(64, rd, "absolute")]
    check("dExp HA row 1 lo", out[1][1], 0xBC719083535B085D)
    check("dExp HA row 32 lo", out[32][1], 0xBC9BDD3413B26456)
    return out


def dexp_single_table(count):
    return [dbits(rd(pow2(Q(j, count)))) for j in range(count)]


def sexp_compat_table():
    out = [(fbits(h), fbits(l)) for h, l in exp2_rows(128, rf, "absolute")]
    check("sExp compat row 1", out[1][1], 0x331FB333)
    check("sExp compat row 127", out[127][1], 0x3338F71F)
    return out


LN2_HI = Q(struct.unpack("<d", struct.pack("<Q", 0x3FE62E42FEFA0000))[0])
LN2_LO = Q(struct.unpack("<d", struct.pack("<Q", 0x3D7CF79ABC9E0000))[0])


def dln_table():
    """513 rows r = 512..1024: RN(ln(1024/r)) above 724, RN(ln(512/r)) at or
    below; -0 at 512, +0 at 1024."""
    out = []
    for r in range(512, 1025):
        if r == 512:
            out.append(0x8000000000000000)
        elif r == 1024:
            out.append(0)
        else:
            out.append(dbits(rd(ln(Q(1024 if r > 724 else 512, r)))))
    check("dLn row 513", out[1], 0xBF5FF802A9AB10E6)
    check("dLn row 725", out[725 - 512], 0x3FD61965CDB02C1F)
    check("dLn row 1023", out[511], 0x3F50020055655889)
    return out


def dln_ha_table():
    """513 rows (A, B), A + B = ln(1024/r) - 1023 ln2: T = ln(1024/r) to a
    multiple of 2^-40, A = T - 1023 ln2_hi (exact), B = RN(ln(1024/r) - T -
    1023 ln2_lo); row 512 is (-1022 ln2_hi, RN(-1022 ln2_lo))."""
    out = []
    for r in range(512, 1025):
        if r == 512:
            a, b = -1022 * LN2_HI, rd(-1022 * LN2_LO)
        else:
            v = ln(Q(1024, r))
            t = multiple(v, -40)
            a = t - 1023 * LN2_HI
            assert rd(a) == a
            b = rd(v - t - 1023 * LN2_LO)
        out.append((dbits(a), dbits(b)))
    check("dLn HA row 512 A", out[0][0], 0xC086232BDD7A8300)
    check("dLn HA row 512 B", out[0][1], 0xBE1CE91EEF3FB100)
    check("dLn HA row 513 A", out[1][0], 0xC086232FDC7AD828)
    check("dLn HA row 513 B", out[1][1], 0xBE1CEFCFFDA73B6A)
    check("dLn HA row 1024 B", out[512][1], 0xBE1CF05CD5EED880)
    check("dLog1p HA row 725 A", out[725 - 512][0], 0xC08625F441808B78)
    check("dLog1p HA row 725 B", out[725 - 512][1], 0xBE1CF19AE74998F9)
    check("dLog1p HA row 1024 A", out[512][0], 0xC08628B76E3A4180)
    return out


def lnext_tables():
    """R_j = round(2048/(1 + (2j+1)/512))/2048 as floats; Thi_j the value of
    at most 40 significant bits, multiple of 2^-48, nearest to -ln R_j;
    Tlo_j = RN(-ln R_j - Thi_j)."""
    rcp, log = [], []
    for j in range(256):
        R = Q(round(Q(2048) / (1 + Q(2 * j + 1, 512))), 2048)
        v = -ln(R)
        hi = round_to(v, 40, -48)
        rcp.append(fbits(R))
        log.append((dbits(hi), dbits(rd(v - hi))))
    check("LnExt R_0", rcp[0], 0x3F7F8000)
    check("LnExt R_128", rcp[128], 0x3F2A8000)
    check("LnExt R_255", rcp[255], 0x3F002000)
    return rcp, log


# --- Tables of Exp2, Exp10, Expm1, Log1p, Log10 and Log2 ---------------------

def log10(q):
    return ln(q) / ln(Q(10))


def log2(q):
    n, d = q.numerator, q.denominator
    if n & (n - 1) == 0 and d & (d - 1) == 0:  # a power of two: exact
        return Q(n.bit_length() - d.bit_length())
    return ln(q) / ln(Q(2))


def fval(b):
    return Q(struct.unpack("<f", struct.pack("<I", b))[0])


def dval(b):
    return Q(struct.unpack("<d", struct.pack("<Q", b))[0])


def floor_multiple(q, e):
    """q truncated toward -inf to a multiple of 2^e."""
    return Q(q.numerator * 2 ** max(-e, 0) // (q.denominator * 2 ** max(e, 0))) * Q(2) ** e


def fraction_field(q, width):
    """The fraction field of q in [1, 2) with `width` fraction bits."""
    f = (q - 1) * 2 ** width
    assert f.denominator == 1 and 0 <= f < 2 ** width
    return int(f)


def check_sum(name, hi, lo, want_hi, want_lo, value):
    """High parts left open: the sum of the row binds (to the rounding of the
    low part)."""
    got, want = hi + lo, want_hi + want_lo
    if abs(got - want) > abs(value) * Q(1, 2 ** 70) + abs(lo - want_lo) * Q(1, 2 ** 23):
        sys.exit(f"{name}: sum {float(got)!r}, want {float(want)!r}")


def sexp2_table():
    """64 rows of floats, hi = RN(2^(j/64)), lo = RN(2^(j/64) - hi)."""
    out = [(fbits(h), fbits(l)) for h, l in exp2_rows(64, rf, "absolute")]
    check("sExp2 row 1", out[1][0] << 32 | out[1][1], 0x3F8164D2B1C43FD0)
    check("sExp2 row 32", out[32][0] << 32 | out[32][1], 0x3FB504F332CFE77A)
    check("sExp2 row 63", out[63][0] << 32 | out[63][1], 0x3FFD3E0C31CF486C)
    return out


def dexp10_table():
    """128 rows, hi = RN(2^(j/128)), lo = RN(2^(j/128) - hi)."""
    out = [(dbits(h), dbits(l)) for h, l in exp2_rows(128, rd, "absolute")]
    check("dExp10 row 1 hi", out[1][0], 0x3FF0163DA9FB3335)
    check("dExp10 row 1 lo", out[1][1], 0x3C9B61299AB8CDB7)
    check("dExp10 row 2 lo", out[2][1], 0xBC719083535B085D)
    check("dExp10 row 64 lo", out[64][1], 0xBC9BDD3413B26456)
    check("dExp10 row 127 hi", out[127][0], 0x3FFFD3C22B8F71F1)
    check("dExp10 row 127 lo", out[127][1], 0x3C62EB74966579E7)
    return out


def sexpm1_ep_table():
    """32 words: the fraction field of RN(2^(j/32)) as a float."""
    out = [fraction_field(rf(pow2(Q(j, 32))), 23) for j in range(32)]
    for j, want in ((1, 0x0002CD87), (2, 0x0005AAC3), (16, 0x003504F3), (31, 0x007A83B3)):
        check(f"sExpm1 EP t_{j}", out[j], want)
    return out


def sexpm1_ha_table():
    """64 rows (h, l): h the fraction field of 2^(j/64) rounded to 11 fraction
    bits (low 12 bits zero), l = RN(2^(j/64) - (1 + h 2^-23)) as a float."""
    out = []
    for j in range(64):
        t = pow2(Q(j, 64))
        head = 1 + multiple(t - 1, -11)
        out.append((fraction_field(head, 23), fbits(rf(t - head))))
    for j, h, l in ((1, 0x00016000, 0x391A3E78), (2, 0x0002D000, 0xB89E59D5),
                    (32, 0x00350000, 0x391E667F), (63, 0x007D4000, 0xB879F986)):
        check(f"sExpm1 HA row {j}", out[j][0] << 32 | out[j][1], h << 32 | l)
    return out


def dexpm1_ha_table():
    """128 rows (H, L): H the fraction field of 2^(j/128) rounded to a multiple
    of 2^-25 (low 27 bits zero), L = RN(2^(j/128) - (1 + H 2^-52))."""
    out = []
    for j in range(128):
        t = pow2(Q(j, 128))
        head = 1 + multiple(t - 1, -25)
        out.append((fraction_field(head, 52), dbits(rd(t - head))))
    for j, h, l in ((1, 0x0000163DA8000000, 0x3E3FB33356D84A67),
                    (2, 0x00002C9A40000000, 0xBE3887F9F1190835),
                    (127, 0x000FD3C228000000, 0x3E4C7B8F884BADD2)):
        check(f"dExpm1 HA row {j} H", out[j][0], h)
        check(f"dExpm1 HA row {j} L", out[j][1], l)
    return out


def expm1_scalar_table():
    """128 rows (low, high), j = -64..63: high = 2^(j/128) truncated to 32
    significant bits, low = RN(2^(j/128) - high)."""
    out = []
    for j in range(-64, 64):
        t = pow2(Q(j, 128))
        e = -1 if j < 0 else 0
        high = floor_multiple(t, e - 31)
        out.append((dbits(rd(t - high)), dbits(high)))
    return out


def slog1p_ha_table():
    """129 rows (hi, lo), k = 128..256: g = -ln(k/256) to a multiple of 2^-14,
    hi = g - 127 L1 (exact), lo = RN((-ln(k/256) - g) - 127 L2); row 128 is
    (-126 L1, -126 L2)."""
    L1, L2 = fval(0x3F317200), fval(0x35BFBE00)
    out = [(fbits(-126 * L1), fbits(rf(-126 * L2)))]
    for k in range(129, 257):
        v = -ln(Q(k, 256))
        g = multiple(v, -14)
        hi = g - 127 * L1
        assert rf(hi) == hi
        out.append((fbits(hi), fbits(rf(v - g - 127 * L2))))
    for k, hi, lo in ((128, 0xC2AEAC38, 0xB93CBF08), (129, 0xC2AEB034, 0xB93CE972),
                      (192, 0xC2AF7BD4, 0xB925BA37), (255, 0xC2B00D1C, 0xB936392B),
                      (256, 0xC2B00F1C, 0xB93E3E84)):
        check(f"sLog1p HA row {k}", out[k - 128][0] << 32 | out[k - 128][1], hi << 32 | lo)
    return out


def reciprocal_rows():
    """n_j, the integer nearest to 128 / (1 + j/64), j = 0..64."""
    return [round(Q(128) / (1 + Q(j, 64))) for j in range(65)]


def slog1p_callout_table():
    """65 rows (c, hi, lo): c = n_j/128, hi = -ln c truncated to a multiple of
    2^-16, lo = RN(-ln c - hi)."""
    out = []
    for n in reciprocal_rows():
        v = -ln(Q(n, 128))
        hi = floor_multiple(v, -16)
        out.append((fbits(Q(n, 128)), fbits(hi), fbits(rf(v - hi))))
    for j, row in ((1, (0x3F7C0000, 0x3C810000, 0x35ACB127)),
                   (2, (0x3F780000, 0x3D020000, 0x372EC4F4)),
                   (32, (0x3F2A0000, 0x3ED19A00, 0x3580449F)),
                   (63, (0x3F020000, 0x3F2D7A00, 0x34386C94)),
                   (64, (0x3F000000, 0x3F317200, 0x35BFBE8E))):
        for i in range(3):
            check(f"sLog1p callout row {j}.{i}", out[j][i], row[i])
    return out


LG2_HI_F, LG2_LO_F = fval(0x3E9A2100), fval(0xB64AF600)


def slog10_ha_table():
    """112 rows (a, b), R = 111..222: L = log10(222/R), t = L to a multiple of
    2^-14 (t = lg2_hi at 111), a = RN(t - 127 lg2_hi), b = RN(L - t - 127 lg2_lo)."""
    out = []
    for R in range(111, 223):
        v = log10(Q(222, R))
        t = LG2_HI_F if R == 111 else multiple(v, -14)
        out.append((fbits(rf(t - 127 * LG2_HI_F)), fbits(rf(v - t - 127 * LG2_LO_F))))
    for R, a, b in ((111, 0xC217B87C, 0x39C7CA28), (112, 0xC217BC7E, 0x39D1AA37),
                    (128, 0xC217F7DE, 0x39CD2EDA), (200, 0xC218BE4E, 0x39BBAB51),
                    (221, 0xC218EABE, 0x39CD58E1), (222, 0xC218ECBE, 0x39C96014)):
        check(f"sLog10 HA row {R}", out[R - 111][0] << 32 | out[R - 111][1], a << 32 | b)
    return out


def slog10_callout_table():
    """65 rows (c0, c1, c2): c0 = K n_j / 128 (K = 0x42DE5C00), c1 = log10(128/n_j)
    truncated to a multiple of 2^-18, c2 = RN(log10(128/n_j) - c1)."""
    K = fval(0x42DE5C00)
    out = []
    for n in reciprocal_rows():
        c0 = K * n / 128
        assert rf(c0) == c0
        v = log10(Q(128, n))
        c1 = floor_multiple(v, -18)
        out.append((fbits(c0), fbits(c1), fbits(rf(v - c1))))
    for j, row in ((1, (0x42DAE290, 0x3BE00000, 0x366A02B9)),
                   (5, (0x42CEB988, 0x3D01C000, 0xB76EDF0D)),
                   (32, (0x4293A918, 0x3E360E00, 0x365AFCDE)),
                   (63, (0x4261D570, 0x3E96AE00, 0x34BB05C3)),
                   (64, (0x425E5C00, 0x3E9A2080, 0x355427DE))):
        check(f"sLog10 callout row {j} c0", out[j][0], row[0])
        check_sum(f"sLog10 callout row {j}", fval(out[j][1]), fval(out[j][2]),
                  fval(row[1]), fval(row[2]), log10(Q(128, reciprocal_rows()[j])))
    return out


LG2_HI_D, LG2_LO_D = dval(0x3FD34413509F0000), dval(0x3D7E7FBCC47C0000)


def dlog10_table():
    """513 rows, r = 512..1024: RN(log10(1024/r)) for r > 724, RN(log10(512/r))
    otherwise; +0 at 512 and -0 at 1024."""
    out = []
    for r in range(512, 1025):
        if r == 1024:
            out.append(0x8000000000000000)
        else:
            out.append(dbits(rd(log10(Q(1024 if r > 724 else 512, r)))))
    for r, want in ((512, 0), (513, 0xBF4BC48A867884B7), (724, 0xBFC3428E2540096D),
                    (725, 0x3FC331F403985097), (1000, 0x3F851824C7587EB0),
                    (1023, 0x3F3BCEF518E29612)):
        check(f"dLog10 row {r}", out[r - 512], want)
    return out


def dlog10_ha_table():
    """223 rows (A, B), r = 222..444: T = log10(444/r) to a multiple of 2^-40,
    A = T - 1023 lg2_hi (exact), B = RN(log10(444/r) - T - 1023 lg2_lo); row
    222 is (-1022 lg2_hi, RN(-1022 lg2_lo))."""
    out = []
    for r in range(222, 445):
        if r == 222:
            a, b = -1022 * LG2_HI_D, rd(-1022 * LG2_LO_D)
        else:
            v = log10(Q(444, r))
            t = multiple(v, -40)
            a = t - 1023 * LG2_HI_D
            b = rd(v - t - 1023 * LG2_LO_D)
        assert rd(a) == a
        out.append((dbits(a), dbits(b)))
    for r, a, b in ((222, 0xC0733A7146F6B080, 0xBE1E707CE619C200),
                    (223, 0xC0733A7945AACB70, 0xBE1E78E225FAD29C),
                    (256, 0xC0733B6EC42D4D20, 0xBE1E785C9C4620D4),
                    (355, 0xC0733DB459CAE970, 0xBE1E77D2004EFFBD),
                    (444, 0xC0733F424BCAD840, 0xBE1E781CD54AE100)):
        check(f"dLog10 HA row {r} A", out[r - 222][0], a)
        check(f"dLog10 HA row {r} B", out[r - 222][1], b)
    return out


def dlog10_callout_table():
    """65 rows (c0, c1, c2): c0 = kappa n_j / 128 (kappa = 111/256), c1 the
    multiple of 2^-44 nearest to log10(128/n_j), c2 = RN(log10(128/n_j) - c1)."""
    kappa = Q(111, 256)
    out = []
    for n in reciprocal_rows():
        v = log10(Q(128, n))
        c1 = multiple(v, -44)
        out.append((dbits(kappa * n / 128), dbits(c1), dbits(rd(v - c1))))
    for j, row in ((1, (0x3FDB510000000000, 0x3F7C03A80B000000, 0xBD7A1FAC7D2AE08E)),
                   (2, (0x3FDAE20000000000, 0x3F8C3D0837800000, 0xBD6ECEFD8D01E8AD)),
                   (32, (0x3FD26D8000000000, 0x3FC6C1DB5F9BC000, 0xBD3994B8986FE812)),
                   (63, (0x3FCC2F0000000000, 0x3FD2D5C1760B8000, 0x3D3AEADEBE0F08BF)),
                   (64, (0x3FCBC00000000000, 0x3FD34413509F8000, 0xBD380433B83B532A))):
        check(f"dLog10 callout row {j} c0", out[j][0], row[0])
        check_sum(f"dLog10 callout row {j}", dval(out[j][1]), dval(out[j][2]),
                  dval(row[1]), dval(row[2]), log10(Q(128, reciprocal_rows()[j])))
    return out


def slog2_ha_table():
    """93 rows (A, B), n = 92..184: L = -120 - log2(n / 1.4375), A = L to a
    multiple of 2^-14, B = RN(L - A); B of row 184 is -0."""
    out = []
    for n in range(92, 185):
        v = -120 - log2(Q(n) / Q(23, 16))
        a = multiple(v, -14)
        b = 0x80000000 if n == 184 else fbits(rf(v - a))
        out.append((fbits(a), b))
    for n, a, b in ((92, 0xC2FC0000, 0), (93, 0xC2FC0800, 0x37EC18D1),
                    (128, 0xC2FCF3F0, 0x36201AC7), (184, 0xC2FE0000, 0x80000000)):
        check(f"sLog2 HA row {n}", out[n - 92][0] << 32 | out[n - 92][1], a << 32 | b)
    return out


def slog2_callout_table():
    """65 rows (T0, T1, T2), R = round(2048 / (1 + j/64)) / 2048, Z = 0x43B8AA40:
    T0 = R Z rounded to a float, halfway cases upwards; T1 = -log2 R truncated to
    a multiple of 2^-16; T2 = RN(-log2 R - T1)."""
    Z = fval(0x43B8AA40)
    out = []
    for j in range(65):
        R = Q(round(Q(2048) / (1 + Q(j, 64))), 2048)
        p = R * Z
        t0 = rf(p)
        if abs(p - t0) == abs(rf(p + (p - t0)) - p) and t0 < p:  # a tie went down
            t0 = rf(p + (p - t0))
        v = -log2(R)
        t1 = floor_multiple(v, -16)
        out.append((fbits(t0), fbits(t1), fbits(rf(v - t1))))
    for j, row in ((0, (0x43B8AA40, 0, 0)), (1, (0x43B5C797, 0x3CBA0000, 0x377BA188)),
                   (32, (0x437628F2, 0x3F15D700, 0x3640E84C)), (64, (0x4338AA40, 0x3F800000, 0))):
        for i in range(3):
            check(f"sLog2 callout row {j}.{i}", out[j][i], row[i])
    return out


def dlog2_table():
    """513 rows, n = 512..1024: RN(9 - log2 n) for n <= 724, RN(10 - log2 n)
    above; -0 at 1024."""
    out = []
    for n in range(512, 1025):
        if n == 1024:
            out.append(0x8000000000000000)
        else:
            out.append(dbits(rd((9 if n <= 724 else 10) - log2(Q(n)))))
    for n, want in ((512, 0), (513, 0xBF670F83FF0A7565), (724, 0xBFDFFD799A83FF9B),
                    (725, 0x3FDFE1E649BB6335), (1023, 0x3F57182A894B69C6)):
        check(f"dLog2 row {n}", out[n - 512], want)
    return out


def dlog2_ha_table():
    """370 rows (A, B), n = 369..738: L = -1014 - log2(n / 1.44140625), A = L to
    a multiple of 2^-40, B = RN(L - A); B of row 738 is -0."""
    out = []
    for n in range(369, 739):
        v = -1014 - log2(Q(n) / Q(369, 256))
        a = multiple(v, -40)
        b = 0x8000000000000000 if n == 738 else dbits(rd(v - a))
        out.append((dbits(a), b))
    for n, a, b in ((369, 0xC08FF00000000000, 0), (370, 0xC08FF007FF0F0190, 0xBD59B2CEDC63C895),
                    (512, 0xC08FF3C7BA22ACA0, 0xBD3F77628AA1AED8),
                    (738, 0xC08FF80000000000, 0x8000000000000000)):
        check(f"dLog2 HA row {n} A", out[n - 369][0], a)
        check(f"dLog2 HA row {n} B", out[n - 369][1], b)
    return out


def dlog2_callout_log_table(rcp):
    """256 rows (Lo, Hi) of -log2 R_j (R_j the LnExt reciprocals): Hi truncated
    to 21 significant bits, Lo = RN(-log2 R_j - Hi)."""
    out = []
    for bits in rcp:
        v = -log2(fval(bits))
        e = v.numerator.bit_length() - v.denominator.bit_length()
        if Q(2) ** e > v:
            e -= 1
        hi = floor_multiple(v, e - 20)
        out.append((dbits(rd(v - hi)), dbits(hi)))
    check("dLog2 callout row 0 Lo", out[0][0], 0x3E1485CBFB44C3B7)
    check("dLog2 callout row 0 Hi", out[0][1], 0x3F671B0E00000000)
    check("dLog2 callout row 255 Lo", out[255][0], 0x3E99AC8BC0BABE05)
    check("dLog2 callout row 255 Hi", out[255][1], 0x3FEFF47600000000)
    return out


# --- Output --------------------------------------------------------------

def emit_rows(name, ctype, rows, per_line, width):
    fmt = "0x%0" + str(width) + "X"
    lines = []
    flat = []
    for row in rows:
        flat.extend(row if isinstance(row, tuple) else (row,))
    for i in range(0, len(flat), per_line):
        lines.append("    " + ", ".join(fmt % v for v in flat[i:i + per_line]) + ",")
    return f"alignas(64) const {ctype} {name}[{len(flat)}] = {{\n" + "\n".join(lines) + "\n};\n"


def main():
    rcp, log = lnext_tables()
    parts = [
        ("// Rows (c0, c1, c2), j = 0..64: c0 = round(2048 / (1 + j/64)) / 2048, c1 the\n"
         "// multiple of 2^-42 nearest to -ln c0, c2 = RN(-ln c0 - c1).",
         "ln_callout_bits", "uint64_t", ln_callout_table(), 3, 16),
        ("// Rows (hi, lo), j = 0..63: hi = RN(2^(j/64)), lo = RN(2^(j/64) / hi - 1).",
         "exp_callout_bits", "uint64_t", dexp_callout_table(), 2, 16),
        ("// Rows (hi, lo), j = 0..127: hi = RN(2^(j/128)), lo = RN(2^(j/128) - hi), floats.",
         "sexp_compat_bits", "uint32_t", sexp_compat_table(), 4, 8),
        ("// j = 0..127: RN(2^(j/128)).",
         "dexp_ep_bits", "uint64_t", dexp_single_table(128), 4, 16),
        ("// Rows (hi, lo), j = 0..63: hi = RN(2^(j/64)), lo = RN(2^(j/64) - hi).",
         "dexp_ha_bits", "uint64_t", dexp_ha_table(), 2, 16),
        ("// j = 0..1023: RN(2^(j/1024)).",
         "dexp_la_bits", "uint64_t", dexp_single_table(1024), 4, 16),
        ("// r = 512..1024: RN(ln(1024/r)) for r > 724, RN(ln(512/r)) otherwise; -0 at\n"
         "// 512 and +0 at 1024.",
         "dln_bits", "uint64_t", dln_table(), 4, 16),
        ("// Rows (A, B), r = 512..1024, A + B = ln(1024/r) - 1023 ln 2 with ln 2 =\n"
         "// ln2_hi + ln2_lo (0x3FE62E42FEFA0000, 0x3D7CF79ABC9E0000): T = ln(1024/r) to\n"
         "// a multiple of 2^-40, A = T - 1023 ln2_hi (exact), B = RN(ln(1024/r) - T -\n"
         "// 1023 ln2_lo); row 512 is (-1022 ln2_hi, RN(-1022 ln2_lo)).",
         "dln_ha_bits", "uint64_t", dln_ha_table(), 2, 16),
        ("// Rows (hi, lo), j = 0..63: hi = RN(2^(j/64)), lo = RN(2^(j/64) - hi), floats.",
         "sexp2_bits", "uint32_t", sexp2_table(), 4, 8),
        ("// Rows (hi, lo), j = 0..127: hi = RN(2^(j/128)), lo = RN(2^(j/128) - hi).",
         "dexp10_bits", "uint64_t", dexp10_table(), 2, 16),
        ("// j = 0..31: the fraction field of RN(2^(j/32)), floats.",
         "sexpm1_ep_bits", "uint32_t", sexpm1_ep_table(), 8, 8),
        ("// Rows (h, l), j = 0..63: h the fraction field of 2^(j/64) rounded to 11\n"
         "// fraction bits, l = RN(2^(j/64) - (1 + h 2^-23)), a float.",
         "sexpm1_ha_bits", "uint32_t", sexpm1_ha_table(), 4, 8),
        ("// Rows (H, L), j = 0..127: H the fraction field of 2^(j/128) rounded to a\n"
         "// multiple of 2^-25, L = RN(2^(j/128) - (1 + H 2^-52)).",
         "dexpm1_ha_bits", "uint64_t", dexpm1_ha_table(), 2, 16),
        ("// Rows (low, high), j = -64..63: high = 2^(j/128) truncated to 32 significant\n"
         "// bits, low = RN(2^(j/128) - high).",
         "expm1_scalar_bits", "uint64_t", expm1_scalar_table(), 2, 16),
        ("// Rows (hi, lo), k = 128..256: g = -ln(k/256) to a multiple of 2^-14,\n"
         "// hi = g - 127 L1, lo = RN(-ln(k/256) - g - 127 L2) with L1 + L2 =\n"
         "// 0x3F317200 + 0x35BFBE00; row 128 is (-126 L1, -126 L2), floats.",
         "slog1p_ha_bits", "uint32_t", slog1p_ha_table(), 4, 8),
        ("// Rows (c, hi, lo), j = 0..64: c = round(128 / (1 + j/64)) / 128, hi = -ln c\n"
         "// truncated to a multiple of 2^-16, lo = RN(-ln c - hi), floats.",
         "slog1p_callout_bits", "uint32_t", slog1p_callout_table(), 3, 8),
        ("// Rows (a, b), R = 111..222: L = log10(222/R), t = L to a multiple of 2^-14\n"
         "// (lg2_hi at 111), a = RN(t - 127 lg2_hi), b = RN(L - t - 127 lg2_lo) with\n"
         "// lg2_hi + lg2_lo = 0x3E9A2100 + 0xB64AF600, floats.",
         "slog10_ha_bits", "uint32_t", slog10_ha_table(), 4, 8),
        ("// Rows (c0, c1, c2), j = 0..64, n = round(128 / (1 + j/64)): c0 = K n/128\n"
         "// (K = 0x42DE5C00), c1 = log10(128/n) truncated to a multiple of 2^-18,\n"
         "// c2 = RN(log10(128/n) - c1), floats.",
         "slog10_callout_bits", "uint32_t", slog10_callout_table(), 3, 8),
        ("// r = 512..1024: RN(log10(1024/r)) for r > 724, RN(log10(512/r)) otherwise;\n"
         "// +0 at 512 and -0 at 1024.",
         "dlog10_bits", "uint64_t", dlog10_table(), 4, 16),
        ("// Rows (A, B), r = 222..444: T = log10(444/r) to a multiple of 2^-40,\n"
         "// A = T - 1023 lg2_hi (exact), B = RN(log10(444/r) - T - 1023 lg2_lo) with\n"
         "// lg2_hi + lg2_lo = 0x3FD34413509F0000 + 0x3D7E7FBCC47C0000; row 222 is\n"
         "// (-1022 lg2_hi, RN(-1022 lg2_lo)).",
         "dlog10_ha_bits", "uint64_t", dlog10_ha_table(), 2, 16),
        ("// Rows (c0, c1, c2), j = 0..64, n = round(128 / (1 + j/64)): c0 = n/128 111/256,\n"
         "// c1 the multiple of 2^-44 nearest to log10(128/n), c2 = RN(log10(128/n) - c1).",
         "dlog10_callout_bits", "uint64_t", dlog10_callout_table(), 3, 16),
        ("// Rows (A, B), n = 92..184: L = -120 - log2(n / 1.4375), A = L to a multiple\n"
         "// of 2^-14, B = RN(L - A) (-0 at 184), floats.",
         "slog2_ha_bits", "uint32_t", slog2_ha_table(), 4, 8),
        ("// Rows (T0, T1, T2), j = 0..64, R = round(2048 / (1 + j/64)) / 2048: T0 = R Z\n"
         "// (Z = 0x43B8AA40) rounded, ties upwards; T1 = -log2 R truncated to a multiple\n"
         "// of 2^-16, T2 = RN(-log2 R - T1), floats.",
         "slog2_callout_bits", "uint32_t", slog2_callout_table(), 3, 8),
        ("// n = 512..1024: RN(9 - log2 n) for n <= 724, RN(10 - log2 n) above; -0 at 1024.",
         "dlog2_bits", "uint64_t", dlog2_table(), 4, 16),
        ("// Rows (A, B), n = 369..738: L = -1014 - log2(n / 1.44140625), A = L to a\n"
         "// multiple of 2^-40, B = RN(L - A) (-0 at 738).",
         "dlog2_ha_bits", "uint64_t", dlog2_ha_table(), 2, 16),
        ("// Rows (Lo, Hi), j = 0..255, R_j of lnext_rcp_bits: Hi = -log2 R_j truncated\n"
         "// to 21 significant bits, Lo = RN(-log2 R_j - Hi).",
         "dlog2_callout_log_bits", "uint64_t", dlog2_callout_log_table(rcp), 2, 16),
        ("// j = 0..255: R_j = round(2048 / (1 + (2j + 1)/512)) / 2048, floats.",
         "lnext_rcp_bits", "uint32_t", rcp, 8, 8),
        ("// Rows (Thi, Tlo), j = 0..255: Thi the value of at most 40 significant bits,\n"
         "// a multiple of 2^-48, nearest to -ln R_j; Tlo = RN(-ln R_j - Thi).",
         "lnext_log_bits", "uint64_t", log, 2, 16),
    ]
    out = ["// Read-only tables of the exponential and logarithm kernels, by bit pattern.",
           "// Generated by tools/explog_tables.py, which states and checks each rule.",
           '#include "vecmath/explog/tables.h"', "", "namespace cvn::xel::explog {", ""]
    for comment, name, ctype, rows, per_line, width in parts:
        out.append(comment)
        out.append(emit_rows(name, ctype, rows, per_line, width))
    out.append("}  // namespace cvn::xel::explog")
    print("\n".join(out))


if __name__ == "__main__":
    main()
