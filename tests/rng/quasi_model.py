#!/usr/bin/python3
"""A model of the quasi-random generators, for the tests: the choice of
tables from the seed words, the Sobol and Niederreiter direction numbers, and
points by their Gray code, in exact integer arithmetic.

  quasi_model.py CASES OUT

CASES holds one case per line: "sobol|niederr START COUNT w0 w1 ..." (the
seed words as signed integers).  OUT receives per case one line
"status dims x x x ...": the status of the initialisation (0 or -3) and, when
it is 0, the words (hexadecimal) of points START .. START + COUNT - 1, every
coordinate of each.
"""
import sys

SOBOL_DEFAULTS = [  # d: (polynomial, m[0..s-1]), dimensions 1 to 39
    (3, [1]), (7, [1, 1]), (11, [1, 3, 7]), (13, [1, 1, 5]), (19, [1, 3, 1, 1]),
    (25, [1, 1, 3, 7]), (37, [1, 3, 3, 9, 9]), (59, [1, 3, 7, 13, 3]),
    (47, [1, 1, 5, 11, 27]), (61, [1, 3, 5, 1, 15]), (55, [1, 1, 7, 3, 29]),
    (41, [1, 3, 7, 7, 21]), (67, [1, 1, 1, 9, 23, 37]), (97, [1, 3, 3, 5, 19, 33]),
    (91, [1, 1, 3, 13, 11, 7]), (109, [1, 1, 7, 13, 25, 5]), (103, [1, 3, 5, 11, 7, 11]),
    (115, [1, 1, 1, 3, 13, 39]), (131, [1, 3, 1, 15, 17, 63, 13]),
    (193, [1, 1, 5, 5, 1, 27, 33]), (137, [1, 3, 3, 3, 25, 17, 115]),
    (145, [1, 1, 3, 15, 29, 15, 41]), (143, [1, 3, 1, 7, 3, 23, 79]),
    (241, [1, 3, 7, 9, 31, 29, 17]), (157, [1, 1, 5, 13, 11, 3, 29]),
    (185, [1, 3, 1, 9, 5, 21, 119]), (167, [1, 1, 3, 1, 23, 13, 75]),
    (229, [1, 3, 3, 11, 27, 31, 73]), (171, [1, 1, 7, 7, 19, 25, 105]),
    (213, [1, 3, 5, 5, 21, 9, 7]), (191, [1, 1, 1, 15, 5, 49, 59]),
    (253, [1, 1, 1, 1, 1, 33, 65]), (203, [1, 3, 5, 15, 17, 19, 21]),
    (211, [1, 1, 7, 11, 13, 29, 3]), (239, [1, 3, 7, 5, 7, 11, 113]),
    (247, [1, 1, 5, 3, 15, 19, 61]), (285, [1, 3, 1, 1, 9, 27, 89, 7]),
    (369, [1, 1, 3, 7, 31, 15, 45, 23]), (299, [1, 3, 3, 9, 9, 25, 107, 39]),
]
MASK = 0xFFFFFFFF
BAD_ARGUMENT = -3


def degree(p):
    p &= MASK
    return p.bit_length() - 1 if p > 1 else 0


def sobol_v(poly, m_init):
    s = degree(poly)
    m = list(m_init[:s]) + [0] * (32 - s)
    for j in range(s, 32):
        x = m[j - s]
        for i in range(s):
            if poly >> i & 1:
                x ^= (m[j - s + i] << (s - i)) & MASK
        m[j] = x & MASK
    return [(m[j] << (31 - j)) & MASK for j in range(32)]


VAN_DER_CORPUT = [1 << (31 - j) for j in range(32)]


def sobol(n, p):
    """(status, v per dimension) of Sobol's initialisation."""
    def defaults(dims):
        dims = dims if 1 <= dims <= 40 else 1
        return 0, [VAN_DER_CORPUT] + [sobol_v(*SOBOL_DEFAULTS[d - 1]) for d in range(1, dims)]

    if n < 1:
        return defaults(1)
    D = p[0]
    if n == 1 or D <= 0:
        return defaults(D)
    if n >= 4 and p[1] == 1:
        K = p[2]
        if K == 1 and D <= 40 and n >= D + 2:
            polys = [p[d + 2] & MASK for d in range(1, D)]
            if any(degree(q) == 0 or degree(q) > 8 for q in polys):
                return BAD_ARGUMENT, None
            return 0, [VAN_DER_CORPUT] + [sobol_v(polys[d - 1], SOBOL_DEFAULTS[d - 1][1] + [0] * 8)
                                          for d in range(1, D)]
        if K == 2 and D <= 40 and n >= (D - 1) * p[3] + 4:
            w = p[3]
            if w < 1 or any(w < degree(SOBOL_DEFAULTS[d - 1][0]) for d in range(1, D)):
                return BAD_ARGUMENT, None
            return 0, [VAN_DER_CORPUT] + [sobol_v(SOBOL_DEFAULTS[d - 1][0], [x & MASK for x in p[4 + w * (d - 1):]])
                                          for d in range(1, D)]
        if K in (3, 11):
            first = 1 if K == 3 else 0
            lead = D + 3 if K == 3 else D + 4
            if n >= lead:
                w = p[lead - 1]
                if n >= (D - first) * (w + 1) + 4:
                    if w < 1:
                        return BAD_ARGUMENT, None
                    dims = [VAN_DER_CORPUT] if first else []
                    for d in range(first, D):
                        poly = p[3 + d - first] & MASK
                        if degree(poly) == 0 or w < degree(poly):
                            return BAD_ARGUMENT, None
                        start = lead + w * (d - first)
                        dims.append(sobol_v(poly, [x & MASK for x in p[start:start + degree(poly)]]))
                    if 4 * (64 * D + 32 * (64 - (4 * D) % 64)) > 2**31 - 1:
                        return BAD_ARGUMENT, None
                    return 0, dims
        if K == 4 and n >= 32 * D + 3:
            return 0, [[x & MASK for x in p[3 + 32 * d:3 + 32 * d + 32]] for d in range(D)]
    return defaults(D)


def irreducible_polynomials(count):
    def rem(a, b):
        while a and a.bit_length() >= b.bit_length():
            a ^= b << (a.bit_length() - b.bit_length())
        return a

    out, q = [], 2
    while len(out) < count:
        e = degree(q)
        if all(rem(q, f) for f in range(2, 1 << (e // 2 + 1)) if 1 <= degree(f) <= e // 2):
            out.append(q)
        q += 1
    return out


NIEDERR_DEFAULTS = irreducible_polynomials(318)
assert NIEDERR_DEFAULTS[-1] == 3047


def gf2_mul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        b >>= 1
    return r


NIEDERR_CACHE = {}


def niederr_v(p):
    if p in NIEDERR_CACHE:
        return NIEDERR_CACHE[p]
    e = degree(p)
    V = [0] * (e + 31)
    b, u = 1, 0
    G = []
    for J in range(32):
        if u == 0:
            m0 = degree(b) if b > 1 else 0
            b = gf2_mul(b, p)
            M = m0 + e
            for i in range(M):
                V[i] = 0 if i < m0 else 1
            r = 0
            while M + r <= e + 30:
                x = 0
                for i in range(M):
                    if b >> i & 1:
                        x ^= V[r + i]
                V[M + r] = x
                r += 1
        G.append([V[R + u] for R in range(32)])
        u = (u + 1) % e
    v = [sum(G[J][R] << (31 - J) for J in range(32)) for R in range(32)]
    NIEDERR_CACHE[p] = v
    return v


def niederr(n, p):
    def defaults(dims):
        dims = dims if 1 <= dims <= 318 else 1
        return 0, [niederr_v(NIEDERR_DEFAULTS[d]) for d in range(dims)]

    if n < 1:
        return defaults(1)
    D = p[0]
    if n == 1 or D <= 0:
        return defaults(D)
    if n >= 3 and p[1] == 1:
        if p[2] == 1 and n >= D + 3:
            polys = [x & MASK for x in p[3:3 + D]]
            if any(degree(q) == 0 for q in polys) or 132 * D > 2**31 - 1:
                return BAD_ARGUMENT, None
            return 0, [niederr_v(q) for q in polys]
        if p[2] == 4 and n >= 32 * D + 3:
            return 0, [[x & MASK for x in p[3 + 32 * d:3 + 32 * d + 32]] for d in range(D)]
    return defaults(D)


def gray_tables(v):
    """XOR of v[4 b + i] over the bits i of each nibble value, b = 0..7."""
    tables = []
    for b in range(8):
        t = [0] * 16
        for nibble in range(1, 16):
            low = nibble & -nibble
            t[nibble] = t[nibble ^ low] ^ v[4 * b + low.bit_length() - 1]
        tables.append(t)
    return tables


def point(tables, c):
    """Coordinate of point c: the XOR of v[j] over the bits j of gray(c)."""
    g = c ^ (c >> 1)
    x = 0
    for t in tables:
        x ^= t[g & 15]
        g >>= 4
    return x


def main():
    with open(sys.argv[1]) as cases, open(sys.argv[2], "w") as out:
        for line in cases:
            fields = line.split()
            if not fields:
                continue
            family, start, count = fields[0], int(fields[1]), int(fields[2])
            words = [int(x) for x in fields[3:]]
            status, v = (sobol if family == "sobol" else niederr)(len(words), words)
            if status:
                out.write("%d 0\n" % status)
                continue
            tables = [gray_tables(vd) for vd in v]
            xs = [format(point(t, c), "x") for c in range(start, start + count) for t in tables]
            out.write("0 %d %s\n" % (len(v), " ".join(xs)))


if __name__ == "__main__":
    main()
