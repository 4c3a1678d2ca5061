#!/usr/bin/python3
"""SciPy's and NumPy's side of the spline benchmarks in bench/fitting.cpp,
best of REPEATS runs each, one thread as NumPy runs these.

  fitting_scipy.py SITES EVAL_NX REPEATS

Construction: CubicSpline (natural ends) of NY functions on NX points for NX
in 10^3, 10^5, 10^6 and NY in 1, 16 and 256 (not 256 on 10^6 points); one
function under each of the seven boundary conditions of the natural cubic
construction; make_interp_spline of degree 2 on knots at the midpoints with
first derivatives at the ends (NY 1 and 16).  Evaluation: SITES random and sorted
sites of a CubicSpline on EVAL_NX points, the values alone and the values
with two derivatives (three calls), the same through a PPoly, and
numpy.interp (linear, values).

Prints one line per measurement: "<name> <seconds>".
"""
import sys

import numpy as np
from scipy.interpolate import CubicSpline, PPoly, make_interp_spline

from peer_timing import best, partition


sites_count, eval_nx, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(5)

BC_TYPES = {"third_der_cont": "not-a-knot", "zero_second_der": "natural", "first_first": ((1, 0.5), (1, -0.5)),
            "first_second": ((1, 0.5), (2, -0.5)), "second_first": ((2, 0.5), (1, -0.5)),
            "second_second": ((2, 0.5), (2, -0.5)), "periodic": "periodic"}

for nx in (1000, 100000, 1000000):
    x = partition(nx, rng)
    times = max(1, repeats if nx < 1000000 else 2)
    for ny in (1, 16, 256) if nx < 1000000 else (1, 16):
        y = rng.standard_normal((nx, ny)) if ny > 1 else rng.standard_normal(nx)
        t = best(lambda: CubicSpline(x, y, bc_type="natural"), times if ny < 256 else 1)
        print(f"construct/{nx}/{ny} {t}", flush=True)
    y = rng.standard_normal(nx)
    for name, bc in BC_TYPES.items():
        yb = y.copy()
        if name == "periodic":
            yb[-1] = yb[0]
        print(f"construct_{name}/{nx}/1 {best(lambda: CubicSpline(x, yb, bc_type=bc), times)}", flush=True)
    knots = np.r_[[x[0]] * 3, 0.5 * (x[1:] + x[:-1]), [x[-1]] * 3]
    for ny in (1, 16) if nx < 1000000 else (1,):
        y = rng.standard_normal((nx, ny)) if ny > 1 else rng.standard_normal(nx)
        ends = ([(1, np.full(y.shape[1:], 0.5))], [(1, np.full(y.shape[1:], -0.5))])
        t = best(lambda: make_interp_spline(x, y, k=2, t=knots, bc_type=ends), times)
        print(f"quadratic/{nx}/{ny} {t}", flush=True)

x = partition(eval_nx, rng)
y = rng.standard_normal(eval_nx)
spline = CubicSpline(x, y, bc_type="natural")
poly = PPoly(spline.c, spline.x)
random_sites = rng.uniform(0.0, 1.0, sites_count)
for order, sites in (("random", random_sites), ("sorted", np.sort(random_sites))):
    print(f"cubicspline/{order}/values {best(lambda: spline(sites), repeats)}", flush=True)
    print(f"cubicspline/{order}/values_d1_d2 {best(lambda: (spline(sites), spline(sites, 1), spline(sites, 2)), repeats)}",
          flush=True)
    print(f"ppoly/{order}/values {best(lambda: poly(sites), repeats)}", flush=True)
    print(f"numpy_interp/{order}/values {best(lambda: np.interp(sites, x, y), repeats)}", flush=True)
