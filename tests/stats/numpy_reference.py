#!/usr/bin/python3
"""NumPy's estimates of a data set, for the statistics tests.

  numpy_reference.py DATA P N [WEIGHTS]

DATA and WEIGHTS are raw float64 files: the P x N observations stored by
variable (observation j of variable i at i*N + j) and the N weights.  Prints
one line per estimate, "name v0 v1 ...", with the library's definitions:
variance and covariance divide by W - W2/W (N - 1 without weights), the third
and fourth central moments by W, and the diagonal of the correlation holds
the variances.
"""
import sys

import numpy as np

data = np.fromfile(sys.argv[1], dtype=np.float64)
p, n = int(sys.argv[2]), int(sys.argv[3])
x = data.reshape(p, n)
w = np.fromfile(sys.argv[4], dtype=np.float64) if len(sys.argv) > 4 else None
W = n if w is None else w.sum()

mean = np.average(x, axis=1, weights=w)
cov = np.cov(x, aweights=w) if w is not None else np.cov(x)
cov = np.atleast_2d(cov)
var = np.diag(cov)
if w is None:
    corr = np.atleast_2d(np.corrcoef(x))
else:
    corr = cov / np.sqrt(np.outer(var, var))
np.fill_diagonal(corr, var)
dev = x - mean[:, None]
c3 = np.average(dev**3, axis=1, weights=w)
c4 = np.average(dev**4, axis=1, weights=w)
wt = np.ones(n) if w is None else w

rows = {
    "W": [W],
    "mean": mean,
    "raw2": np.average(x**2, axis=1, weights=w),
    "raw3": np.average(x**3, axis=1, weights=w),
    "raw4": np.average(x**4, axis=1, weights=w),
    "var": var,
    "c3": c3,
    "c4": c4,
    "sum": (x * wt).sum(axis=1),
    "rawsum2": (x**2 * wt).sum(axis=1),
    "rawsum3": (x**3 * wt).sum(axis=1),
    "rawsum4": (x**4 * wt).sum(axis=1),
    "cs2": (dev**2 * wt).sum(axis=1),
    "cs3": (dev**3 * wt).sum(axis=1),
    "cs4": (dev**4 * wt).sum(axis=1),
    "kurtosis": c4 / var**2 - 3,
    "skewness": c3 / var**1.5,
    "variation": np.sqrt(var) / mean,
    "cov": cov.ravel(),
    "corr": corr.ravel(),
    "cross": ((dev * wt) @ dev.T).ravel(),
}
for name, values in rows.items():
    print(name, " ".join(repr(float(v)) for v in np.ravel(values)))
