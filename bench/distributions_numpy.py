#!/usr/bin/python3
"""NumPy's side of bench/distributions.cpp: seconds per value of Generator
methods, COUNT values drawn in blocks of BLOCK, best of REPEATS runs each, from
the fastest of NumPy's bit generators (timed first on Generator.random).

  distributions_numpy.py COUNT BLOCK REPEATS

Prints one line per measurement, "<distribution>/<parameters>/<float|double|int>
<seconds for COUNT values>", and the generator's name to standard error.
"""
import sys
import time

import numpy as np

count, block, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])


def best(run, values):
    t = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        t = min(t, time.perf_counter() - start)
    return t / values


def timed(draw, values=count):
    steps = values // block
    return best(lambda: [draw(block) for _ in range(steps)], values)


fastest = min(("MT19937", "PCG64", "PCG64DXSM", "Philox", "SFC64"),
              key=lambda name: timed(np.random.Generator(getattr(np.random, name)(1234)).random, count // 10))
g = np.random.Generator(getattr(np.random, fastest)(1234))
print("NumPy's generator:", fastest, file=sys.stderr, flush=True)

f32, f64 = np.float32, np.float64
jobs = {
    "uniform/0_1/float": lambda k: g.random(k, dtype=f32),
    "uniform/0_1/double": lambda k: g.random(k, dtype=f64),
    "normal/0_1/float": lambda k: g.standard_normal(k, dtype=f32),
    "normal/0_1/double": lambda k: g.standard_normal(k, dtype=f64),
    "exponential/1/float": lambda k: g.standard_exponential(k, dtype=f32),
    "exponential/1/double": lambda k: g.standard_exponential(k, dtype=f64),
    "beta/2_3/double": lambda k: g.beta(2.0, 3.0, k),
    "beta/0.5_0.5/double": lambda k: g.beta(0.5, 0.5, k),
    "beta/0.05_0.05/double": lambda k: g.beta(0.05, 0.05, k),
    "beta/0.01_0.01/double": lambda k: g.beta(0.01, 0.01, k),
    "weibull/2_1/double": lambda k: g.weibull(2.0, k),
    "weibull/0.5_1/double": lambda k: g.weibull(0.5, k),
    "lognormal/0_1/double": lambda k: g.lognormal(0.0, 1.0, k),
    "uniform/0_1000/int": lambda k: g.integers(0, 1000, k, dtype=np.int32),
    "poisson/5/int": lambda k: g.poisson(5.0, k),
    "poisson/100/int": lambda k: g.poisson(100.0, k),
    "poisson/1000/int": lambda k: g.poisson(1000.0, k),
    "binomial/20_0.3/int": lambda k: g.binomial(20, 0.3, k),
    "binomial/1000_0.4/int": lambda k: g.binomial(1000, 0.4, k),
    "hypergeometric/100_20_30/int": lambda k: g.hypergeometric(30, 70, 20, k),
    "hypergeometric/3000_1000_900/int": lambda k: g.hypergeometric(900, 2100, 1000, k),
    "negative_binomial/3.5_0.2/int": lambda k: g.negative_binomial(3.5, 0.2, k),
    "negative_binomial/300_0.6/int": lambda k: g.negative_binomial(300, 0.6, k),
    "negative_binomial/40_2e-06/int": lambda k: g.negative_binomial(40, 2e-6, k),
    "negative_binomial/0.5_1e-09/int": lambda k: g.negative_binomial(0.5, 1e-9, k),
    "negative_binomial/1.5_1e-09/int": lambda k: g.negative_binomial(1.5, 1e-9, k),
    "negative_binomial/1000_1e-15/int": lambda k: g.negative_binomial(1000, 1e-15, k),
}
for shape in ("0.5", "0.8", "2.5"):
    a = float(shape)
    jobs[f"gamma/{shape}/float"] = lambda k, a=a: g.standard_gamma(a, k, dtype=f32)
    jobs[f"gamma/{shape}/double"] = lambda k, a=a: g.standard_gamma(a, k, dtype=f64)
for name, draw in jobs.items():
    print(name, timed(draw) * count, flush=True)
