#!/usr/bin/python3
"""NumPy's group and pooled means and covariances, for the statistics tests.

  pooled_reference.py DATA GROUPS N P [WEIGHTS]

DATA is a raw float64 file of the N x P observations by observation, GROUPS
raw int64 group numbers, WEIGHTS raw float64 weights.  A weighted group
starts at its first member with a positive weight.  Prints, for every group
number g from 0 to the largest, "group g W mean... cov..." (numpy.average and
numpy.cov(aweights=..., ddof=1), the covariance row by row), and then
"pooled mean... cov...": the weighted mean of every member used and the sum
of the groups' scatter matrices over the sum of their denominators
W - sum(w^2) / W, groups of total weight 0 left out.
"""
import sys

import numpy as np

n, p = int(sys.argv[3]), int(sys.argv[4])
x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(n, p)
groups = np.fromfile(sys.argv[2], dtype=np.int64)
w = np.fromfile(sys.argv[5], dtype=np.float64) if len(sys.argv) > 5 else np.ones(n)
weighted = len(sys.argv) > 5


def out(*values):
    print(" ".join(repr(float(v)) if not isinstance(v, str) else v for v in values))


scatter_sum = np.zeros((p, p))
denominator_sum = 0.0
used = np.zeros(n, dtype=bool)
for g in range(int(groups.max()) + 1):
    members = np.flatnonzero(groups == g)
    if weighted:
        positive = np.flatnonzero(w[members] > 0)
        members = members[positive[0]:] if len(positive) else members[:0]
    W = w[members].sum()
    if W == 0:
        out("group", str(g), 0.0)
        continue
    used[members] = True
    mean = np.average(x[members], axis=0, weights=w[members])
    D = W - (w[members] ** 2).sum() / W
    cov = np.cov(x[members], rowvar=False, aweights=w[members], ddof=1).reshape(p, p) if D != 0 else np.full((p, p), np.nan)
    out("group", str(g), W, *mean, *cov.ravel())
    if D != 0:
        scatter_sum += cov * D
    denominator_sum += D
out("pooled", *np.average(x[used], axis=0, weights=w[used]), *(scatter_sum / denominator_sum).ravel())
