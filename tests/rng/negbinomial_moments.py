#!/usr/bin/env python3
"""Moments of a negative binomial count saturated at 2^31 - 1, for the
negative binomial tests.  Each line of standard input is "a p"; each line of
output is "below mean variance mu4": P(X < C), and the mean, variance and
fourth central moment of min(X, C), C = 2^31 - 1, with X negative binomial
(a failures-before-success shape a, success probability p) by SciPy.

The truncated moments come from the factorial ones, which shift the shape:
k (k - 1) ... (k - j + 1) f(k; a) = a (a + 1) ... (a + j - 1) (q/p)^j f(k - j; a + j),
so E[X^(j) 1{X < C}] = a^(j) (q/p)^j P(X_{a+j} <= C - 1 - j).
"""
import sys

import numpy as np
from scipy import stats

C = 2**31 - 1


def moments(a, p):
    q = 1 - p
    below = stats.nbinom.cdf(C - 1, a, p)
    above = 1 - below if below < 0.5 else stats.nbinom.sf(C - 1, a, p)
    if above < 1e-300:
        # Nothing reaches C: the moments of the distribution itself.
        mean = a * q / p
        var = mean / p
        return below, mean, var, var * var * (3 + 6 / a + p * p / (a * q))
    # Factorial moments of the part below C.
    f, rise = [], 1.0
    for j in range(1, 5):
        rise *= (a + j - 1) * q / p
        f.append(rise * stats.nbinom.cdf(C - 1 - j, a + j, p))
    raw = [f[0], f[1] + f[0], f[2] + 3 * f[1] + f[0], f[3] + 6 * f[2] + 7 * f[1] + f[0]]
    m1, m2, m3, m4 = (raw[j] + float(C) ** (j + 1) * above for j in range(4))
    var = max(m2 - m1 * m1, 0.0)
    mu4 = max(m4 - 4 * m1 * m3 + 6 * m1 * m1 * m2 - 3 * m1**4, 0.0)
    return below, m1, var, mu4


def main():
    # The incomplete beta function divides by zero on its way to some
    # correct results for counts near 2^31.
    np.seterr(divide="ignore")
    for line in sys.stdin:
        if line.strip():
            a, p = (float(v) for v in line.split())
            print("%.17g %.17g %.17g %.17g" % moments(a, p))


if __name__ == "__main__":
    main()
