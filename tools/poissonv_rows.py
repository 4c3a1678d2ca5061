#!/usr/bin/env python3
"""Rows 1 to 16 of the coefficient table of the varying-mean Poisson
variates (rng/distributions/poisson.cpp): for the binade [2^(k-4), 2^(k-3))
of row k, X = (lambda + R0) + (1 + R1 t) + sqrt(lambda) z Q(z), Q(z) =
Q1 + z (Q2 + z (Q3 + z Q4)), each Qi a cubic in t, fitted by least squares
so that X reaches each integer k where Phi(z) reaches the Poisson
probability of fewer than k (the scale terms R2 and R3 are 0).  Prints the C++ rows.

  tools/poissonv_rows.py
"""
import numpy as np
from scipy import stats


def fit_row(k):
    lo = 2.0 ** (k - 4)
    rows, target = [], []
    ts = (np.arange(48) + 0.5) / 48
    for t in ts:
        lam = lo * (1 + t)
        ks = np.arange(1, int(lam + 12 * np.sqrt(lam) + 12))
        cdf = stats.poisson.cdf(ks - 1, lam)
        keep = (cdf > 1e-7) & (cdf < 1 - 1e-7)
        ks, z = ks[keep], stats.norm.ppf(cdf[keep])
        s = np.sqrt(lam)
        for zi, qi in zip(z, ks - 0.5):
            # unknowns: R0, R1, then Qi coefficients (c0..c3 of each cubic)
            row = [1.0, t]
            for p in range(1, 5):
                for c in range(4):
                    row.append(s * zi ** p * t ** c)
            rows.append(row)
            target.append(qi + 0.5 - lam - 1.0)
    coef, *_ = np.linalg.lstsq(np.array(rows), np.array(target), rcond=None)
    out = [coef[0], coef[1], 0.0, 0.0]
    out += list(coef[2:])
    return out


def main():
    for k in range(1, 17):
        row = fit_row(k)
        print("    {" + ", ".join(repr(float(v)) for v in row) + "},")


if __name__ == "__main__":
    main()
