#!/usr/bin/python3
"""NumPy's and SciPy's side of bench/order.cpp: sort, quantiles (orders 0.1,
0.5, 0.9), median, median absolute deviation and mean absolute deviation
(plain and weighted) of N observations of P variables (float64, an array of
P rows of N), best of REPEATS runs each.

  order_numpy.py N P REPEATS

Prints one line per measurement: "<estimate> <seconds>".
"""
import sys
import time

import numpy as np
from scipy import stats

n, p, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
x = np.random.default_rng(1).standard_normal((p, n)) + 3.0
w = np.random.default_rng(2).uniform(0.5, 1.5, n)


def mean_abs_deviation(weights):
    centre = np.average(x, axis=1, weights=weights)
    return np.average(np.abs(x - centre[:, None]), axis=1, weights=weights)


runs = {
    "sort": lambda: np.sort(x, axis=1),
    "quantiles": lambda: np.quantile(x, [0.1, 0.5, 0.9], axis=1, method="linear"),
    "median": lambda: np.median(x, axis=1),
    "mad": lambda: stats.median_abs_deviation(x, axis=1, scale=1.0),
    "meanad": lambda: mean_abs_deviation(None),
    "meanad_weighted": lambda: mean_abs_deviation(w),
}
for estimate, run in runs.items():
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    print(estimate, best, flush=True)
