"""What the peers' benchmark scripts share: the best time of a few runs and
the benchmarks' uneven partition."""
import time

import numpy as np


def best(run, repeats):
    t = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        t = min(t, time.perf_counter() - start)
    return t


def partition(n, rng):
    """n points on [0, 1], each moved from its place on an even grid by up to
    0.3 of a step, the ends kept."""
    x = np.arange(n, dtype=np.float64) + rng.uniform(-0.3, 0.3, n)
    x[0], x[-1] = 0.0, n - 1.0
    return np.sort(x) / (n - 1)
