#!/usr/bin/python3
"""The robust covariance (translated biweight with its tuning, start
estimate and reweighting iteration), written out from its rules in NumPy and
SciPy, for the statistics tests.

  robust_covariance_reference.py DATA P N R,ALPHA,EPS,L [R,ALPHA,EPS,L ...]

DATA is a raw float64 file of the P x N observations stored by variable.
Each further argument is one run: the breakdown point, rejection
probability, accuracy and iteration limit after the defaults and caps.
Prints for each run the tuning constants "M c", then the mean and the
covariance (row by row), one line each.
"""
import sys

import numpy as np
from scipy import special, stats

P, N = int(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(P, N)

F, f = stats.chi2.cdf, stats.chi2.pdf


def G(k):
    return np.exp(special.gammaln((P + k) / 2) - special.gammaln(P / 2))


def moment(k, a2, b2):
    return 2 ** (k / 2) * (G(k) if k else 1.0) * (F(b2, P + k) - F(a2, P + k))


def expectation(M, c):
    M2 = M * M
    if c <= 0:
        return G(2) * F(M2, P + 2) + (M2 / 2) * (1 - F(M2, P))
    c2 = c * c
    c4 = c2 * c2
    b2 = (M + c) ** 2
    a = {0: M2 / 2 - M2 * (M2 * M2 - 5 * M2 * c2 + 15 * c4) / (30 * c4),
         2: 0.5 + M2 * M2 / (2 * c4) - M2 / c2,
         3: 4 * M / (3 * c2) - 4 * M * M2 / (3 * c4),
         4: 3 * M2 / (2 * c4) - 1 / (2 * c2),
         5: -4 * M / (5 * c4),
         6: 1 / (6 * c4)}
    rho = M2 / 2 + c * (5 * c + 16 * M) / 30
    return G(2) * F(M2, P + 2) + sum(a[k] * moment(k, M2, b2) for k in a) + rho * (1 - F(b2, P))


def tuning():
    c = 2.0 * P
    for _ in range(100):
        tail = 1 - F(c * c, P)
        fc = 2 * G(2) * F(c * c, P + 2) + c * (c * (tail - r))
        d = 2 * (2 * c * G(2) * f(c * c, P + 2) + c * (tail - r)) - 2 * c ** 3 * f(c * c, P)
        nxt = c - fc / d if d != 0 else -1
        c = nxt if nxt >= 0 else c / 2
        if abs(fc) <= 1e-4:
            break
    P0 = F(c * c, P)
    U = np.sqrt(stats.chi2.ppf(1 - alpha, P))
    if alpha >= 1 - P0:
        return U, 0.0
    M, cc, h = np.sqrt(P), U - np.sqrt(P), 1e-4
    for step in range(1, 101):
        E0, E1, E2 = expectation(M, cc), expectation(M + h, cc), expectation(M, cc + h)
        R = E0 - r * (M * M / 2 + cc * (cc / 6 + 8 * M / 15))
        dR = (E1 - E0) / h - (E2 - E0) / h - r * (7 * M / 15 + cc / 5)
        nxt = M - R / dR
        if nxt >= U or nxt <= 0:
            nxt = (U + M) / 2
        M, cc = nxt, U - nxt
        if abs(R) <= 1e-4:
            return M, cc
    return U, 0.0


def location_scale(y, med, s):
    a = 1 / s if s > 0 else 0.0
    u = np.abs(a * (y - med) / 4.5)
    b = np.where(u <= 1, (1 - u * u) ** 2, 0.0)
    mu = np.sum(b * y) / np.sum(b)
    z = a * (y - mu)
    t = np.where(np.abs(z / 3) <= 1, z * z, 9.0)
    Q = np.sum(t)
    return mu, s * np.sqrt(Q / len(y)), Q


def mad(y):
    m = np.median(y)
    return m, np.median(np.abs(y - m))


def start():
    iota = np.zeros(P)
    for k in range(P):
        m, s = mad(x[k])
        sigma = location_scale(x[k], m, s)[1]
        iota[k] = 1 / sigma if sigma > 0 else 0
    R = np.eye(P)
    for i in range(P):
        for j in range(i + 1, P):
            q = []
            for y in (iota[i] * x[i] + iota[j] * x[j], iota[i] * x[i] - iota[j] * x[j]):
                m, s = mad(y)
                q.append(s * s * location_scale(y, m, s)[2])
            R[i, j] = R[j, i] = (q[0] - q[1]) / N * 0.25
    E = np.linalg.eigh(R)[1] * iota[:, None]
    D = np.zeros(N)
    for col in range(P):
        z = E[:, col] @ x
        m, s = mad(z)
        mu, sigma, _ = location_scale(z, m, s)
        g = 1 / sigma if sigma > 0 else 0
        D += (g * (z - mu)) ** 2
    kappa = stats.chi2.ppf(0.9, P) * np.median(D) / stats.chi2.ppf(0.5, P)
    w = (kappa > D).astype(float)
    mean = x @ w / w.sum()
    dev = x - mean[:, None]
    return mean, (dev * w) @ dev.T / w.sum()


for run in sys.argv[4:]:
    r, alpha, eps, limit = run.split(",")
    r, alpha, eps, limit = float(r), float(alpha), float(eps), int(limit)
    M, c = tuning()
    mean, S = start()
    h = (N + P + 1) // 2
    q = np.sqrt(stats.chi2.ppf(h / (N + 1), P))
    w = np.ones(N)
    D, it = 2 * eps * eps, 0
    while D > eps * eps and it < limit:
        prev = w.copy()
        lam = np.linalg.eigvalsh(S)
        if not lam[0] > 1e-15:
            big = lam[1:][lam[1:] >= 4.94e-321]
            S = S + 0.01 * big[0] * np.eye(P) if len(big) else S
        dev = x - mean[:, None]
        d = np.sqrt(np.einsum("ij,ik,kj->j", dev, np.linalg.inv(S), dev))
        d = d * (q / np.sort(d)[h - 1])
        if c > 0:
            w = np.where(d < M, 1.0, np.where(d <= M + c, (1 - ((d - M) / c) ** 2) ** 2, 0.0))
        else:
            w = np.where(d < M, 1.0, 0.0)
        B = np.sum(w * d * d)
        mean = x @ w / w.sum()
        dev = x - mean[:, None]
        S = P * (dev * w) @ dev.T / B
        D = np.sum((w - prev) ** 2)
        it += 1

    print(repr(float(M)), repr(float(c)))
    print(" ".join(repr(float(v)) for v in mean))
    print(" ".join(repr(float(v)) for v in S.ravel()))
