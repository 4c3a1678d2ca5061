#!/usr/bin/env python3
"""Writes vecmath/complex_exp/tables.cpp: the read-only tables of the
single-precision complex exponential kernels and their rare-case routines,
each built by its rule from values computed with mpmath far beyond the
precision stored, then rounded once.

  tools/cexp_tables.py > vecmath/complex_exp/tables.cpp

Checks the rows that have known bit patterns before printing.
"""
import struct
import sys
from fractions import Fraction as Q

import mpmath

mpmath.mp.prec = 2000


def exact(x):
    """An mpmath value as an exact fraction."""
    sign, m, e, _ = mpmath.mpf(x)._mpf_
    q = Q(m) * Q(2) ** e if e >= 0 else Q(m, 2 ** -e)
    return -q if sign else q


def exponent(q):
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    return e


def round_to(q, bits):
    """q rounded to `bits` significant bits, to nearest, ties to even."""
    if q == 0:
        return Q(0)
    e = exponent(q) - bits + 1
    s = q / Q(2) ** e
    n = s.numerator // s.denominator
    r = s - n
    if r > Q(1, 2) or (r == Q(1, 2) and n % 2 == 1):
        n += 1
    return Q(n) * Q(2) ** e


def cut_to(q, bits):
    """q with its significand cut (toward zero) to `bits` bits."""
    if q == 0:
        return Q(0)
    e = exponent(q) - bits + 1
    s = abs(q) / Q(2) ** e
    n = Q(s.numerator // s.denominator) * Q(2) ** e
    return -n if q < 0 else n


def dbits(q):
    return struct.unpack('<Q', struct.pack('<d', float(round_to(q, 53))))[0]


def fbits(q):
    return struct.unpack('<I', struct.pack('<f', float(round_to(q, 24))))[0]


def dval(b):
    return Q(struct.unpack('<d', struct.pack('<Q', b))[0])


def check(what, got, want):
    if got != want:
        sys.exit('%s: 0x%X, expected 0x%X' % (what, got, want))


def ha_pow2():
    """2^(j/1024) divided by the polynomial's constant term."""
    c0 = dval(0x4017FFFFFE3CA7B0)
    rows = [dbits(exact(mpmath.power(2, mpmath.mpf(j) / 1024)) / c0) for j in range(1024)]
    for j, want in ((0, 0x3FC5555556E68764), (1, 0x3FC55908096AAE03),
                    (512, 0x3FCE2B7DE0365AB3), (1023, 0x3FD551A348610137)):
        got = rows[j]
        if abs(got - want) > 1:  # within one unit of the rule
            check('HA pow2 row %d' % j, got, want)
    return rows


def la_ep_pow2():
    rows = []
    for j in range(128):
        v = exact(mpmath.power(2, mpmath.mpf(j) / 128))
        hi = round_to(v, 24)
        rows += [fbits(hi), fbits(v - hi) if v != hi else 0]
    for j, want in ((0, (0x3F800000, 0)), (1, (0x3F80B1ED, 0x331FB333)),
                    (64, (0x3FB504F3, 0x32CFE77A)), (127, (0x3FFE9E11, 0x3338F71F))):
        check('LA/EP pow2 row %d' % j, (rows[2 * j] << 32) | rows[2 * j + 1],
              (want[0] << 32) | want[1])
    return rows


def scalar_pow2():
    rows = []
    for j in range(64):
        v = exact(mpmath.power(2, mpmath.mpf(j) / 64))
        hi = round_to(v, 53)
        rows += [dbits(hi), dbits((v - hi) / hi) if v != hi else 0]
    for j, want in ((1, (0x3FF02C9A3E778061, 0xBC7160139CD8DC5D)),
                    (32, (0x3FF6A09E667F3BCD, 0xBC93B3EFBF5E2228)),
                    (63, (0x3FFFA7C1819E90D8, 0x3C77893B4D91CD9D))):
        check('scalar pow2 row %d' % j, rows[2 * j], want[0])
        check('scalar pow2 row %d lo' % j, rows[2 * j + 1], want[1])
    return rows


def nearest_power(c):
    """cos(j pi/32) rounded to the nearest signed power of two in the
    logarithmic sense, the tie at sqrt(2)/2 going to 0.5."""
    if abs(c) < mpmath.mpf(2) ** -40:
        return Q(0), True  # -0
    a = abs(c)
    e = int(mpmath.floor(mpmath.log(a, 2)))
    lo, hi = Q(2) ** e, Q(2) ** (e + 1)
    # Geometric midpoint lo sqrt(2): above it goes up.
    mid = mpmath.mpf(lo.numerator) / lo.denominator * mpmath.sqrt(2)
    p = hi if a - mid > mpmath.mpf(2) ** -1000 else lo
    return (-p if c < 0 else p), False


def sincos_rows():
    rows = []
    for j in range(64):
        angle = mpmath.mpf(j) * mpmath.pi / 32
        s, c = exact(mpmath.sin(angle)), exact(mpmath.cos(angle))
        sh = round_to(s, 53)
        sl = round_to(s - sh, 24)
        b, negzero = nearest_power(mpmath.cos(angle))
        a = round_to(c - b, 53) if not negzero else Q(0)
        if j in (0, 32):
            sl = Q(0)
        bb = 0x8000000000000000 if negzero else (dbits(b) if b != 0 else 0)
        rows += [dbits(a) if a != 0 else 0, dbits(sh) if sh != 0 else 0,
                 dbits(sl) if sl != 0 else 0, bb]
    for j, want in ((1, (0xBF73B92E176D6D31, 0x3FB917A6BC29B42C, 0xBC3E2718E0000000,
                         0x3FF0000000000000)),
                    (8, (0x3FCA827999FCEF32, 0x3FE6A09E667F3BCD, 0xBC8BDD3420000000,
                         0x3FE0000000000000)),
                    (16, (0, 0x3FF0000000000000, 0, 0x8000000000000000)),
                    (63, (0xBF73B92E176D6D31, 0xBFB917A6BC29B42C, 0x3C3E2718E0000000,
                          0x3FF0000000000000))):
        for k in range(4):
            check('sincos row %d column %d' % (j, k), rows[4 * j + k], want[k])
    return rows


def four_over_pi():
    v = exact(4 / mpmath.pi) * Q(2) ** 200
    entries = [0]
    for k in range(1, 52):
        hi_w, lo_w = 225 - 25 * k, 201 - 25 * k  # weights of the bits kept
        t = v / Q(2) ** lo_w
        bits = (t.numerator // t.denominator) % (1 << 25)
        entries.append(dbits(Q(bits) * Q(2) ** lo_w) if bits else 0)
        assert hi_w - lo_w == 24
    for k, want in ((1, 0x4C745F3060000000), (2, 0x4AEB939100000000), (9, 0x3FE458EAE0000000)):
        check('4/pi entry %d' % k, entries[k], want)
    return entries


def emit(name, ctype, rows, per_line, width):
    fmt = '0x%0' + str(width) + 'X'
    print('alignas(64) const %s %s[%d] = {' % (ctype, name, len(rows)))
    for i in range(0, len(rows), per_line):
        print('    ' + ', '.join(fmt % r for r in rows[i:i + per_line]) + ',')
    print('};')
    print()


def main():
    print('// Read-only tables of the single-precision complex exponential and its')
    print('// rare-case routines, by bit pattern.  Generated by tools/cexp_tables.py,')
    print('// which states and checks each rule.')
    print('#include "vecmath/complex_exp/tables.h"')
    print()
    print('extern "C" {')
    print()
    print('// 2^(j/1024)/5.999999973728265, the HA polynomial\'s constant term folded in.')
    emit('cvn_xel_kernel_cExp_HA_pow2_table', 'uint64_t', ha_pow2(), 4, 16)
    print('// 2^(j/128) as (hi, lo) floats: hi rounded, lo the rest rounded.')
    emit('cvn_xel_kernel_cExp_LA_EP_pow2_table', 'uint32_t', la_ep_pow2(), 8, 8)
    print('// The factor whose square overflows (positive x) or underflows (negative x).')
    emit('cvn_xel_kernel_cExp_scalar_scale_table', 'uint64_t',
         [0x7FE0000000000000, 0x0010000000000000], 2, 16)
    print('// 2^(j/64) as (hi, lo): hi rounded, lo = (2^(j/64) - hi)/hi rounded.')
    emit('cvn_xel_kernel_cExp_scalar_pow2_table', 'uint64_t', scalar_pow2(), 2, 16)
    print('// (A, SH, SL, B) of the angle j pi/32: B cos(j pi/32) as the nearest signed')
    print('// power of two, A = cos - B; SH sin rounded, SL the rest to 24 bits.')
    emit('cvn_xel_kernel_cExp_scalar_sincos_table', 'uint64_t', sincos_rows(), 4, 16)
    print('// 4/pi 2^200 in entries of 25 bits, entry k of weights 2^(201 - 25k) to')
    print('// 2^(225 - 25k); entry 0 is zero.')
    emit('cvn_xel_kernel_cExp_scalar_four_over_pi_table', 'uint64_t', four_over_pi(), 4, 16)
    print('}  // extern "C"')


if __name__ == '__main__':
    main()
