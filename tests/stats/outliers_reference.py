#!/usr/bin/python3
"""Outlier detection by blocked adaptive subsets, written out from its rules
in NumPy and SciPy, for the statistics tests.

  outliers_reference.py DATA P N START,ALPHA,CRITERION [...]

DATA is a raw float64 file of the P x N observations stored by variable.
Each further argument is one run; START is 1 (mean) or 2 (median).  No
task weights.  Prints for each run the status and then the N output
weights, one line each: -4033 when a pass starts from a subset of at most
P observations, which has no positive definite covariance (the weights
those of that subset); else 0, or -4026 when at most 4P are left.
"""
import sys

import numpy as np
from scipy import stats

P, N = int(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(P, N)


def mean_cov(w):
    W = w.sum()
    m = x @ w / W
    d = x - m[:, None]
    return m, (d * w) @ d.T / (W - (w * w).sum() / W)


def distances(m, S):
    d = x - m[:, None]
    return np.sqrt(np.einsum("ij,ik,kj->j", d, np.linalg.inv(S), d))


for run in sys.argv[4:]:
    start, alpha, criterion = run.split(",")
    start, alpha, criterion = int(start), float(alpha), float(criterion)
    if start == 1:
        m, S = mean_cov(np.ones(N))
        d0 = distances(m, S)
    else:
        m = np.median(x, axis=1)
        d0 = np.sqrt(((x - m[:, None]) ** 2).sum(axis=0))
    w = np.zeros(N)
    w[np.argsort(d0, kind="stable")[:5 * P]] = 1

    chi = np.sqrt(stats.chi2.ppf(1 - alpha, P))
    cnp = 1 + (P + 1) / (N - P) + 2 / (N - 1 - 3 * P)
    h = (N + P + 1) / 2
    r = 5 * P
    status = None
    for _ in range(100):
        if np.count_nonzero(w) <= P:
            status = -4033
            break
        m, S = mean_cov(w)
        threshold = chi * (cnp + max(0.0, (h - r) / (h + r)))
        d = distances(m, S)
        w = (threshold > d).astype(float)
        members = int(w.sum())
        if not (members < N and abs(members - r) / r >= criterion):
            break
        r = members
    if status is None:
        status = 0 if members > 4 * P else -4026
    print(status)
    print(" ".join("%d" % v for v in w))
