#!/usr/bin/python3
"""SciPy's side of bench/quasi.cpp: unscrambled Sobol points of D dimensions
drawn by scipy.stats.qmc.Sobol.random in calls of VALUES // D points (at least
one), best of REPEATS calls each, in processor time.

  quasi_scipy.py VALUES REPEATS D1 D2 ...

Prints one line per dimension count: "<D> <seconds per call> <values per
call>".
"""
import sys
import time
import warnings

from scipy.stats import qmc

warnings.simplefilter("ignore")  # sample sizes that are not powers of 2
values, repeats = int(sys.argv[1]), int(sys.argv[2])
for d in (int(x) for x in sys.argv[3:]):
    points = max(1, values // d)
    engine = qmc.Sobol(d, scramble=False)
    engine.random(points)  # first use
    best = float("inf")
    for _ in range(repeats):
        start = time.process_time()
        engine.random(points)
        best = min(best, time.process_time() - start)
    print(d, best, points * d, flush=True)
