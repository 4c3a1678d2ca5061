#!/usr/bin/python3
"""NumPy's side of bench/rng.cpp: seconds per value of its bit generators'
random_raw (32-bit outputs for MT19937, 64-bit for the others) and of
Generator.random (doubles in [0, 1)), drawn COUNT values in blocks of BLOCK,
best of REPEATS runs each; and seconds per MT19937.jumped().

  rng_numpy.py COUNT BLOCK REPEATS

Prints one line per measurement: "<generator> <what> <seconds per value>".
"""
import sys
import time

import numpy as np

count, block, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])


def best(run, per):
    t = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        t = min(t, time.perf_counter() - start)
    return t / per


for name in ("MT19937", "Philox", "PCG64", "SFC64"):
    bits = getattr(np.random, name)(1234)
    gen = np.random.Generator(getattr(np.random, name)(1234))
    steps = count // block

    def raw():
        for _ in range(steps):
            bits.random_raw(block)

    def uniform():
        for _ in range(steps):
            gen.random(block)

    print(name, "random_raw", best(raw, count), flush=True)
    print(name, "random", best(uniform, count), flush=True)

mt = np.random.MT19937(1234)
jumps = 100
print("MT19937", "jumped", best(lambda: [mt.jumped() for _ in range(jumps)], jumps), flush=True)
