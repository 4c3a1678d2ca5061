#!/usr/bin/python3
"""Outlier detection by blocked adaptive subsets, written out from its rules
in NumPy and SciPy, for the statistics tests.

  outliers_reference.py DATA P N [WEIGHTS] START,ALPHA,CRITERION [...]

DATA is a raw float64 file of the P x N observations stored by variable,
WEIGHTS (a file name not containing a comma) one of their N weights, all
above 0, for runs from the mean.  Each further argument is one run; START
is 1 (mean) or 2 (median).  The start is the 5P observations nearest the
centre, the earlier ones among equal distances, or where their covariance
has no full rank the fewest nearest that have it.  A subset of r below
h = (N + P + 1) / 2 has the threshold t = chi (c + (h - r) / (h + r)), chi
the root of the chi-square quantile of P degrees at 1 - ALPHA and c the
small-sample factor, or where fewer than m (below) lie within t, the
larger of t and chi k; from h on (r < N), chi times the larger of c and k:
k the root of q / F(P + 2, x(q)), q = r / M of the M observations within
3 chi c of the subset, x the quantile of P degrees, F the distribution of
P + 2 (0 where q >= 1).  Where fewer than m = min(ceil(h), (1 - ALPHA) N to
the nearest integer) lie below the threshold, the m nearest (the earlier
among equal distances) are the next subset.  Prints for each run the status and
then the N output weights, one line each: -4033 when a pass starts from a
subset of at most P observations, which has no positive definite
covariance (the weights those of that subset); else 0, or -4026 when at
most 4P are left.
"""
import sys

import numpy as np
from scipy import stats

P, N = int(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(P, N)
runs = sys.argv[4:]
weights = np.ones(N)
if runs and "," not in runs[0]:
    weights = np.fromfile(runs[0], dtype=np.float64)
    runs = runs[1:]


def mean_cov(w):
    W = w.sum()
    m = x @ w / W
    d = x - m[:, None]
    return m, (d * w) @ d.T / (W - (w * w).sum() / W)


def distances(m, S):
    d = x - m[:, None]
    return np.sqrt(np.einsum("ij,ik,kj->j", d, np.linalg.inv(S), d))


def full_rank(w):
    return np.linalg.eigvalsh(np.atleast_2d(mean_cov(w)[1]))[0] > 1e-15


def threshold(r, chi, cnp, d, least):
    h = (N + P + 1) / 2
    near = int((d < 3 * chi * cnp).sum())
    q = r / near if near else np.inf
    k = np.sqrt(q / stats.chi2.cdf(stats.chi2.ppf(q, P), P + 2)) if q < 1 else 0.0
    if r < h:
        t = chi * (cnp + (h - r) / (h + r))
        return t if (t > d).sum() >= least else max(t, chi * k)
    return chi * max(cnp, k) if r < N else chi * cnp


for run in runs:
    start, alpha, criterion = run.split(",")
    start, alpha, criterion = int(start), float(alpha), float(criterion)
    if start == 1:
        m, S = mean_cov(weights)
        d0 = distances(m, S)
    else:
        m = np.median(x, axis=1)
        d0 = np.sqrt(((x - m[:, None]) ** 2).sum(axis=0))
    order = np.argsort(d0, kind="stable")
    r = 5 * P
    while True:
        w = np.zeros(N)
        w[order[:r]] = weights[order[:r]]
        if r == N or full_rank(w):
            break
        r += 1

    chi = np.sqrt(stats.chi2.ppf(1 - alpha, P))
    cnp = 1 + (P + 1) / (N - P) + 2 / (N - 1 - 3 * P)
    status = None
    for _ in range(100):
        if np.count_nonzero(w) <= P:
            status = -4033
            break
        m, S = mean_cov(w)
        d = distances(m, S)
        half = min((N + P + 2) // 2, int(np.floor((1 - alpha) * N + 0.5)))
        inside = threshold(r, chi, cnp, d, half) > d
        if inside.sum() < half:
            inside = np.zeros(N, dtype=bool)
            inside[np.lexsort((np.arange(N), d))[:half]] = True
        w = np.where(inside, weights, 0.0)
        members = int(inside.sum())
        if not (members < N and abs(members - r) / r >= criterion):
            break
        r = members
    if status is None:
        status = 0 if members > 4 * P else -4026
    print(status)
    print(" ".join("%.17g" % v for v in w))
