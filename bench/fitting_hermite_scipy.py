#!/usr/bin/python3
"""SciPy's side of the Hermite-form spline benchmarks in
bench/fitting_hermite.cpp: construction of NY functions on NX points by
Akima1DInterpolator, CubicHermiteSpline (slopes given; the peer of Hermite),
CubicHermiteSpline through NumPy's second-order gradient (the slopes of
Bessel's parabolas; its peer) and PchipInterpolator, for NX in 10^3, 10^5, 10^6 and NY in 1, 16 (NY 1 only on
10^6 points), best of REPEATS runs each, one thread as SciPy runs these.

  fitting_hermite_scipy.py REPEATS

Prints one line per measurement: "<peer>/<nx>/<ny> <seconds>".
"""
import sys

import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline, PchipInterpolator

from peer_timing import best, partition

repeats = int(sys.argv[1])
rng = np.random.default_rng(5)
for nx in (1000, 100000, 1000000):
    x = partition(nx, rng)
    for ny in (1, 16) if nx < 1000000 else (1,):
        y = rng.standard_normal((nx, ny)) if ny > 1 else rng.standard_normal(nx)
        slopes = rng.standard_normal(y.shape)
        r = max(1, repeats if nx < 1000000 else 2)
        print(f"akima/{nx}/{ny} {best(lambda: Akima1DInterpolator(x, y), r)}", flush=True)
        print(f"cubichermite/{nx}/{ny} {best(lambda: CubicHermiteSpline(x, y, slopes), r)}", flush=True)
        print(f"gradient_cubichermite/{nx}/{ny} "
              f"{best(lambda: CubicHermiteSpline(x, y, np.gradient(y, x, axis=0, edge_order=2)), r)}", flush=True)
        print(f"pchip/{nx}/{ny} {best(lambda: PchipInterpolator(x, y), r)}", flush=True)
