#!/usr/bin/python3
"""Reference values of the robust statistics' scalar functions.

  robust_reference.py REQUESTS

REQUESTS holds one request per line, "name a b" (b unused by lgamma); the answer is printed on
a line of its own, in the same order, as repr of a double:
  lgamma x      ln|Gamma(x)| by mpmath at 40 digits (also near its zeros)
  cdf df x      scipy.stats.chi2.cdf
  pdf df x      scipy.stats.chi2.pdf
  ppf df p      scipy.stats.chi2.ppf
"""
import sys

import mpmath as mp
from scipy import stats

mp.mp.dps = 40


def lgamma(x, _unused=0):
    return float(mp.log(abs(mp.gamma(mp.mpf(x)))))


functions = {
    "lgamma": lgamma,
    "cdf": lambda df, x: float(stats.chi2.cdf(x, df)),
    "pdf": lambda df, x: float(stats.chi2.pdf(x, df)),
    "ppf": lambda df, p: float(stats.chi2.ppf(p, df)),
}

with open(sys.argv[1]) as requests:
    for line in requests:
        name, *args = line.split()
        print(repr(functions[name](*[float(a) for a in args])))
