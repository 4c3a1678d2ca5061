#!/usr/bin/env python3
"""References of the Hermite-form spline tests (Akima, Bessel, Hermite,
Hyman), in the request format of scipy_reference.py.

Jobs:
  slopes    kind (0 Akima, 1 Bessel, 2 Hermite, 3 Hyman), x, y, ic: the
            slopes at the interior nodes by a peer: SciPy's
            Akima1DInterpolator (its derivative at the nodes), NumPy's
            second-order gradient (the parabola through three nodes),
            the caller's ic, and for Hyman a short NumPy model of the
            three-point slope limited by 3 min(|m_k-1|, |m_k|) (0 at an
            extremum or beside a flat cell).  Prints interior; Akima also
            ends (SciPy's own end slopes, which continue the secants past
            the ends) and Bessel ends (NumPy's second-order end
            differences).
  ends      kind, code, x, y, bc, interior (the slopes at nodes 1 ... n - 2):
            the end slopes in exact rationals from what each boundary
            condition asks of the end cell's cubic (see end_slope), from the
            slopes at nodes 1 and n - 2, rounded once; then the job hermite
            through all the slopes.  Prints ends and coeffs.
  hermite   x, y, t, sites: SciPy's CubicHermiteSpline through the values
            with the slopes t.  Prints coeffs (c0 ... c3 of every cell,
            PPoly.c reversed) and, when sites are given, d0, d1, d2 (the
            values and first two derivatives there).
"""
import sys
from fractions import Fraction as Q

import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline

from scipy_reference import first, hexs, read_jobs, second, solve, value

AKIMA, BESSEL, HERMITE, HYMAN = range(4)


def hyman_limit(t, m):
    """The slopes t at the interior nodes limited by the secants m."""
    ml, mr = m[:-1], m[1:]
    t = np.where(ml * mr > 0, t, 0.0)
    return np.sign(t) * np.minimum(np.abs(t), 3 * np.minimum(np.abs(ml), np.abs(mr)))


def slopes(job):
    kind = int(job["kind"][0])
    x, y = np.array(job["x"]), np.array(job["y"])
    if kind == AKIMA:
        d = Akima1DInterpolator(x, y).derivative()(x)
        print("interior", hexs(d[1:-1]))
        print("ends", hexs([d[0], d[-1]]))
    elif kind == HERMITE:
        print("interior", hexs(job["ic"]))
    else:
        g = np.gradient(y, x, edge_order=2)
        if kind == HYMAN:
            g[1:-1] = hyman_limit(g[1:-1], np.diff(y) / np.diff(x))
        print("interior", hexs(g[1:-1]))
        print("ends", hexs([g[0], g[-1]]))


def end_slope(kind, code, x, y, bc, inner, right):
    """The slope at the end node (x[0] or x[-1]) of the end cell's cubic.

    The cubic takes the cell's two values and the slope `inner` at its inner
    node; the fourth condition is the boundary condition's: third derivative
    continuous (the cubic passes through the third node from the end);
    second derivative 0, or bc, at the end node; first derivative bc there;
    periodic: the kind's rule at the node joining the last cell to the
    first (Bessel and Hyman the parabola through the three nodes around it,
    Akima its weighted mean of the secants around it, Hermite bc[0]); none
    (Akima only): Akima's rule with the secants continued linearly past the
    end."""
    n = len(x)  # the three points at each end (or all of them) suffice
    if right:  # mirror: the right end seen from the right
        x = [-v for v in reversed(x)]
        y = list(reversed(y))
        inner = -inner
    secant = [(y[i + 1] - y[i]) / (x[i + 1] - x[i]) for i in range(n - 1)]
    if code == 6:
        if kind == HERMITE:
            return bc[0]
        # The neighbours of node 0 across the period: cells n - 2, n - 3 of
        # the other end, in the mirrored frame when right.
        h0, hl = x[1] - x[0], x[-1] - x[-2]
        m0, m1, ml, mll = secant[0], secant[1], secant[-1], secant[-2]
        if kind == AKIMA:
            a, b = abs(m1 - m0), abs(ml - mll)
            t = (a * ml + b * m0) / (a + b) if a + b != 0 else (ml + m0) / 2
        else:
            t = (hl * m0 + h0 * ml) / (h0 + hl)
        return -t if right else t
    if code == 7:
        m0, m1 = secant[0], secant[1]
        t = (3 * m0 - m1) / 2
        return -t if right else t
    h = x[1] - x[0]
    rows = [value(0), value(h), first(h)]
    rhs = [y[0], y[1], inner]
    left_condition = {0: "third", 1: "zero", 2: "first", 3: "first" if not right else "second",
                      4: "second" if not right else "first", 5: "second"}[code]
    given = bc[1] if right else bc[0]
    if left_condition == "third":
        rows.append(value(x[2] - x[0]))
        rhs.append(y[2])
    elif left_condition == "zero":
        rows.append(second(0))
        rhs.append(Q(0))
    elif left_condition == "first":
        rows.append(first(0))
        rhs.append(-given if right else given)
    else:
        rows.append(second(0))
        rhs.append(given)
    t = solve(rows, rhs)[1]
    return -t if right else t


def ends(job):
    kind, code = int(job["kind"][0]), int(job["code"][0])
    # Only three points at each end enter an end slope.
    near = lambda v: v if len(v) <= 6 else v[:3] + v[-3:]
    x = [Q(v) for v in near(job["x"])]
    y = [Q(v) for v in near(job["y"])]
    bc = [Q(v) for v in job["bc"]]
    inner = [Q(v) for v in job["interior"][:1] + job["interior"][-1:]]
    e = [float(end_slope(kind, code, x, y, bc, inner[0], False)),
         float(end_slope(kind, code, x, y, bc, inner[1], True))]
    print("ends", hexs(e))
    hermite({"x": job["x"], "y": job["y"], "t": e[:1] + job["interior"] + e[1:]})


def hermite(job):
    x, y, t = np.array(job["x"]), np.array(job["y"]), np.array(job["t"])
    s = CubicHermiteSpline(x, y, t)
    c = s.c
    print("coeffs", hexs(np.array([c[3], c[2], c[1], c[0]]).T.ravel()))
    sites = np.array(job.get("sites", []))
    if sites.size:
        for nu in range(3):
            print(f"d{nu}", hexs(s(sites, nu)))


def main():
    for index, job in enumerate(read_jobs(sys.argv[1])):
        print("job", index)
        {"slopes": slopes, "ends": ends, "hermite": hermite}[job["name"]](job)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
