#!/usr/bin/env python3
"""Goodness of fit of samples against SciPy's distributions, for the
distribution tests.  Each line of the job file is: file kind name params...
with kind 'c' (continuous: Kolmogorov-Smirnov), 'd' (discrete: chi-square
with the tails pooled into cells of at least 20 expected counts) or 'w'
(discrete over a support too wide to list: chi-square over 2,000 cells cut at
the distribution's quantiles), samples as little-endian doubles.  Prints one p-value per line.
"""
import sys

import numpy as np
from scipy import stats


def dist(name, params):
    return getattr(stats, name)(*params)


def discrete_p(x, d):
    values, counts = np.unique(x.astype(np.int64), return_counts=True)
    lo, hi = int(values[0]), int(values[-1])
    ks = np.arange(lo, hi + 1)
    n = len(x)
    expected = d.pmf(ks) * n
    expected[0] += d.cdf(lo - 1) * n
    expected[-1] += d.sf(hi) * n
    observed = np.zeros(len(ks))
    observed[values - lo] = counts
    cells_o, cells_e, acc_o, acc_e = [], [], 0.0, 0.0
    for o, e in zip(observed, expected):
        acc_o += o
        acc_e += e
        if acc_e >= 20:
            cells_o.append(acc_o)
            cells_e.append(acc_e)
            acc_o = acc_e = 0.0
    if acc_e > 0:
        if cells_e:
            cells_o[-1] += acc_o
            cells_e[-1] += acc_e
        else:
            cells_o.append(acc_o)
            cells_e.append(acc_e)
    if len(cells_e) < 2:
        return 1.0
    cells_e = np.array(cells_e) * (n / np.sum(cells_e))
    return stats.chisquare(np.array(cells_o), cells_e).pvalue


def wide_p(x, d, cells=2000):
    # Cells (edge[i-1], edge[i]] of integers, cut at quantiles; the first
    # starts at -inf, the last ends at +inf.
    edges = np.unique(d.ppf(np.linspace(0, 1, cells + 1)[1:-1]))
    cdf = np.concatenate(([0.0], d.cdf(edges), [1.0]))
    expected = np.diff(cdf) * len(x)
    observed = np.bincount(np.searchsorted(edges, x, side="left"), minlength=len(expected))
    return stats.chisquare(observed, expected * (len(x) / np.sum(expected))).pvalue


def main():
    for line in open(sys.argv[1]):
        parts = line.split()
        x = np.fromfile(parts[0], dtype="<f8")
        d = dist(parts[2], [float(v) for v in parts[3:]])
        if parts[1] == "c":
            print(stats.kstest(x, d.cdf).pvalue)
        elif parts[1] == "w":
            print(wide_p(x, d))
        else:
            print(discrete_p(x, d))


if __name__ == "__main__":
    main()
