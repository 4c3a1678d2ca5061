#!/usr/bin/python3
"""NumPy's and SciPy's order estimates of a data set, for the statistics tests.

  order_reference.py DATA P N ORDERS [WEIGHTS]

DATA and WEIGHTS are raw float64 files: the P x N observations stored by
variable and the N weights; ORDERS is a comma-separated list of quantile
orders.  Prints one line per variable and estimate, "name v x0 x1 ...":
sort (numpy.sort), quantile (numpy.quantile, method 'linear'), median
(numpy.median), mad (scipy.stats.median_abs_deviation, scale 1), meanad
(the mean of |x - mean|) and, with weights, wmeanad (the weighted mean of
|x - weighted mean|).
"""
import sys

import numpy as np
from scipy import stats

x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(int(sys.argv[2]), int(sys.argv[3]))
orders = [float(t) for t in sys.argv[4].split(",")] if sys.argv[4] else []
w = np.fromfile(sys.argv[5], dtype=np.float64) if len(sys.argv) > 5 else None


def row(name, v, values):
    print(name, v, " ".join(repr(float(a)) for a in values))


for v, col in enumerate(x):
    row("sort", v, np.sort(col))
    if orders:
        row("quantile", v, np.quantile(col, orders, method="linear"))
    row("median", v, [np.median(col)])
    row("mad", v, [stats.median_abs_deviation(col, scale=1.0)])
    row("meanad", v, [np.mean(np.abs(col - np.mean(col)))])
    if w is not None:
        m = np.average(col, weights=w)
        row("wmeanad", v, [np.average(np.abs(col - m), weights=w)])
