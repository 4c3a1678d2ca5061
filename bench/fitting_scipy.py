#!/usr/bin/python3
"""SciPy's and NumPy's side of the spline benchmarks in bench/fitting.cpp,
best of REPEATS runs each, one thread as NumPy runs these.

  fitting_scipy.py SITES EVAL_NX REPEATS

Construction: CubicSpline (natural ends) of NY functions on NX points for NX
in 10^3, 10^5, 10^6 and NY in 1, 16 (NY 1 only on 10^6 points).  Evaluation: SITES random and sorted
sites of a CubicSpline on EVAL_NX points, the values alone and the values
with two derivatives (three calls), the same through a PPoly, and
numpy.interp (linear, values).

Prints one line per measurement: "<name> <seconds>".
"""
import sys

import numpy as np
from scipy.interpolate import CubicSpline, PPoly

from peer_timing import best, partition


sites_count, eval_nx, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(5)

for nx in (1000, 100000, 1000000):
    x = partition(nx, rng)
    for ny in (1, 16) if nx < 1000000 else (1,):
        y = rng.standard_normal((nx, ny)) if ny > 1 else rng.standard_normal(nx)
        t = best(lambda: CubicSpline(x, y, bc_type="natural"), max(1, repeats if nx < 1000000 else 2))
        print(f"construct/{nx}/{ny} {t}", flush=True)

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
