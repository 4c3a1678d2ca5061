#!/usr/bin/env python3
"""Goodness of fit of samples against SciPy's distributions, for the
distribution tests.  Each line of the job file is: file kind name params...
with kind 'c' (continuous: Kolmogorov-Smirnov), 'd' (discrete: chi-square
with the tails pooled into cells of at least 20 expected counts) or 'w'
(discrete over a support too wide to list: chi-square over 2,000 cells cut at
the distribution's quantiles), samples as little-endian doubles.  Three
kinds take more words before the name: 't lo hi' (Kolmogorov-Smirnov of the
values inside (lo, hi) against the distribution held to that interval),
'b d' or 'b f' with the name beta (beta variates of tiny shapes as a double
or a float holds them: chi-square over binades, the values 0 and 1 cells of
their own, the probabilities by mpmath), and 'n d' or 'n f' with the name
beta (the first few cells next to 0 of the width of the type's spacing
below 1, each against the law within several standard deviations).  The
names loggamma (ln of a gamma variate) and logbeta (ln of a beta variate)
take distribution functions that hold where e^t underflows.  Prints one
p-value per line.
"""
import sys

import mpmath
import numpy as np
from scipy import special, stats


class _LogGamma(type(stats.loggamma)):
    """ln X of a gamma variate X of shape c, with the distribution function
    held where e^t underflows: there P(c, e^t) = e^(c t) / Gamma(c + 1) to
    within e^t of itself."""

    def _cdf(self, t, c):
        return np.where(t < -700, np.exp(c * t - special.gammaln(c + 1)), special.gammainc(c, np.exp(t)))


class _LogBeta(stats.rv_continuous):
    """ln X of a beta variate X of shapes p, q, on (-inf, 0): where e^t
    underflows I(e^t; p, q) = e^(p t) / (p B(p, q)) to within (|q - 1| + 1) e^t
    of itself, and the upper tail is I(1 - e^t; q, p).  Above t = -ln 2 the
    distribution function is taken as 1 minus that tail: near t = 0, e^t is
    within an ulp of 1, and whether NumPy's exponential rounds it to 1 (its
    vector code differs from processor to processor) moves I(e^t; p, q) of a
    small q by much of its mass."""

    def _pdf(self, t, p, q):
        return np.exp(p * t + (q - 1) * np.log(-np.expm1(t)) - special.betaln(p, q))

    def _cdf(self, t, p, q):
        below = np.where(t < -700, np.exp(p * t - np.log(p) - special.betaln(p, q)), special.betainc(p, q, np.exp(t)))
        return np.where(t > -np.log(2.0), 1 - special.betainc(q, p, -np.expm1(t)), below)

    def _sf(self, t, p, q):
        return special.betainc(q, p, -np.expm1(t))


# Laws that SciPy does not hold in the tails these tests reach, by SciPy's
# names where it has one.
_LAWS = {"loggamma": _LogGamma(name="loggamma"), "logbeta": _LogBeta(b=0.0, name="logbeta")}


def dist(name, params):
    return (_LAWS[name] if name in _LAWS else getattr(stats, name))(*params)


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


def pooled_p(observed, expected, least=20):
    # Pearson's statistic over runs of consecutive cells of at least `least`
    # expected counts (the rest joins the last run).
    cells_o, cells_e, acc_o, acc_e = [], [], 0.0, 0.0
    for o, e in zip(observed, expected):
        acc_o += o
        acc_e += e
        if acc_e >= least:
            cells_o.append(acc_o)
            cells_e.append(acc_e)
            acc_o = acc_e = 0.0
    if cells_e:
        cells_o[-1] += acc_o
        cells_e[-1] += acc_e
    if len(cells_e) < 2:
        return 1.0
    cells_e = np.array(cells_e) * (np.sum(observed) / np.sum(cells_e))
    return stats.chisquare(np.array(cells_o), cells_e).pvalue


def truncated_p(x, d, lo, hi):
    x = x[(x > lo) & (x < hi)]
    below, inside = d.cdf(lo), d.cdf(hi) - d.cdf(lo)
    return stats.kstest(x, lambda y: (d.cdf(y) - below) / inside).pvalue


def beta_in_type_p(x, kind, p, q):
    # Cells of the values the type holds: 0, binades from the least
    # subnormal value up to 1/2, their mirror images up to 1 - 2^-top, and 1.
    # A cell starting at the value c holds the variates that round to c or
    # above: its law starts halfway between c and the value below it.
    ftype, bottom, top = (np.float64, 1074, 52) if kind == "d" else (np.float32, 149, 23)
    cuts = [2.0**-k for k in range(bottom, 1, -8)] + [0.5]
    cuts += [1 - 2.0**-k for k in range(2, top, 2)] + [1 - 2.0**-top, 1.0]
    mpmath.mp.dps = 40
    P, Q = mpmath.mpf(p), mpmath.mpf(q)
    cdf = [mpmath.mpf(0)]
    for c in cuts:
        edge = (mpmath.mpf(c) + mpmath.mpf(float(np.nextafter(ftype(c), ftype(0))))) / 2
        if edge <= 0.5:
            cdf.append(mpmath.betainc(P, Q, 0, edge, regularized=True))
        else:
            cdf.append(1 - mpmath.betainc(Q, P, 0, 1 - edge, regularized=True))
    cdf.append(mpmath.mpf(1))
    expected = [float(b - a) * len(x) for a, b in zip(cdf, cdf[1:])]
    observed = np.bincount(np.searchsorted(np.array(cuts), x, side="right"), minlength=len(expected))
    return pooled_p(observed, expected)


def beta_near_zero_p(x, kind, p, q, cells=4):
    # The cells of X within (k - 1/2) u and (k + 1/2) u of 0 (from 0 for
    # k = 0), u the spacing of the type below 1, each of law mass
    # I(t; p, q) between its bounds t, which are exact.  A two-sided normal
    # bound over the cells, Bonferroni-corrected.
    u = 2.0**-53 if kind == "d" else 2.0**-24
    bounds = [0.0] + [(k + 0.5) * u for k in range(cells)]
    mass = np.diff(special.betainc(p, q, np.array(bounds)))
    n = len(x)
    z = 0.0
    for k in range(cells):
        seen = np.count_nonzero((x >= bounds[k]) & (x < bounds[k + 1]))
        expected = n * mass[k]
        z = max(z, abs(seen - expected) / np.sqrt(expected * (1 - mass[k]) + 1))
    return min(1.0, 2 * cells * stats.norm.sf(z))


def main():
    for line in open(sys.argv[1]):
        parts = line.split()
        x = np.fromfile(parts[0], dtype="<f8")
        kind, words = parts[1], parts[2:]
        if kind == "t":
            lo, hi = float(words[0]), float(words[1])
            print(truncated_p(x, dist(words[2], [float(v) for v in words[3:]]), lo, hi))
            continue
        if kind == "b":
            print(beta_in_type_p(x, words[0], float(words[2]), float(words[3])))
            continue
        if kind == "n":
            print(beta_near_zero_p(x, words[0], float(words[2]), float(words[3])))
            continue
        d = dist(words[0], [float(v) for v in words[1:]])
        if kind == "c":
            print(stats.kstest(x, d.cdf).pvalue)
        elif kind == "w":
            print(wide_p(x, d))
        else:
            print(discrete_p(x, d))


if __name__ == "__main__":
    main()
