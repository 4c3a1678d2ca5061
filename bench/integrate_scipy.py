#!/usr/bin/python3
"""SciPy's side of the integration and single-precision interpolation
benchmarks in bench/integrate.cpp, best of REPEATS runs each, one thread as
SciPy runs these.

  integrate_scipy.py PAIRS NX REPEATS

Integration: a PPoly of each order on NX points (order 1 for the steps, 2
linear, 3 quadratic, 4 cubic, 5 general; the quadratic with knots between
the points on its NX + 1 knots), its antiderivative, evaluated at both
limits of PAIRS random and sorted pairs (the antiderivative made in every
run).  Interpolation: the PPoly of each order called at PAIRS random and
sorted float sites.

Prints one line per measurement: "<name> <seconds>".
"""
import sys
import time

import numpy as np
from scipy.interpolate import PPoly


def best(run, repeats):
    t = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        t = min(t, time.perf_counter() - start)
    return t


pairs, nx, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(5)
x = np.sort(np.arange(nx, dtype=np.float64) + rng.uniform(-0.3, 0.3, nx)) / (nx - 1)
x[0], x[-1] = 0.0, 1.0
knots = np.concatenate(([x[0]], 0.5 * (x[1:] + x[:-1]), [x[-1]]))
lower = rng.uniform(0.0, 1.0, pairs)
upper = rng.uniform(0.0, 1.0, pairs)
sites = rng.uniform(0.0, 1.0, pairs).astype(np.float32)
orders = {"step": (1, x), "linear": (2, x), "quadratic": (3, x), "cubic": (4, x), "general": (5, x),
          "quadratic_ic": (3, knots)}
for name, (k, breaks) in orders.items():
    p = PPoly(rng.uniform(-1, 1, (k, len(breaks) - 1)), breaks)

    def integrate(a, b):
        anti = p.antiderivative()
        return anti(b) - anti(a)

    for order, (a, b) in (("random", (lower, upper)), ("sorted", (np.sort(lower), np.sort(upper)))):
        print(f"integrate/{order}/{name} {best(lambda: integrate(a, b), repeats)}", flush=True)
    for order, s in (("random", sites), ("sorted", np.sort(sites))):
        print(f"interpolate/{order}/{name} {best(lambda: p(s), repeats)}", flush=True)
