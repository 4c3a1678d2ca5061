#!/usr/bin/env python3
"""Minimax polynomial fits for the table generators (tools/*_tables.py).

fit(f, degree, lo, hi) returns the coefficients c0..c_degree (constant term
first, as mpmath numbers) of the polynomial p that keeps the largest
relative deviation |p(x)/f(x) - 1| over [lo, hi] smallest (absolute=True:
the largest |p(x) - f(x)|; weight=w, a positive function on [lo, hi]: the
largest |w(x) (p(x) - f(x))|), and that deviation.  f is any function of an
mpmath number; it is sampled once, at Chebyshev points, and replaced by its
interpolant, which the fit checks to be far more accurate than the fit
itself.  The fit is Remez's exchange: on n + 2 reference points the
deviation is levelled exactly, then the reference moves to the extrema of
the new deviation, until levelled and largest deviation agree.

deviation(coefficients, f, lo, hi) measures a polynomial, for instance one
whose coefficients were rounded to float, over the same interpolant.

Usable as a module (import from the tools folder) or for a quick look:

  tools/minimax.py 'mp.erf(x)/x' 4 0.01 0.5      # degree 4 on [0.01, 0.5]
"""
import sys

import mpmath as mp

DIGITS = 40


def _number(x):
    """An mpmath number from an mpmath number, int, float or Fraction."""
    if hasattr(x, "numerator") and not isinstance(x, int):
        return mp.mpf(x.numerator) / x.denominator
    return mp.mpf(x)


class Interpolant:
    """f on [lo, hi] by interpolation at the Chebyshev points of the first
    kind, evaluated in barycentric form; `points` grows until the value at
    the midpoints between nodes agrees with f to 1e-30 relative."""

    def __init__(self, f, lo, hi, points=24):
        with mp.workdps(DIGITS):
            self.lo, self.hi = _number(lo), _number(hi)
            while True:
                self._build(f, points)
                probe = [(self.nodes[i] + self.nodes[i + 1]) / 2 for i in range(0, points - 1, 3)]
                worst = max(abs(self(x) / f(x) - 1) for x in probe)
                if worst < mp.mpf(10) ** -30 or points >= 96:
                    self.error = worst
                    break
                points *= 2

    def _build(self, f, n):
        half, mid = (self.hi - self.lo) / 2, (self.hi + self.lo) / 2
        angles = [mp.pi * (2 * k + 1) / (2 * n) for k in range(n)]
        self.nodes = sorted(mid - half * mp.cos(a) for a in angles)
        self.values = [f(x) for x in self.nodes]
        # Weights of the first-kind points, in the order of the sorted nodes.
        w = [(-1) ** k * mp.sin(a) for k, a in enumerate(angles)]
        self.weights = w  # cos is decreasing, so sorting by mid - half cos keeps k's order

    def __call__(self, x):
        num = den = mp.mpf(0)
        for xk, fk, wk in zip(self.nodes, self.values, self.weights):
            d = x - xk
            if d == 0:
                return fk
            t = wk / d
            num += t * fk
            den += t
        return num / den


def _poly(c, x):
    s = mp.mpf(0)
    for a in reversed(c):
        s = s * x + a
    return s


def _error(c, g, x, absolute):
    """absolute: False (relative), True, or a weight function."""
    v = g(x)
    if callable(absolute):
        return absolute(x) * (_poly(c, x) - v)
    return _poly(c, x) - v if absolute else _poly(c, x) / v - 1


def _extrema(c, g, lo, hi, absolute, samples):
    """Points of largest |error| between the sign changes of the error, ends
    included, each refined by golden-section search."""
    xs = [lo + (hi - lo) * i / (samples - 1) for i in range(samples)]
    es = [_error(c, g, x, absolute) for x in xs]
    groups, start = [], 0
    for i in range(1, samples + 1):
        if i == samples or mp.sign(es[i]) != mp.sign(es[start]):
            groups.append((start, i - 1))
            start = i
    out = []
    for a, b in groups:
        k = max(range(a, b + 1), key=lambda i: abs(es[i]))
        left, right = xs[max(k - 1, 0)], xs[min(k + 1, samples - 1)]
        sign = mp.sign(es[k])
        h = lambda x: -sign * _error(c, g, x, absolute)
        phi = (mp.sqrt(5) - 1) / 2
        p, q = right - phi * (right - left), left + phi * (right - left)
        hp, hq = h(p), h(q)
        for _ in range(60):
            if hp < hq:
                right, q, hq = q, p, hp
                p = right - phi * (right - left)
                hp = h(p)
            else:
                left, p, hp = p, q, hq
                q = left + phi * (right - left)
                hq = h(q)
        best = min([(h(xs[k]), xs[k]), (hp, p), (hq, q)], key=lambda t: t[0])[1]
        out.append((best, _error(c, g, best, absolute)))
    return out


def fit(f, degree, lo, hi, absolute=False, interpolant=None, weight=None):
    if weight is not None:
        absolute = weight
    with mp.workdps(DIGITS):
        lo, hi = _number(lo), _number(hi)
        g = interpolant or Interpolant(f, lo, hi)
        n = degree + 2
        ref = [(lo + hi) / 2 - (hi - lo) / 2 * mp.cos(mp.pi * i / (n - 1)) for i in range(n)]
        for _ in range(40):
            # p(x_i) - f(x_i) = (-1)^i E (times f(x_i) for relative deviations,
            # divided by w(x_i) for weighted ones)
            rows, rhs = [], []
            for i, x in enumerate(ref):
                v = g(x)
                scale = 1 / absolute(x) if callable(absolute) else 1 if absolute else v
                rows.append([x ** k for k in range(degree + 1)] + [(-1) ** i * scale])
                rhs.append(v)
            sol = mp.lu_solve(mp.matrix(rows), mp.matrix(rhs))
            c = [sol[k] for k in range(degree + 1)]
            level = abs(sol[degree + 1])
            ext = _extrema(c, g, lo, hi, absolute, 30 * n)
            worst = max(abs(e) for _, e in ext)
            if len(ext) < n:
                raise ArithmeticError("fewer alternations than the degree needs")
            # n consecutive extrema holding the largest one
            i_max = max(range(len(ext)), key=lambda i: abs(ext[i][1]))
            first = min(max(i_max - n // 2, 0), len(ext) - n)
            ref = [x for x, _ in ext[first:first + n]]
            if worst - level <= level * mp.mpf(10) ** -12:
                return c, worst
        raise ArithmeticError("Remez exchange did not converge")


def deviation(c, f, lo, hi, absolute=False, interpolant=None, samples=2000):
    """Largest deviation of the polynomial c over [lo, hi]."""
    with mp.workdps(DIGITS):
        lo, hi = _number(lo), _number(hi)
        g = interpolant or Interpolant(f, lo, hi)
        c = [_number(a) for a in c]
        return max(abs(e) for _, e in _extrema(c, g, lo, hi, absolute, samples))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    expr, degree, lo, hi = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    f = eval("lambda x: " + expr, {"mp": mp})
    c, e = fit(f, degree, mp.mpf(lo), mp.mpf(hi))
    for k, a in enumerate(c):
        print(f"c{k} = {mp.nstr(a, 25)}")
    print(f"largest relative deviation {mp.nstr(e, 6)}")


if __name__ == "__main__":
    main()
