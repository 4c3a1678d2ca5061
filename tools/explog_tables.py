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
