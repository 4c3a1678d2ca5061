#!/usr/bin/env python3
"""SciPy and exact-rational references of the data-fitting tests.

    scipy_reference.py REQUEST

REQUEST holds one job per paragraph: a line naming the job, then lines
"name v1 v2 ..." with numbers as C hexadecimal floats (exact both ways), ended
by an empty line.  Each job prints "job <index>" and then its answers as lines
"name v1 v2 ..." in hexadecimal floats.

Jobs:
  spline    x, y, code, bc: SciPy's CubicSpline for boundary code 0-6
            (not-a-knot, natural, first/first, first/second, second/first,
            second/second, periodic).  Prints ic (the second derivatives at
            the interior points), bc (the boundary values the construction
            needs) and coeffs (c0 c1 c2 c3 of every cell, PPoly.c reversed).
  exact     x, y, ic, bc, code: the default cubic spline's cells in exact
            rationals from the conditions each cell satisfies (see below),
            rounded once to double.  Prints coeffs.
  ppoly     x, coeffs (c0 ... per cell), order, sites, nu: PPoly with
            extrapolate=True.  Prints values.
  steps     x, y, sites: interp1d 'previous' and 'next' with the end values
            outside.  Prints previous, next.
  natural   x, y, code, bc: the natural cubic spline in exact rationals from
            the conditions its cells satisfy (values at both ends of every
            cell, first and second derivatives continuous at the interior
            points, and two conditions of the code: third derivative
            continuous at x_1 and x_(n-2), zero second derivatives, given
            first or second derivatives, or slope and second derivative
            equal at both ends), rounded once to double.  With three points
            code 0 is singular; the slope at x_1 is then 0.  Prints coeffs.
  quadratic x, y, bc: the quadratic spline with knots at the points in exact
            rationals: cell values at both ends, continuous slopes, and the
            first cell's value bc[0] at its midpoint.  Prints coeffs (c0 c1
            c2 per cell).
  bspline2  x, y, knots (the nx - 1 interior knots), code, bc: SciPy's
            make_interp_spline of degree 2 on the knots [x0]*3 + knots +
            [x_last]*3 with the end derivatives of code 2-5.  Prints coeffs:
            y_i, the slope and half the second derivative at every point.
  integrate x, coeffs (c0 ... per cell), order, lower, upper: PPoly with
            extrapolate=True, integrate(lower[i], upper[i]).  Prints values.
  pieces    breaks, centers, coeffs, order, lower, upper: the integrals of a
            piecewise polynomial in exact rationals, rounded once.  Piece i
            (centers has one entry per piece) is sum_k coeffs[i order + k]
            (s - centers[i])^k on [breaks[i-1], breaks[i]], the first piece
            continued to -inf and the last to +inf (breaks holds the
            len(centers) - 1 inner breaks).  Prints values, and scale: the sum over
            the pieces a pair meets of the antiderivative of the terms'
            magnitudes at both ends of its part, a bound of the values the
            sum passes through; with "origin" (a uniform partition, whose
            offsets are measured from it) also the terms' magnitudes times
            the parts' distances from the origin.
  trapz     x, y: numpy.trapz.  Prints values (one).
"""
import bisect
import sys
from fractions import Fraction as Q

import gmpy2
import numpy as np
from scipy.interpolate import CubicSpline, PPoly, interp1d, make_interp_spline


def hexs(values):
    return " ".join(float(v).hex() for v in values)


def read_jobs(path):
    jobs, job = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                if job:
                    jobs.append(job)
                job = None
                continue
            if job is None:
                job = {"name": line}
                continue
            name, *values = line.split()
            job[name] = [float.fromhex(v) for v in values]
    if job:
        jobs.append(job)
    return jobs


BC_TYPES = {
    0: lambda a, b: "not-a-knot",
    1: lambda a, b: "natural",
    2: lambda a, b: ((1, a), (1, b)),
    3: lambda a, b: ((1, a), (2, b)),
    4: lambda a, b: ((2, a), (1, b)),
    5: lambda a, b: ((2, a), (2, b)),
    6: lambda a, b: "periodic",
}


def spline(job):
    x, y = np.array(job["x"]), np.array(job["y"])
    code = int(job["code"][0])
    a, b = job["bc"]
    s = CubicSpline(x, y, bc_type=BC_TYPES[code](a, b))
    c = s.c  # highest power first
    ic = 2.0 * c[1][1:]
    bc = [a, b] if code != 6 else [2.0 * c[1][0], 0.0]
    coeffs = np.array([c[3], c[2], c[1], c[0]]).T.ravel()
    print("ic", hexs(ic))
    print("bc", hexs(bc))
    print("coeffs", hexs(coeffs))


def solve(rows, rhs):
    """Gauss-Jordan elimination over the rationals."""
    n = len(rows)
    m = [list(r) + [v] for r, v in zip(rows, rhs)]
    for i in range(n):
        p = next(k for k in range(i, n) if m[k][i] != 0)
        m[i], m[p] = m[p], m[i]
        m[i] = [v / m[i][i] for v in m[i]]
        for k in range(n):
            if k != i and m[k][i] != 0:
                m[k] = [vk - m[k][i] * vi for vk, vi in zip(m[k], m[i])]
    return [r[n] for r in m]


# Conditions on p(t) = c0 + c1 t + c2 t^2 + c3 t^3 at t = 0 or t = h.
def value(t):
    return [1, t, t * t, t * t * t]


def first(t):
    return [0, 1, 2 * t, 3 * t * t]


def second(t):
    return [0, 0, 2, 6 * t]


THIRD = [0, 0, 0, 1]


def rationals(job, *names):
    return [[Q(v) for v in job[name]] for name in names]


def exact(job):
    x, y, ic, bc = rationals(job, "x", "y", "ic", "bc")
    code = int(job["code"][0])
    n = len(x)
    L = n - 2
    s = [None] + ic + [None]  # s[k], k = 1 ... n - 2
    cells = [None] * (n - 1)
    # Interior cells: values and second derivatives at both ends.
    for i in range(1, L):
        h = x[i + 1] - x[i]
        cells[i] = solve([value(0), value(h), second(0), second(h)], [y[i], y[i + 1], s[i], s[i + 1]])
    # Third derivative continuous at x_1 and x_{n-2}; with three points both
    # cells take s_1 throughout (c3 = 0).
    c3_first = cells[1][3] if n >= 4 else Q(0)
    c3_last = cells[n - 3][3] if n >= 4 else Q(0)
    h = x[1] - x[0]
    left = {
        0: ([value(0), value(h), second(h), THIRD], [y[0], y[1], s[1], c3_first]),
        1: ([value(0), value(h), second(0), second(h)], [y[0], y[1], Q(0), s[1]]),
        2: ([value(0), value(h), first(0), second(h)], [y[0], y[1], bc[0], s[1]]),
        3: ([value(0), value(h), first(0), second(h)], [y[0], y[1], bc[0], s[1]]),
        4: ([value(0), value(h), second(0), second(h)], [y[0], y[1], bc[0], s[1]]),
        5: ([value(0), value(h), second(0), second(h)], [y[0], y[1], bc[0], s[1]]),
        6: ([value(0), value(h), second(0), second(h)], [y[0], y[1], bc[0], s[1]]),
    }[code]
    cells[0] = solve(*left)
    h = x[n - 1] - x[L]
    right = {
        0: ([value(0), value(h), second(0), THIRD], [y[L], y[n - 1], s[L], c3_last]),
        1: ([value(0), value(h), second(0), second(h)], [y[L], y[n - 1], s[L], Q(0)]),
        2: ([value(0), value(h), second(0), first(h)], [y[L], y[n - 1], s[L], bc[1]]),
        3: ([value(0), value(h), second(0), second(h)], [y[L], y[n - 1], s[L], bc[1]]),
        4: ([value(0), value(h), second(0), first(h)], [y[L], y[n - 1], s[L], bc[1]]),
        5: ([value(0), value(h), second(0), second(h)], [y[L], y[n - 1], s[L], bc[1]]),
        6: ([value(0), value(h), second(0), second(h)], [y[L], y[n - 1], s[L], bc[0]]),
    }[code]
    cells[L] = solve(*right)
    print("coeffs", hexs(float(c) for cell in cells for c in cell))


def third(t):
    return [0, 0, 0, 6]


class Conditions:
    """Linear conditions on the coefficients of `cells` pieces of `order`
    coefficients each: add(terms, value) with terms (piece, condition vector,
    sign) sets the signed sum of the pieces' conditions to value."""

    def __init__(self, cells, order):
        self.cells, self.order, self.rows, self.rhs = cells, order, [], []

    def add(self, terms, v):
        r = [Q(0)] * (self.order * self.cells)
        for cell, vec, sign in terms:
            for k in range(self.order):
                r[self.order * cell + k] += sign * vec[k]
        self.rows.append(r)
        self.rhs.append(v)

    def solve(self):
        return solve(self.rows, self.rhs)


def natural(job):
    x, y, bc = rationals(job, "x", "y", "bc")
    code = int(job["code"][0])
    n = len(x)
    cells = n - 1
    h = [x[i + 1] - x[i] for i in range(cells)]
    conditions = Conditions(cells, 4)
    for i in range(cells):
        conditions.add([(i, value(0), 1)], y[i])
        conditions.add([(i, value(h[i]), 1)], y[i + 1])
    for k in range(1, n - 1):
        conditions.add([(k - 1, first(h[k - 1]), 1), (k, first(0), -1)], Q(0))
        conditions.add([(k - 1, second(h[k - 1]), 1), (k, second(0), -1)], Q(0))
    last = cells - 1
    if code == 0:
        conditions.add([(0, third(0), 1), (1, third(0), -1)], Q(0))
        if n >= 4:
            conditions.add([(last - 1, third(0), 1), (last, third(0), -1)], Q(0))
        else:
            conditions.add([(1, first(0), 1)], Q(0))
    elif code == 6:
        conditions.add([(0, first(0), 1), (last, first(h[last]), -1)], Q(0))
        conditions.add([(0, second(0), 1), (last, second(h[last]), -1)], Q(0))
    else:
        left = {1: (second, Q(0)), 2: (first, bc[0]), 3: (first, bc[0]), 4: (second, bc[0]), 5: (second, bc[0])}[code]
        right = {1: (second, Q(0)), 2: (first, bc[1]), 3: (second, bc[1]), 4: (first, bc[1]), 5: (second, bc[1])}[code]
        conditions.add([(0, left[0](0), 1)], left[1])
        conditions.add([(last, right[0](h[last]), 1)], right[1])
    print("coeffs", hexs(float(c) for c in conditions.solve()))


def quadratic(job):
    x, y = rationals(job, "x", "y")
    cells = len(x) - 1
    conditions = Conditions(cells, 3)
    h = [x[i + 1] - x[i] for i in range(cells)]
    for i in range(cells):
        conditions.add([(i, [1, 0, 0], 1)], y[i])
        conditions.add([(i, [1, h[i], h[i] * h[i]], 1)], y[i + 1])
    for k in range(1, cells):
        conditions.add([(k - 1, [0, 1, 2 * h[k - 1]], 1), (k, [0, 1, 0], -1)], Q(0))
    m = h[0] / 2
    conditions.add([(0, [1, m, m * m], 1)], Q(job["bc"][0]))
    print("coeffs", hexs(float(c) for c in conditions.solve()))


def bspline2(job):
    x, y = np.array(job["x"]), np.array(job["y"])
    code = int(job["code"][0])
    a, b = job["bc"]
    left = {2: 1, 3: 1, 4: 2, 5: 2}[code]
    right = {2: 1, 3: 2, 4: 1, 5: 2}[code]
    t = np.r_[[x[0]] * 3, job["knots"], [x[-1]] * 3]
    s = make_interp_spline(x, y, k=2, t=t, bc_type=([(left, a)], [(right, b)]))
    coeffs = np.array([y, s(x, 1), s(x, 2) / 2]).T.ravel()
    print("coeffs", hexs(coeffs))


def ppoly(job):
    x = np.array(job["x"])
    k = int(job["order"][0])
    c = np.array(job["coeffs"]).reshape(len(x) - 1, k)[:, ::-1].T
    p = PPoly(c, x, extrapolate=True)
    nu = int(job["nu"][0])
    print("values", hexs(p(np.array(job["sites"]), nu)))


def steps(job):
    x, y, sites = np.array(job["x"]), np.array(job["y"]), np.array(job["sites"])
    for kind in ("previous", "next"):
        f = interp1d(x, y, kind=kind, bounds_error=False, fill_value=(y[0], y[-1]))
        print(kind, hexs(f(sites)))


def integrate(job):
    x = np.array(job["x"])
    k = int(job["order"][0])
    c = np.array(job["coeffs"]).reshape(len(x) - 1, k)[:, ::-1].T
    p = PPoly(c, x, extrapolate=True)
    print("values", hexs(p.integrate(a, b, extrapolate=True) for a, b in zip(job["lower"], job["upper"])))


def pieces(job):
    R = gmpy2.mpq  # exact rationals at the speed of GMP
    breaks = [R(v) for v in job["breaks"]]
    centers = [R(v) for v in job["centers"]]
    m = int(job["order"][0])
    coeffs = [R(v) for v in job["coeffs"]]
    count = len(centers)
    origin = R(job["origin"][0]) if "origin" in job else None

    def antiderivative(i, t, magnitude):
        c = coeffs[i * m:(i + 1) * m]
        if magnitude:
            return sum(abs(ck) * abs(t) ** (k + 1) / (k + 1) for k, ck in enumerate(c))
        return sum(ck * t ** (k + 1) / (k + 1) for k, ck in enumerate(c))

    def part(i, lo, hi):  # the value and the scale of piece i over [lo, hi]
        tl, th = lo - centers[i], hi - centers[i]
        value = antiderivative(i, th, False) - antiderivative(i, tl, False)
        scale = antiderivative(i, tl, True) + antiderivative(i, th, True)
        if origin is not None:
            reach = max(abs(tl), abs(th))
            size = sum(abs(ck) * reach ** k for k, ck in enumerate(coeffs[i * m:(i + 1) * m]))
            scale += size * (abs(lo - origin) + abs(hi - origin))
        return value, scale

    # The whole inner pieces once, summed from the first: prefix[i] holds
    # pieces 1 ... i - 1.
    prefix = [(R(0), R(0)), (R(0), R(0))]
    for i in range(1, count - 1):
        v, sc = part(i, breaks[i - 1], breaks[i])
        prefix.append((prefix[-1][0] + v, prefix[-1][1] + sc))

    def over(a, b):  # a <= b
        ia, ib = bisect.bisect_right(breaks, a), bisect.bisect_right(breaks, b)
        if ia == ib:
            return part(ia, a, b)
        first = part(ia, a, breaks[ia])
        last = part(ib, breaks[ib - 1], b)
        middle = (prefix[ib][0] - prefix[ia + 1][0], prefix[ib][1] - prefix[ia + 1][1])
        return first[0] + middle[0] + last[0], first[1] + middle[1] + last[1]

    values, scales = [], []
    for a, b in zip(job["lower"], job["upper"]):
        if a != a or b != b:
            values.append(float("nan"))
            scales.append(0.0)
            continue
        qa, qb = R(a), R(b)
        sign = 1 if qa <= qb else -1
        value, scale = over(min(qa, qb), max(qa, qb))
        values.append(float(sign * value))
        scales.append(float(scale))
    print("values", hexs(values))
    print("scale", hexs(scales))


def trapz(job):
    print("values", hexs([np.trapz(np.array(job["y"]), np.array(job["x"]))]))


def main():
    for index, job in enumerate(read_jobs(sys.argv[1])):
        print("job", index)
        {"spline": spline, "exact": exact, "ppoly": ppoly, "steps": steps, "natural": natural,
         "quadratic": quadratic, "bspline2": bspline2, "integrate": integrate, "pieces": pieces,
         "trapz": trapz}[job["name"]](job)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
