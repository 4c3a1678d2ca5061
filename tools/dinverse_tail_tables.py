#!/usr/bin/env python3
"""Writes vecmath/erf/dinverse_tail_tables.cpp: the constant block of the
double-double far-tail routines of the double-precision inverse
complementary error function and inverse normal distribution function.

  tools/dinverse_tail_tables.py > vecmath/erf/dinverse_tail_tables.cpp

The block, in this order (every value a double, by bit pattern):
  tail numerator   2 rows x 26: P0..P11 as (high, low), Split27(P11.high)
  tail denominator 2 rows x 26: Q0..Q11 likewise, Q0 = (1, 0)
  T     512  T[j] = 1/(1 + (j + 1/2)/256) to 21 bits (j < 256), T[256+j] = T[j]/2
  L     256 pairs  -ln T[j]: high to 21 bits, low the rest to double
  S     512 pairs  sqrt(1/T[j]): high to 21 bits, low the rest to double
  ln 2 (high to 21 bits, low), lg2..lg6, rt1..rt5, sqrt 2 (high, low) with
  Split27(sqrt2.high), the split constants 2^27 + 1 and 2^32 + 1.

The tail rows and the two short polynomials are data (below); the tables
and the pairs come from their rules, computed to 60 digits with mpmath and
rounded once.  Every Split27 half is formed by the split itself, in double
arithmetic, and the known values are checked before anything is printed.
"""
import os
import sys
from fractions import Fraction as Q

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from erf_tables import check, dbits, exact, rd, round_to  # noqa: E402

mp.mp.dps = 60

# Rows of the rational tail t P(t)/Q(t), t = sqrt(-ln y): row 0 for
# y >= 2^-53, row 1 below; each coefficient as (high, low).
TAIL_P = [
    [(-5.839739322128422e-05, 1.742804033463758e-21), (0.8868050437275852, -3.694685982377649e-17),
     (2.9302479116560387, 5.597114239809448e-17), (6.448787792216457, 6.154710740049124e-17),
     (9.362325911338496, 6.626190074225319e-16), (9.896178023349787, -2.316651880983526e-17),
     (7.429911601212078, -1.5523513709134236e-16), (3.4911342406316543, 1.2823146548987466e-16),
     (0.9483218379467928, 4.900165629463605e-17), (0.12465558125517977, -2.1462203544044758e-18),
     (0.0064485781568118265, 1.0549260827794658e-19), (9.29017776505533e-05, 6.184199479243381e-21)],
    [(0.04491236418585928, 3.627845891140854e-19), (0.654271843421605, -1.9366717565653495e-17),
     (2.064599545056116, -2.037800395510143e-16), (1.7644506095680803, -3.654295629320021e-17),
     (2.2215687640840924, 1.608682021954641e-16), (1.182341617417255, 1.0573929837243894e-16),
     (0.2497465156003653, 9.59642275588532e-19), (0.023520568338860057, 8.3916391366322635e-19),
     (0.0010310180511501827, 8.022969512843284e-20), (2.050890780883156e-05, 4.692911195479425e-22),
     (1.6547394284765373e-07, -7.855812383390245e-24), (3.938557206417735e-10, 1.3026535314511455e-26)],
]
TAIL_Q = [
    [(1.0, 0.0), (3.3091104205939383, 3.7272692415195797e-17),
     (7.771848808721214, -2.0512457427569886e-16), (12.216113748734934, 2.09525688547992e-16),
     (14.66095946056114, -6.009139003047892e-16), (12.977153206341134, 5.195217817689384e-16),
     (8.508105499677786, 1.24065211335145e-16), (3.6809551072391598, 1.6713486165818718e-16),
     (0.9615028782392243, -3.0341770430280365e-17), (0.1249206124642317, 5.690545408340104e-18),
     (0.006448918454877269, -3.1930026498809e-19), (9.290079926455094e-05, -6.7560603192621534e-21)],
    [(1.0, -1e-120), (1.717988654125873, -5.443121264970869e-17),
     (3.2870076168388858, 1.7131758902394635e-16), (2.8408522102451514, 1.5489699287891103e-16),
     (2.544636340503929, 3.443353269296628e-17), (1.2215294232401996, 5.0023888558165125e-17),
     (0.2518540962946422, -2.2817317583266946e-17), (0.023570948721111748, -1.1268159178277772e-18),
     (0.001031507653087143, -3.1383850713037555e-20), (2.0510380210273295e-05, -1.3899165049874828e-21),
     (1.65474195079671e-07, -1.5496755375475885e-24), (3.938555875763264e-10, -4.7200135937544375e-27)],
]
# ln(1 + R) = R + R^2 (lg2 + lg3 R + ... + lg6 R^4) and
# sqrt(1 + r) = 1 + r/2 + r^2 (rt1 + rt2 r + ... + rt5 r^4), |R|, |r| < 2^-8.
LOG_POLY = [-0.5, 0.3333333333324441, -0.24999999999898867, 0.20000075610333154,
            -0.16666739744959813]
ROOT_POLY = [-0.125, 0.0624999999998801, -0.03906249999966747, 0.02734384119507581,
             -0.020507932801727545]
SPLIT27, SPLIT32 = 134217729.0, 4294967297.0


def r21(x):
    """x rounded to nearest (ties to even) with 21 significant bits."""
    return round_to(x, 21, -1074)


def split27(a):
    """The halves of a as the routines split it, in double arithmetic."""
    s = a * SPLIT27
    ah = s - (s - a)
    return ah, a - ah


def pair(x):
    """(high to 21 bits, the rest rounded to double) of an mpmath value."""
    hi = r21(x)
    return hi, rd(exact(x) - hi)


def recip_table():
    t = [r21(1 / (1 + Q(2 * j + 1, 512))) for j in range(256)]
    return t + [v / 2 for v in t]


def tail_rows(rows):
    out = []
    for row in rows:
        values = [v for hl in row for v in hl]
        for v in values:
            assert float(v) == v
        out.append(values + list(split27(row[-1][0])))
    return out


def block():
    T = recip_table()
    L = [pair(-mp.log(mp.mpf(t.numerator) / t.denominator)) for t in T[:256]]
    S = [pair(mp.sqrt(mp.mpf(t.denominator) / t.numerator)) for t in T]
    ln2 = pair(mp.log(2))
    sqrt2_hi = rd(exact(mp.sqrt(2)))
    sqrt2 = (sqrt2_hi, rd(exact(mp.sqrt(2)) - sqrt2_hi))
    sqrt2_split = split27(float(sqrt2_hi))

    # The values written out beside the rules.
    check("ln2 high", float(ln2[0]), 0.6931471824645996)
    check("ln2 low", float(ln2[1]), -1.904654299957768e-09)
    check("sqrt2 high", float(sqrt2[0]), 1.4142135623730951)
    check("sqrt2 low", float(sqrt2[1]), -9.667293313452913e-17)
    check("Split27(sqrt2) high", sqrt2_split[0], 1.4142135679721832)
    check("Split27(sqrt2) low", sqrt2_split[1], -5.599088082064441e-09)
    for j in (0, 255):
        assert T[256 + j] * 2 == T[j]
        assert r21(T[j]) == T[j] and r21(L[j][0]) == L[j][0] and r21(S[j][0]) == S[j][0]
    for r in range(2):
        check(f"Q0 row {r}", TAIL_Q[r][0][0], 1.0)
    check("Q0 low row 1", TAIL_Q[1][0][1], -1e-120)

    values = []
    for rows in (TAIL_P, TAIL_Q):
        for row in tail_rows(rows):
            values += row
    values += [float(t) for t in T]
    for hl in L + S:
        values += [float(hl[0]), float(hl[1])]
    values += [float(ln2[0]), float(ln2[1])] + LOG_POLY + ROOT_POLY
    values += [float(sqrt2[0]), float(sqrt2[1]), sqrt2_split[0], sqrt2_split[1], SPLIT27, SPLIT32]
    assert len(values) == 4 * 26 + 512 + 2 * 256 + 2 * 512 + 18
    return values


def main():
    values = block()
    print("// The constant block of the double-double far-tail routines of ErfcInv and")
    print("// CdfNormInv, by bit pattern.  Generated by tools/dinverse_tail_tables.py,")
    print("// which states and checks each rule.")
    print('#include "vecmath/erf/dinverse_tail_tables.h"')
    print()
    print(f"alignas(64) const uint64_t cvn_xel_kernel_dErfcInv_callout_tab[{len(values)}] = {{")
    for i in range(0, len(values), 4):
        print("    " + " ".join(f"0x{dbits(Q(v)):016X}," for v in values[i:i + 4]))
    print("};")


if __name__ == "__main__":
    main()
