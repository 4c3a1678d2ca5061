#!/usr/bin/python3
"""NumPy's side of bench/pooled.cpp: group and pooled covariance of N
observations of P variables (float64, P rows of N) in G groups (observation
j in group j mod G), each group by numpy.cov(ddof=1) and the pooled matrix
from them, best of REPEATS runs.

  pooled_numpy.py N P G REPEATS

Prints "pooled <seconds>".
"""
import sys
import time

import numpy as np

n, p, G, repeats = (int(a) for a in sys.argv[1:5])
x = np.random.default_rng(1).standard_normal((p, n)) + 3.0
groups = np.arange(n) % G


def run():
    scatter = np.zeros((p, p))
    means = []
    for g in range(G):
        members = x[:, groups == g]
        means.append(members.mean(axis=1))
        scatter += np.cov(members, ddof=1) * (members.shape[1] - 1)
    return means, x.mean(axis=1), scatter / (n - G)


best = float("inf")
for _ in range(repeats):
    start = time.perf_counter()
    run()
    best = min(best, time.perf_counter() - start)
print("pooled", best, flush=True)
