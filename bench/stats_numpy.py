#!/usr/bin/python3
"""NumPy's side of bench/stats.cpp: mean, variance and covariance of N
observations of P variables (float64), stored by variable (an array of P rows
of N) and by observation (N rows of P), best of REPEATS runs each.

  stats_numpy.py N P REPEATS

Prints one line per measurement: "<estimate> <layout> <seconds>".
"""
import sys
import time

import numpy as np

n, p, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(1)
by_variable = rng.standard_normal((p, n)) + 3.0
by_observation = np.ascontiguousarray(by_variable.T)

runs = {
    ("mean", "by_variable"): lambda: by_variable.mean(axis=1),
    ("variance", "by_variable"): lambda: by_variable.var(axis=1, ddof=1),
    ("covariance", "by_variable"): lambda: np.cov(by_variable),
    ("mean", "by_observation"): lambda: by_observation.mean(axis=0),
    ("variance", "by_observation"): lambda: by_observation.var(axis=0, ddof=1),
    ("covariance", "by_observation"): lambda: np.cov(by_observation, rowvar=False),
}
for (estimate, layout), run in runs.items():
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    print(estimate, layout, best, flush=True)
