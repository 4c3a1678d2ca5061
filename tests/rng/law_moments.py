#!/usr/bin/env python3
"""Moments of a law held to an interval, for the distribution tests.  Each
line of standard input is "lo hi name params...", the law of Y being one of
gumbel_l loc scale, norm loc scale, loggamma c (ln of a gamma variate),
logbeta p q (ln of a beta variate), beta p q, randint low high (low .. high -
1) or point v; each line of output is "below above mean var mu4": P(Y < lo),
P(Y > hi), and the mean, variance and fourth central moment of
min(max(Y, lo), hi): for gumbel_l and norm by SciPy's quadrature (to about
1e-10), for loggamma and logbeta by mpmath's (at 25 digits), for the others
in closed form with mpmath at 40 digits.  lo and hi
may be -inf and inf.  For beta, randint and point the moments are those of Y
itself, which the interval moves by no more than its distance from the
support's ends.
"""
import sys

import mpmath as mp
from scipy import stats

mp.mp.dps = 40


def held_moments(d, lo, hi):
    below, above = d.cdf(lo), d.sf(hi)

    def expect(g):
        inside = d.expect(g, lb=lo, ub=hi, epsabs=0, epsrel=1e-12, limit=200) if d.cdf(hi) > d.cdf(lo) else 0.0
        ends = (g(lo) * below if below else 0) + (g(hi) * above if above else 0)
        return inside + ends

    mean = expect(lambda y: y)
    var = expect(lambda y: (y - mean) ** 2)
    mu4 = expect(lambda y: (y - mean) ** 4)
    return below, above, mean, var, mu4


def held_log_moments(name, params, lo, hi):
    # Y = ln X of a gamma (c) or beta (p, q) variate, by mpmath's tanh-sinh
    # quadrature between cuts: the density is about c e^(c t) far below 0,
    # over a span of some 1/c, and the beta density rises as |t|^(q - 1) by
    # 0, where SciPy's quadrature loses its mass.
    if name == "loggamma":
        (c,) = params
        norm = mp.loggamma(c)
        density = lambda t: mp.exp(c * t - mp.exp(t) - norm)
        below = mp.gammainc(c, 0, mp.exp(lo), regularized=True)
        above = mp.gammainc(c, mp.exp(hi), mp.inf, regularized=True)
    else:
        p, q = params
        norm = mp.log(mp.beta(p, q))
        density = lambda t: mp.exp(p * t + (q - 1) * mp.log(-mp.expm1(t)) - norm)
        below = mp.betainc(p, q, 0, mp.exp(lo), regularized=True)
        above = mp.betainc(q, p, 0, -mp.expm1(hi), regularized=True)
    marks = (-1000, -300, -100, -30, -10, -3, -1, -0.1, -1e-3, -1e-6, -1e-9, -1e-12, 0, 1, 2, 3, 5, 10, 30, 100)
    cuts = [lo] + [mp.mpf(v) for v in marks if lo < v < hi] + [hi]

    def expect(g):
        return mp.quad(lambda t: g(t) * density(t), cuts) + g(lo) * below + g(hi) * above

    with mp.workdps(25):
        mean = expect(lambda y: y)
        var = expect(lambda y: (y - mean) ** 2)
        mu4 = expect(lambda y: (y - mean) ** 4)
    return below, above, mean, var, mu4


def law(name, params, lo, hi):
    if name in ("loggamma", "logbeta"):
        return held_log_moments(name, params, lo, hi)
    if name in ("gumbel_l", "norm"):
        return held_moments(getattr(stats, name)(*(float(v) for v in params)), float(lo), float(hi))
    if name == "beta":
        p, q = params
        a = p + q
        mean = p / a
        var = p * q / (a * a * (a + 1))
        excess = 6 * ((p - q) ** 2 * (a + 1) - p * q * (a + 2)) / (p * q * (a + 2) * (a + 3))
        below = mp.betainc(p, q, 0, lo, regularized=True) if lo > 0 else mp.mpf(0)
        above = mp.betainc(q, p, 0, 1 - hi, regularized=True) if hi < 1 else mp.mpf(0)
        return below, above, mean, var, var * var * (3 + excess)
    if name == "randint":
        low, high = params
        k = high - low
        return 0, 0, (low + high - 1) / 2, (k * k - 1) / 12, (k * k - 1) * (3 * k * k - 7) / 240
    if name == "point":
        return 0, 0, params[0], 0, 0
    raise ValueError(name)


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        lo, hi = mp.mpf(words[0]), mp.mpf(words[1])
        params = [mp.mpf(w) for w in words[3:]]
        print(" ".join(mp.nstr(mp.mpf(v), 20) for v in law(words[2], params, lo, hi)))


if __name__ == "__main__":
    main()
