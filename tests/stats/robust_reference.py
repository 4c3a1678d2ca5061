#!/usr/bin/python3
"""Reference values of the robust statistics' scalar functions.

  robust_reference.py REQUESTS

REQUESTS holds one request per line, "name a b" (b unused by lgamma); the answer is printed on
a line of its own, in the same order, as repr of a double:
  lgamma x      ln|Gamma(x)| by mpmath at 40 digits (also near its zeros)
  cdf df x      scipy.stats.chi2.cdf
  pdf df x      scipy.stats.chi2.pdf
  ppf df p      scipy.stats.chi2.ppf
  expect p M c  E[rho(D)] of the translated biweight (M, c), D^2 chi-square
                with p degrees of freedom, by mpmath quadrature
  residual p r M c   expect p M c - r rho(infinity)
"""
import sys

import mpmath as mp
from scipy import stats

mp.mp.dps = 40


def lgamma(x, _unused=0):
    return float(mp.log(abs(mp.gamma(mp.mpf(x)))))


def rho(d, M, c):
    if d < M or c <= 0:
        return min(d, M) ** 2 / 2
    if d > M + c:
        return M * M / 2 + c * (5 * c + 16 * M) / 30
    # The integral of d w(d), w = (1 - ((d - M)/c)^2)^2, from M.
    u = (d - M) / c
    return M * M / 2 + M * c * (u - 2 * u ** 3 / 3 + u ** 5 / 5) + c * c * (u * u / 2 - u ** 4 / 2 + u ** 6 / 6)


def expect(p, M, c):
    p, M, c = mp.mpf(p), mp.mpf(M), mp.mpf(c)
    density = lambda x: x ** (p / 2 - 1) * mp.exp(-x / 2) / (2 ** (p / 2) * mp.gamma(p / 2))
    cuts = [0, M * M, (M + c) ** 2, mp.inf]
    return float(mp.quad(lambda x: rho(mp.sqrt(x), M, c) * density(x), cuts))


def residual(p, r, M, c):
    return expect(p, M, c) - r * (M * M / 2 + c * (5 * c + 16 * M) / 30)


functions = {
    "expect": expect,
    "residual": residual,
    "lgamma": lgamma,
    "cdf": lambda df, x: float(stats.chi2.cdf(x, df)),
    "pdf": lambda df, x: float(stats.chi2.pdf(x, df)),
    "ppf": lambda df, p: float(stats.chi2.ppf(p, df)),
}

with open(sys.argv[1]) as requests:
    for line in requests:
        name, *args = line.split()
        print(repr(float(functions[name](*[float(a) for a in args]))))
