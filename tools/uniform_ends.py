#!/usr/bin/env python3
"""Where floats and doubles on [0, 1) reach 1: the table of docs/rng.md.

Each generator's mapping of one output onto [a, b) is written here for
a = 0, b = 1, per build and type, in exact rational arithmetic with every
rounding of the library's formula.  Each mapping is non-decreasing in the
output (in the signed reading of the word for the generators that read it
so), so bisection finds the first output that gives 1; the outputs from
there to the top one are those that do, and where none does the top output
gives the largest value.  The table is the block between the marker lines
    <!-- uniform ends: begin -->  and  <!-- uniform ends: end -->
of the page.

    tools/uniform_ends.py                rewrite the block
    tools/uniform_ends.py --check        exit 1 if the block is out of date
    tools/uniform_ends.py --cases BUILD  the outputs a test puts into streams
                                         of BUILD (avx2 or cmpt), one a line:
        generator type output value-in-a-call-for-one value-in-a-long-call
    with type f or d, the output in hex (a WH state as its four values,
    comma-separated) and the values as hexadecimal doubles.
"""
import math
import os
import sys
from fractions import Fraction as Q

import written_page

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "docs", "rng.md")
BEGIN = "<!-- uniform ends: begin -->"
END = "<!-- uniform ends: end -->"
BUILDS = ("avx2", "cmpt")
TWO = Q(2)
HALF = Q(1, 2)


def rnd(x, bits):
    """x rounded to nearest, ties to even, at `bits` significant bits (no
    value here comes near the ends of the exponent range)."""
    x = Q(x)
    if x == 0:
        return x
    sign, x = (-1, -x) if x < 0 else (1, x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if TWO**e > x:
        e -= 1
    unit = TWO ** (e - bits + 1)
    q, rest = divmod(x / unit, 1)
    if rest > HALF or (rest == HALF and q % 2):
        q += 1
    return sign * q * unit


def f32(x):
    return rnd(x, 24)


def f64(x):
    return rnd(x, 53)


def double_of_bits(pattern):
    """The positive normal double of a 64-bit pattern."""
    return (1 + Q(pattern & (2**52 - 1), 2**52)) * TWO ** ((pattern >> 52) - 1023)


M1 = 4294967087
INV_M1 = double_of_bits(0x3DF000000D10000B)  # the double nearest 1/m1
INV_M31 = double_of_bits(0x3E00000000200000)  # the double nearest 1/(2^31 - 1)


def power_form(n):
    """n as 2^k, 2^k ± d or 2^k − 2^j − d, whichever is short."""
    k = max(0, round(math.log2(n)))
    d = n - 2**k
    if d == 0:
        return "2^%d" % k
    op, d = (" − ", -d) if d < 0 else (" + ", d)
    j = d.bit_length() - 1
    if d < 4096:
        return "2^%d%s%d" % (k, op, d)
    if d == 2**j:
        return "2^%d%s2^%d" % (k, op, j)
    return "2^%d%s2^%d%s%d" % (k, op, j, op, d - 2**j)


def hex_word(w):
    return "0x%08x" % w


class Output:
    """One kind of output and its mapping: the output's name on the page,
    its range as numbers in the mapping's order (per build), the word of such
    a number, how the page writes it, what a share counts (label, total),
    the guide's u, and the value of one output per build (in a call for one
    value, and where it differs, in a long call)."""

    def __init__(self, name, low, high, value, u, of, word=lambda n: n, fmt=hex_word, long_value=None):
        self.name, self.low, self.high, self.value, self.u = name, low, high, value, u
        self.of, self.word, self.fmt = of, word, fmt
        self.long_value = long_value or {}

    def ends(self, build):
        """(the first number whose output gives 1 or None, the top number)."""
        fn = lambda n: self.value[build](self.word(n))
        lo, hi = self.low[build], self.high[build]
        if fn(hi) != 1:
            return None, hi
        while lo < hi:
            mid = (lo + hi) // 2
            if fn(mid) == 1:
                hi = mid
            else:
                lo = mid + 1
        return lo, self.high[build]


def both(x):
    return {b: x for b in BUILDS}


def unsigned32(value, u=lambda w: w * TWO**-32):
    return dict(name="w", low=both(0), high=both(2**32 - 1), value=value, u=u, of=("2^32 words", 2**32))


def signed32(value):
    return dict(name="w", low=both(-2**31), high=both(2**31 - 1), value=value, word=lambda n: n % 2**32,
                u=lambda w: (w ^ 2**31) * TWO**-32, of=("2^32 words", 2**32))


def signed(w):
    return w - 2**32 if w >= 2**31 else w


class Generator:
    def __init__(self, names, floats, doubles):
        self.names, self.outputs = names, {"f": Output(**floats), "d": Output(**doubles)}


MCG31M1 = dict(name="x", low=both(1), high=both(2**31 - 2), u=lambda x: x * INV_M31, fmt=power_form,
               of=("2^31 − 2 values", 2**31 - 2))
MCG59 = dict(name="x", low=both(1), high=both(2**59 - 1), u=lambda x: f64(x) * TWO**-59, fmt=power_form,
             of=("2^59 − 1 values", 2**59 - 1))
MRG32K3A = dict(name="z", low={"avx2": 1, "cmpt": 0}, high={"avx2": M1, "cmpt": M1 - 1}, u=lambda z: z * INV_M1,
                fmt=lambda z: "m1" if z == M1 else "m1 − %d" % (M1 - z), of=("m1 values", M1))

GENERATORS = [
    # AVX2 MT: float(w) 2^-32, one rounding; R250 and the compatible MT: the
    # double w 2^-32 rounded to float.  The same values.
    Generator("MT19937, MT2203, R250",
              unsigned32(both(lambda w: f32(w * TWO**-32))),
              unsigned32(both(lambda w: w * TWO**-32))),
    # float(v) 2^-32 + 1/2 with v the signed word; the product is exact, so
    # the compatible build's two roundings are one.
    Generator("SFMT19937, PHILOX4X32X10, ARS5",
              signed32(both(lambda w: f32(f32(signed(w)) * TWO**-32 + HALF))),
              signed32(both(lambda w: f64(signed(w) * TWO**-32 + HALF)))),
    Generator("MCG31M1",
              dict(MCG31M1, value={"avx2": lambda x: f32(f32(x) * TWO**-31),
                                   "cmpt": lambda x: f32(f64(x * INV_M31))}),
              dict(MCG31M1, value=both(lambda x: f64(x * INV_M31)))),
    Generator("MCG59",
              dict(MCG59, value={"avx2": lambda x: f32(f64(x)) * TWO**-59, "cmpt": lambda x: f32(x) * TWO**-59}),
              dict(MCG59, value=both(lambda x: f64(x) * TWO**-59))),
    # From the 17th value of a call for 16 or more the AVX2 build converts a
    # z of 2^31 or more as float(z - 2^32) + 2^32, rounded again.
    Generator("MRG32K3A",
              dict(MRG32K3A, value={"avx2": lambda z: f32(f32(z) * f32(INV_M1)),
                                    "cmpt": lambda z: f32(f64(z * INV_M1))},
                   long_value={"avx2": lambda z: f32(f32(f32(z - 2**32) + 2**32 if z >= 2**31 else z)
                                                     * f32(INV_M1))}),
              dict(MRG32K3A, value=both(lambda z: f64(z * INV_M1)))),
    # Floats from a 32-bit word, doubles from a 64-bit value.
    Generator("TRNG",
              unsigned32(both(lambda w: f32(f32(w) * TWO**-32))),
              dict(name="v", low=both(0), high=both(2**64 - 1), value=both(lambda v: f64(f64(v) * TWO**-64)),
                   u=lambda v: v * TWO**-64, fmt=power_form, of=("2^64 values", 2**64))),
    # AVX2: the word without its lowest bit, (w >> 1) 2^-31; compatible: the
    # whole word, w 2^-32.
    Generator("Sobol, Niederreiter",
              unsigned32({"avx2": lambda w: f32(f32(w >> 1) * TWO**-31), "cmpt": lambda w: f32(w) * TWO**-32},
                         u=lambda w: (w >> 1) * TWO**-31),
              unsigned32({"avx2": lambda w: (w >> 1) * TWO**-31, "cmpt": lambda w: w * TWO**-32},
                         u=lambda w: (w >> 1) * TWO**-31)),
]

# WH: u is the fractional part of the sum of x_i r_i (r_i the double nearest
# 1/m_i) over its four values; a float is u rounded to float, a double u, in
# either build.  Member 0's moduli.
WH_MODULI = (16770647, 16770643, 16770623, 16770617)
WH_THRESHOLD = 1 - TWO**-25  # the least double whose float is 1


def wh_u(x, fused):
    """u in the order of a call for fewer than 8 values, or (fused) in that
    of the AVX2 build's call for 8 or more."""
    r = [f64(Q(1, m)) for m in WH_MODULI]
    if fused:
        g = f64(f64(x[1] * r[1] + f64(x[0] * r[0])) + f64(x[3] * r[3] + f64(x[2] * r[2])))
    else:
        g = f64(x[0] * r[0])
        for i in (1, 2, 3):
            g = f64(g + f64(x[i] * r[i]))
    return g - math.floor(g)


def wh_states():
    """Two states whose exact fraction lies within 2^-40 below and above the
    threshold: x2 = x3 = 1, x1 from a scrambled count (in steps of 1 the
    sums would drift by about 4/m0^2 a step, m0 and m1 being close), and x0
    puts the sum just short of or just past the threshold."""
    total = math.prod(WH_MODULI)
    unit = total // WH_MODULI[0]
    target = WH_THRESHOLD * total
    found = {}
    k = 0
    while len(found) < 2:
        k += 1
        x1 = 1 + k * 2654435761 % (WH_MODULI[1] - 1)
        rest = (x1 * (total // WH_MODULI[1]) + total // WH_MODULI[2] + total // WH_MODULI[3]) % total
        above = math.ceil((target - rest) / unit) % WH_MODULI[0]
        for side, x0 in (("below", (above - 1) % WH_MODULI[0]), ("above", above)):
            frac = Q((x0 * unit + rest) % total, total)
            if side not in found and x0 and frac != WH_THRESHOLD and abs(frac - WH_THRESHOLD) < TWO**-40:
                found[side] = (x0, x1, 1, 1)
    return [found["below"], found["above"]]


def wh_share():
    """The share of the states (each x_i from 1 to m_i − 1) whose exact
    fraction is at least the threshold: the sums x_i M/m_i mod M (M the
    product of the moduli) are the residues mod M, each once, and a state
    with every x_i above 0 is a residue that no m_i divides."""
    total = math.prod(WH_MODULI)
    first = math.ceil(WH_THRESHOLD * total)
    count = 0
    for mask in range(16):
        d = math.prod(m for i, m in enumerate(WH_MODULI) if mask >> i & 1)
        count += (-1) ** bin(mask).count("1") * ((total - 1) // d - (first - 1) // d)
    return Q(count, math.prod(m - 1 for m in WH_MODULI))


def one_minus(x):
    """x as 1 − d (or 1 + d) with d exact where that is short."""
    d = 1 - x
    if d == 0:
        return "1"
    op, d = (" − ", d) if d > 0 else (" + ", -d)
    for shift in range(200):
        c = d * TWO**shift
        if c.denominator == 1 and c.numerator < 4096:
            return "1%s%s2^−%d" % (op, "" if c.numerator == 1 else "%d·" % c.numerator, shift)
    return "≈ 1%s%s" % (op, about(d))


def about(x, exponent=None):
    """x to three digits as a multiple of 2^-exponent (by default the
    nearest power of two), the multiple left out where it is 1 to three
    digits; exact where x is that power."""
    if exponent is None:
        exponent = round(-math.log2(x))
    multiple = "%.3g" % float(x * TWO**exponent)
    return ("" if multiple == "1" else multiple + "·") + "2^−%d" % exponent


def share(count, of, exponent):
    """count of the outputs and their share, as a multiple of 2^-exponent."""
    ratio = Q(count, of[1])
    exact = ratio == TWO**-exponent
    return "%s of %s, %s%s" % (count if count < 4096 else power_form(count), of[0],
                               "" if exact else "≈ ", about(ratio, exponent))


def cells(g, build, kind):
    out = g.outputs[kind]
    t, top = out.ends(build)
    if t is None:
        return ["never; largest %s" % one_minus(out.value[build](out.word(top))), "none"]
    count = top - t + 1
    w = out.word(t)
    exponent = 25 if kind == "f" else round(-math.log2(count / out.of[1]))
    u = one_minus(out.u(w))
    return ["%s = %s (u %s)" % (out.name, out.fmt(w), u if u[0] == "≈" else "= " + u),
            share(count, out.of, exponent)]


def rows():
    """A generator has one row for both builds where they agree, else one
    per build."""
    out = []
    for g in GENERATORS:
        by_build = {b: cells(g, b, "f") + cells(g, b, "d") for b in BUILDS}
        if by_build["avx2"] == by_build["cmpt"]:
            out.append([g.names, "both"] + by_build["avx2"])
        else:
            out += [[g.names, "AVX2"] + by_build["avx2"], [g.names, "compatible"] + by_build["cmpt"]]
        if g.names == "MRG32K3A":
            # WH has no output word: u itself is rounded.
            out.append(["WH", "both", "u ≥ %s" % one_minus(WH_THRESHOLD),
                        "≈ %s of the states" % about(wh_share(), 25),
                        "never; u < 1", "none"])
    return out


def table():
    head = ["generator", "build", "a float is 1 from", "outputs that give 1.0f",
            "a double is 1 from", "outputs that give 1.0"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    lines += ["| " + " | ".join(r) + " |" for r in rows()]
    return "\n".join(lines) + "\n"


def cases(build):
    """For each generator and type, the output below the first one that
    gives 1, then that one and every one above it (where there are more
    than 1,100: the first two, one halfway and the top two); where none
    gives 1, the two top outputs.  Then two WH states just below and just
    above the threshold."""
    lines = []
    for g in GENERATORS:
        for kind, out in g.outputs.items():
            t, top = out.ends(build)
            if t is None:
                picks = [top - 1, top]
            elif top - t < 1100:
                picks = list(range(t - 1, top + 1))
            else:
                picks = [t - 1, t, t + 1, (t + top) // 2, top - 1, top]
            one = out.value[build]
            long = out.long_value.get(build, one)
            for name in g.names.split(", "):
                for n in picks:
                    w = out.word(n)
                    lines.append("%s %s %x %s %s" % (name, kind, w, float(one(w)).hex(), float(long(w)).hex()))
    for x in wh_states():
        u, u_long = wh_u(x, False), wh_u(x, build == "avx2")
        state = ",".join("%x" % v for v in x)
        lines.append("WH f %s %s %s" % (state, float(f32(u)).hex(), float(f32(u_long)).hex()))
        lines.append("WH d %s %s %s" % (state, float(u).hex(), float(u_long).hex()))
    return "\n".join(lines) + "\n"


def page_text():
    return written_page.with_section(PAGE, BEGIN, END, "\n" + table())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--cases" and sys.argv[2] in BUILDS:
        sys.stdout.write(cases(sys.argv[2]))
        return 0
    return written_page.update(PAGE, page_text(), "tools/uniform_ends.py")


if __name__ == "__main__":
    sys.exit(main())
