#!/usr/bin/env python3
"""Fits the polynomial coefficients of the gamma, exponential-integral and
Bessel routines that their method leaves open, and writes them, at 50
significant digits, to tools/special_fits.json (read by
tools/special_tables.py, which rounds them into vecmath/special/tables.cpp
and checks them again).

  tools/special_fits.py            # every fit (a few minutes)
  tools/special_fits.py dJ0 sI0    # only the named groups, the rest kept

Each fit interpolates its target at the Chebyshev points of its interval in
mpmath at high precision (within a small factor of the best polynomial of
the degree), with the constraints the method fixes: a polynomial about a
zero of a Bessel function is t q(t) (no constant term), one about another
centre takes the function's value there as its constant term, the
log-gamma polynomials about 1 and 2 have no constant term, and the [1, 1.25)
polynomial of the gamma function has constant term 1.  The factored forms
s prod (v^2 + p_i v + q_i) come from the roots of the fitted polynomial,
conjugate pairs (or neighbouring real roots) making each quadratic.  Each
group prints its largest error on a dense grid, relative or absolute as
its routine needs.
"""
import json
import os
import sys

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimax  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "special_fits.json")
DIGITS = 50
mp.mp.dps = 60


def s(x):
    return mp.nstr(mp.mpf(x), DIGITS, min_fixed=1, max_fixed=0)


def d(x):
    """The double nearest the decimal x (as the method prints its constants)."""
    return mp.mpf(float(x)) if isinstance(x, str) else mp.mpf(x)


def ext(b):
    """An extended value from its 20 hex digits."""
    b = int(b, 16)
    se, m = b >> 64, b & ((1 << 64) - 1)
    sign = -1 if se & 0x8000 else 1
    return sign * mp.mpf(m) * mp.mpf(2) ** ((se & 0x7FFF) - 16383 - 63)


# --- Fitting --------------------------------------------------------------

def nodes(lo, hi, n):
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    mid, half = (hi + lo) / 2, (hi - lo) / 2
    return [mid - half * mp.cos(mp.pi * (2 * i + 1) / (2 * n)) for i in range(n)]


def interpolate(f, lo, hi, degree, dps=120):
    """Monomial coefficients c0 .. c_degree of the polynomial interpolating f
    at the Chebyshev points of [lo, hi] (the system solved in x/scale, scale
    the largest |x|, so that no power underflows)."""
    with mp.workdps(dps):
        xs = nodes(lo, hi, degree + 1)
        scale = max(abs(mp.mpf(lo)), abs(mp.mpf(hi)))
        A = mp.matrix([[(x / scale) ** k for k in range(degree + 1)] for x in xs])
        b = mp.matrix([f(x) for x in xs])
        c = mp.lu_solve(A, b)
        return [c[k] / scale ** k for k in range(degree + 1)]


def poly(c, x):
    r = mp.mpf(0)
    for a in reversed(c):
        r = r * x + a
    return r


def worst(c, f, lo, hi, relative=True, n=400):
    m = mp.mpf(0)
    for x in nodes(lo, hi, n) + [mp.mpf(lo), mp.mpf(hi)]:
        v = f(x)
        e = abs(poly(c, x) - v)
        if relative:
            e = e / abs(v) if v != 0 else e
        m = max(m, e)
    return m


TINY = mp.mpf(10) ** -40  # below, a Chebyshev point stands for 0


def through_zero(f, lo, hi, degree, **kw):
    """c with c0 = 0 fitting f(t) ~ t q(t), f(0) = 0."""
    q = interpolate(lambda t: f(t) / t if abs(t) > TINY else mp.diff(f, 0), lo, hi, degree - 1, **kw)
    return [mp.mpf(0)] + q


def with_value(f, lo, hi, degree, value, **kw):
    """c with c0 = value, the rest fitting (f(t) - value)/t."""
    q = interpolate(lambda t: (f(t) - value) / t if abs(t) > TINY else mp.diff(f, 0), lo, hi, degree - 1,
                    **kw)
    return [value] + q


def factor(c):
    """s and the pairs (p_i, q_i) of c as s prod (v^2 + p_i v + q_i)."""
    n = len(c) - 1
    assert n % 2 == 0
    with mp.workdps(150):
        roots = mp.polyroots(list(reversed(c)), maxsteps=400, extraprec=600)
    complex_roots = sorted([r for r in roots if abs(mp.im(r)) > mp.mpf(10) ** -40 and mp.im(r) > 0],
                           key=lambda r: mp.re(r))
    real = sorted([mp.re(r) for r in roots if abs(mp.im(r)) <= mp.mpf(10) ** -40])
    assert 2 * len(complex_roots) + len(real) == n, (len(complex_roots), len(real))
    pairs = [(-2 * mp.re(r), abs(r) ** 2) for r in complex_roots]
    pairs += [(-(real[i] + real[i + 1]), real[i] * real[i + 1]) for i in range(0, len(real), 2)]
    return c[-1], pairs


def factored_value(scale, pairs, v):
    r = scale
    for p, q in pairs:
        r *= v * v + p * v + q
    return r


def report(name, err):
    print(f"{name}: {mp.nstr(err, 3)}", file=sys.stderr)


# --- Groups ---------------------------------------------------------------

def loggamma(x):
    return mp.log(abs(mp.gamma(x)))


def fit_slgamma():
    rows = []
    for k in range(11):
        c = mp.mpf(2) ** (k + 2)
        f = lambda t, c=c: mp.loggamma(c * (1 + t))
        co = interpolate(f, 0, 1, 10)
        report(f"sLGamma binade {k}", worst(co, f, 0, 1))
        rows.append([s(v) for v in co])
    return {"binade": rows}


def fit_stgamma():
    out = []
    c5 = d("5.546450927971236e-46")
    for m in range(6):
        base = 2 if m == 0 else 8 * m
        if m < 5:
            f = lambda t, base=base: mp.gamma(base + t)
            co = interpolate(f, 0, 1, 12)
        else:
            # c Gamma(40 + t) monic: t^12 plus a fit of the rest.
            f = lambda t: c5 * mp.gamma(40 + t)
            rest = interpolate(lambda t: f(t) - t ** 12, 0, 1, 11)
            co = rest + [mp.mpf(1)]
        scale, pairs = factor(co)
        g = lambda t, scale=scale, pairs=pairs: factored_value(scale, pairs, t)
        report(f"sTGamma row {m}", max(abs(g(t) / f(t) - 1) for t in nodes(0, 1, 200)))
        out.append({"scale": s(scale), "p": [s(p) for p, _ in pairs], "q": [s(q) for _, q in pairs]})
    return {"rows": out}


def fit_dlgamma():
    x0 = ext("3FFFBB16C31AB5F1FC00")
    out = {}
    f1 = lambda t: mp.loggamma(1 + t)
    c = through_zero(f1, -0.125, 0.25, 17)
    report("dLGamma about 1", worst(c, f1, -0.125, 0.25))
    out["about_one"] = [s(v) for v in c]
    fm = lambda t: mp.loggamma(x0 + t)
    c = interpolate(fm, mp.mpf(1.25) - x0, mp.mpf(1.75) - x0, 17)
    report("dLGamma about x0", worst(c, fm, mp.mpf(1.25) - x0, mp.mpf(1.75) - x0))
    out["about_minimum"] = [s(v) for v in c]
    f2 = lambda t: mp.loggamma(2 + t)
    c = through_zero(f2, -0.25, 0.25, 17)
    report("dLGamma about 2", worst(c, f2, -0.25, 0.25))
    out["about_two"] = [s(v) for v in c]
    # (x - 2) s prod (x^2 + p x + q) on [2.25, 4).
    fi = lambda x: mp.loggamma(x) / (x - 2)
    c = interpolate(fi, 2.25, 4, 22)
    scale, pairs = factor(c)
    report("dLGamma [2.25, 4)", max(abs(factored_value(scale, pairs, x) / fi(x) - 1) for x in nodes(2.25, 4, 300)))
    out["interval"] = {"scale": s(scale), "p": [s(p) for p, _ in pairs], "q": [s(q) for _, q in pairs]}
    binades = []
    for dd in range(7):
        cc = mp.mpf(2) ** (dd + 2)
        fb = lambda t, cc=cc: mp.loggamma(cc * (1 + t))
        c = interpolate(fb, 0, 1, 22)
        scale, pairs = factor(c)
        report(f"dLGamma binade {dd}", max(abs(factored_value(scale, pairs, t) / fb(t) - 1) for t in nodes(0, 1, 300)))
        binades.append({"scale": s(scale), "p": [s(p) for p, _ in pairs], "q": [s(q) for _, q in pairs]})
    out["binade"] = binades
    # The zero windows: (lo, c, hi), the polynomial through the zero z = c + delta.
    windows = []
    for n, (cl, hl, cr, hr) in enumerate(DLGAMMA_WINDOWS):
        row = []
        for centre, h, degree in ((cl, hl, 16 if n == 0 else 15), (cr, hr, 15)):
            c0 = d(centre)
            h = mp.mpf(h)
            with mp.workdps(80):
                f = lambda t: loggamma(c0 + t)
                delta = mp.findroot(f, mp.mpf(0))
                g = lambda t: f(t) / (t - delta) if abs(t - delta) > h * mp.mpf(10) ** -30 else mp.diff(f, delta)
                q = interpolate(g, -h, h, degree - 1, dps=120)
                co = [-delta * q[0]] + [q[k - 1] - delta * q[k] for k in range(1, degree)] + [q[degree - 1]]
                err = max(abs(poly(co, t) / f(t) - 1) for t in nodes(-h, h, 200) if abs(t - delta) > h / 1000)
            report(f"dLGamma window {n} at {centre}", err)
            row.append([s(v) for v in co])
        windows.append(row)
    out["windows"] = windows
    # The reflection series: s1 .. s6 with s7 .. s14 as published.
    high = [d(v) for v in DLGAMMA_REFLECTION_HIGH]
    S = lambda w: mp.log(mp.sin(mp.pi * mp.sqrt(w)) / (mp.pi * mp.sqrt(w)))
    with mp.workdps(80):
        pts = nodes(mp.mpf(10) ** -30, mp.mpf(1) / 4, 60)
        rows = [[w ** k for k in range(1, 7)] for w in pts]
        rhs = [S(w) - sum(h * w ** (k + 7) for k, h in enumerate(high)) for w in pts]
        # Relative weights: divide each equation by |S(w)|.
        A = mp.matrix([[v / abs(S(w)) for v in r] for r, w in zip(rows, pts)])
        b = mp.matrix([v / abs(S(w)) for v, w in zip(rhs, pts)])
        low = mp.qr_solve(A, b)[0]
        full = [mp.mpf(0)] + [low[k] for k in range(6)] + high
        report("dLGamma reflection", max(abs(poly(full, w) / S(w) - 1) for w in nodes(mp.mpf(10) ** -20, 0.25, 300)))
    out["reflection_low"] = [s(low[k]) for k in range(6)]
    return out


DLGAMMA_WINDOWS = [
    ("-2.7476826467274127", "0.041", "-2.4570247382208006", "0.05"),
    ("-3.955294284858598", "0.006", "-3.14358088834998", "0.02"),
    ("-4.991544640560048", "0.00125", "-4.039361839740537", "0.005"),
    ("-5.998607480080875", "0.0002", "-5.0082181683225935", "0.001"),
    ("-6.999801507890638", "2.75e-5", "-6.001385294453155", "0.0002"),
    ("-7.999975197095821", "3e-6", "-7.000198333407325", "2.75e-5"),
    ("-8.999997244250977", "4e-7", "-8.000024800270682", "3.5e-6"),
    ("-9.99999972442663", "3e-8", "-9.000002755714823", "3.75e-7"),
    ("-10.99999997494789", "3.5e-9", "-10.000000275573013", "3.7e-8"),
    ("-11.999999997912324", "2.25e-10", "-11.000000025052106", "3.5e-9"),
    ("-12.99999999983941", "2e-11", "-12.000000002087676", "2.75e-10"),
    ("-13.99999999998853", "7.5e-13", "-13.00000000016059", "2e-11"),
    ("-14.999999999999236", "4.97e-14", "-14.00000000001147", "1e-12"),
]
DLGAMMA_REFLECTION_HIGH = ["-0.14284882071055655", "-0.12523497868494537", "-0.10890866797245921",
                           "-0.11452384662150583", "-0.024749593136170919", "-0.28483436144791585",
                           "0.30355392106281215", "-0.43920530668000263"]


def fit_dtgamma():
    x0 = ext("3FFFBB16C31AB5F1FC00")
    c11 = ext("3BECBA5D5869211696FF")
    rows = []
    for m in range(12):
        base = 2 if m == 0 else 16 * m
        f = (lambda t, base=base: mp.gamma(base + t)) if m < 11 else (lambda t: c11 * mp.gamma(176 + t))
        c = interpolate(f, 0, 1, 22)
        scale, pairs = factor(c)
        report(f"dTGamma row {m}", max(abs(factored_value(scale, pairs, t) / f(t) - 1) for t in nodes(0, 1, 300)))
        rows.append({"scale": s(scale), "p": [s(p) for p, _ in pairs], "q": [s(q) for _, q in pairs]})
    unit = []
    f = lambda t: mp.gamma(1 + t)
    c = with_value(f, 0, 0.25, 15, mp.mpf(1))
    report("dTGamma [1, 1.25)", worst(c, f, 0, 0.25))
    unit.append([s(v) for v in c])
    f = lambda t: mp.gamma(x0 + t)
    c = interpolate(f, mp.mpf(1.25) - x0, mp.mpf(1.5) - x0, 15)
    report("dTGamma [1.25, 1.5)", worst(c, f, mp.mpf(1.25) - x0, mp.mpf(1.5) - x0))
    unit.append([s(v) for v in c])
    f = lambda t: mp.gamma(1 + t)
    c = interpolate(f, 0.5, 1, 15)
    report("dTGamma [1.5, 2)", worst(c, f, 0.5, 1))
    unit.append([s(v) for v in c])
    g = lambda w: (mp.sin(mp.pi * mp.sqrt(w)) / (mp.pi * mp.sqrt(w)) - 1) / w if w != 0 else -mp.pi ** 2 / 6
    c = interpolate(g, 0, 0.25, 9)
    full = lambda w: 1 + w * poly(c, w)
    report("dTGamma sine", max(abs(full(w) * mp.pi * mp.sqrt(w) / mp.sin(mp.pi * mp.sqrt(w)) - 1)
                               for w in nodes(mp.mpf(10) ** -20, 0.25, 300)))
    return {"rows": rows, "unit": unit, "sine": [s(v) for v in c]}


def scaled_i(order, a):
    return mp.mpf(2) ** 64 * mp.exp(-a) * mp.besseli(order, a)


def fit_bessel_i():
    out = {}
    groups = [
        ("sI0_large", 0, [(14, 36), (36, 92)], 12, 1),
        ("sI1_large", 1, [(16, 40), (40, 92)], 11, 1),
        ("dI0_large", 0, [(12, 42), (42, 150)], 30, 1),
        ("dI1_large", 1, [(14, 45), (45, 150)], 28, 1),
        ("dI0_far", 0, [(150, 325), (325, 714)], 21, 256),
        ("dI1_far", 1, [(150, 325), (325, 714)], 21, 256),
    ]
    for name, order, spans, degree, unit in groups:
        sets = []
        for lo, hi in spans:
            f = lambda v, order=order, unit=unit: scaled_i(order, v * unit)
            c = interpolate(f, mp.mpf(lo) / unit, mp.mpf(hi) / unit, degree, dps=150)
            report(f"{name} ({lo}, {hi}]", worst(c, f, mp.mpf(lo) / unit, mp.mpf(hi) / unit))
            sets.append([s(v) for v in reversed(c)])
        out[name] = sets
    # The series-like zones vary by four orders of magnitude: Remez's
    # exchange for the relative deviation (tools/minimax.py).
    minimax.DIGITS = 80
    f = lambda t: mp.besseli(0, mp.sqrt(t))
    c, _ = minimax.fit(f, 17, 4, 144)
    report("dI0 (2, 12]", worst(c, f, 4, 144))
    out["dI0_small"] = [s(v) for v in reversed(c)]
    f = lambda t: mp.besseli(1, mp.sqrt(t)) / mp.sqrt(t)
    c, _ = minimax.fit(f, 18, 9, 196)
    report("dI1 (3, 14]", worst(c, f, 9, 196))
    out["dI1_small"] = [s(v) for v in reversed(c)]
    return out


def zone(f, centre, lo, hi, degree, value=None):
    """The polynomial in t = x - centre on [lo, hi]: through zero (value
    None) or with the given constant term."""
    tl, th = mp.mpf(lo) - centre, mp.mpf(hi) - centre
    g = lambda t: f(centre + t)
    if value is None:
        c = through_zero(g, tl, th, degree)
    else:
        c = with_value(g, tl, th, degree, value)
    return c, worst(c, g, tl, th, relative=False)


def zeros(kind, order, count):
    fn = mp.besseljzero if kind == "j" else mp.besselyzero
    return [fn(order, k) for k in range(1, count + 1)]


def split(z):
    hi = mp.mpf(float(z))
    return hi, mp.mpf(float(z - hi))


def fit_bessel_j():
    out = {}
    J0 = lambda x: mp.besselj(0, x)
    J1 = lambda x: mp.besselj(1, x)
    # Single precision: zones about the double centres, constant term the
    # value there.
    sj0 = []
    bounds = ["3.8317060470581055", "7.015586853027344", "10.173468589782715", "13.323692321777344",
              "16.470630645751953"]
    centres = ["5.520078110286311", "8.653727912911013", "11.791534439014281", "14.930917708487787"]
    for k in range(4):
        c0 = d(centres[k])
        c, err = zone(J0, c0, bounds[k], bounds[k + 1], 12, J0(c0))
        report(f"sJ0 zone {k}", err)
        sj0.append([s(v) for v in reversed(c)])
    out["sJ0_zone"] = sj0
    c0 = d("2.404825557695773")
    c, err = zone(J0, c0, "0.25", bounds[0], 13, J0(c0))
    report("sJ0 first", err)
    out["sJ0_first"] = [s(v) for v in reversed(c)]
    sj1 = []
    bounds = ["2.404825448989868", "5.520078182220459", "8.653727531433105", "11.791534423828125",
              "14.930917739868164", "18.071063995361328"]
    centres = ["3.8317059702075125", "7.015586669815619", "10.173468135062722", "13.323691936314223",
               "16.470630050877634"]
    for k in range(5):
        c0 = d(centres[k])
        c, err = zone(J1, c0, bounds[k], bounds[k + 1], 12, J1(c0))
        report(f"sJ1 zone {k}", err)
        sj1.append([s(v) for v in reversed(c)])
    out["sJ1_zone"] = sj1
    f = lambda a: J1(a) / a if a != 0 else mp.mpf(0.5)
    c = interpolate(f, 0.25, "2.404825448989868", 11)
    report("sJ1 small", worst([0] + c, J1, 0.25, 2.404825448989868, relative=False))
    out["sJ1_small"] = [s(v) for v in reversed(c)]
    # Double precision: zones about the exact zeros, in two parts.
    jz0, jz1 = zeros("j", 0, 12), zeros("j", 1, 12)
    z = jz0[0]
    hi, lo = split(z)
    c = through_zero(lambda t: J0(z + t), -z, jz1[0] - z, 20)
    report("dJ0 first", worst(c, lambda t: J0(z + t), -z, jz1[0] - z, relative=False))
    out["dJ0_first"] = {"centre": [s(hi), s(lo)], "c": [s(v) for v in c]}
    rows = []
    for k in range(1, 12):
        z = jz0[k]
        hi, lo = split(z)
        c = through_zero(lambda t, z=z: J0(z + t), jz1[k - 1] - z, jz1[k] - z, 19)
        report(f"dJ0 zone {k}", worst(c, lambda t, z=z: J0(z + t), jz1[k - 1] - z, jz1[k] - z, relative=False))
        rows.append({"centre": [s(hi), s(lo)], "c": [s(v) for v in c]})
    out["dJ0_zone"] = rows
    f = lambda q: J1(mp.sqrt(q)) / mp.sqrt(q) if q != 0 else mp.mpf(0.5)
    c = interpolate(f, 0, jz0[0] ** 2, 9)
    report("dJ1 first", worst(c, f, 0, jz0[0] ** 2))
    out["dJ1_first"] = [s(v) for v in reversed(c)]
    rows = []
    for k in range(11):
        z = jz1[k]
        hi, lo = split(z)
        c = through_zero(lambda t, z=z: J1(z + t), jz0[k] - z, jz0[k + 1] - z, 19)
        report(f"dJ1 zone {k + 1}", worst(c, lambda t, z=z: J1(z + t), jz0[k] - z, jz0[k + 1] - z, relative=False))
        rows.append({"centre": [s(hi), s(lo)], "c": [s(v) for v in c]})
    out["dJ1_zone"] = rows
    return out


def fit_bessel_y():
    out = {}
    Y0 = lambda x: mp.bessely(0, x)
    Y1 = lambda x: mp.bessely(1, x)
    # Single precision.
    def szone(f, centre, lo, hi, degree):
        c0 = d(centre)
        c, err = zone(f, c0, lo, hi, degree, f(c0))
        return [s(v) for v in reversed(c)], err
    far, mid = [], []
    for centre, lo, hi in (("13.361097473872764", "11.749155044555664", "14.897441864013672"),
                           ("16.50092244152809", "14.897441864013672", "18.04340171813965")):
        c, err = szone(Y0, centre, lo, hi, 12)
        report(f"sY0 about {centre}", err)
        far.append(c)
    for centre, lo, hi in (("7.086051060301773", "5.429680824279785", "8.5960054397583"),
                           ("10.222345043496418", "8.5960054397583", "11.749155044555664")):
        c, err = szone(Y0, centre, lo, hi, 13)
        report(f"sY0 about {centre}", err)
        mid.append(c)
    out["sY0_far"], out["sY0_mid"] = far, mid
    c, err = szone(Y0, "3.957678419314858", "2.197141408920288", "5.429680824279785", 17)
    report("sY0 second", err)
    out["sY0_second"] = c
    c, err = szone(Y0, "0.8935769662791675", "0.6000000238418579", "2.197141408920288", 20)
    report("sY0 first", err)
    out["sY0_first"] = c
    sy1 = []
    for centre, lo, hi, degree in (("18.043402276727857", "16.50092315673828", "19.64130973815918", 13),
                                   ("14.897442128336726", "13.36109733581543", "16.50092315673828", 12),
                                   ("11.749154830839881", "10.222345352172852", "13.36109733581543", 13),
                                   ("8.596005868331169", "7.086050987243652", "10.222345352172852", 12),
                                   ("5.429681040794135", "3.9576783180236816", "7.086050987243652", 13),
                                   ("2.197141326031017", "1.7699999809265137", "3.9576783180236816", 15)):
        c, err = szone(Y1, centre, lo, hi, degree)
        report(f"sY1 about {centre}", err)
        sy1.append(c)
    out["sY1_zone"] = sy1
    # Double precision.
    yz0, yz1 = zeros("y", 0, 13), zeros("y", 1, 12)
    z = yz0[0]
    D = [d(v) for v in ("0.8750911318316285", "2.5202039077288765", "2.3992936936300318", "0.7543610218739375")]
    f = lambda t: Y0(z + t) * poly(D, t)
    c = through_zero(f, mp.mpf("0.6") - z, mp.mpf("1.2") - z, 17)
    report("dY0 first zero (numerator)", worst(c, f, mp.mpf("0.6") - z, mp.mpf("1.2") - z, relative=False))
    out["dY0_first_num"] = [s(v) for v in reversed(c)]
    out["dY0_first_zero"] = [s(v) for v in split(z)]
    def about(f, centre, lo, hi, degree, value):
        c, err = zone(f, centre, lo, hi, degree, value)
        return [s(v) for v in c], err
    c, err = about(Y0, mp.mpf("1.2"), "1.2", yz1[0], 26, Y0(mp.mpf("1.2")))
    report("dY0 about 1.2", err)
    out["dY0_zone12"] = c
    c, err = about(Y0, mp.mpf(3), yz1[0], 3, 17, Y0(mp.mpf(3)))
    report("dY0 about 3", err)
    out["dY0_zone3"] = c
    c, err = about(Y0, mp.mpf("3.875"), 3, "3.875", 16, Y0(mp.mpf("3.875")))
    report("dY0 about 3.875", err)
    out["dY0_zone3875"] = c
    rows = []
    for k, degree, lo, hi in ((1, 18, mp.mpf("3.875"), yz1[1]), (2, 21, yz1[1], yz1[2])):
        zk = yz0[k]
        c, err = about(Y0, zk, lo, hi, degree, None)
        report(f"dY0 zone about {mp.nstr(zk, 8)}", err)
        rows.append({"centre": [s(v) for v in split(zk)], "c": c})
    for k in range(3, 12):
        zk = yz0[k]
        c, err = about(Y0, zk, yz1[k - 1], yz1[k], 19, None)
        report(f"dY0 zone {k}", err)
        rows.append({"centre": [s(v) for v in split(zk)], "c": c})
    out["dY0_zones"] = rows
    # Y1: rational zones about its first two zeros, the published
    # denominators; then zones 2 to 11.
    dens = [["0.45635271585366755", "0.4933460866610207", "0.1740046950423612", "0.02097962059137405",
             "0.0006743053355091314", "0.00010931864597132347"],
            ["0.9801902786752182", "0.17497976182465833", "0.0027864422280827754", "0.000725520100723747",
             "3.372083884747967e-07", "1.8667356011679098e-07"]]
    rat = []
    for k, (lo, hi) in enumerate(((mp.mpf("1.77"), yz0[1]), (yz0[1], yz0[2]))):
        zk = yz1[k]
        Dk = [d(v) for v in dens[k]]
        f = lambda t, zk=zk, Dk=Dk: Y1(zk + t) * poly(Dk, t)
        c = through_zero(f, lo - zk, hi - zk, 15)
        report(f"dY1 rational {k}", worst(c, f, lo - zk, hi - zk, relative=False))
        rat.append({"centre": [s(v) for v in split(zk)], "num": [s(v) for v in reversed(c)]})
    out["dY1_rational"] = rat
    rows = []
    for k in range(2, 12):
        zk = yz1[k]
        c, err = about(Y1, zk, yz0[k], yz0[k + 1], 19, None)
        report(f"dY1 zone {k}", err)
        rows.append({"centre": [s(v) for v in split(zk)], "c": [s(v) for v in reversed([mp.mpf(x) for x in c])]})
    out["dY1_zones"] = rows
    # The logarithm: d5 .. d13 with the published d2 .. d4, d14 .. d20, e.
    fixed = {2: "-0.4999999999999991", 3: "0.33333333333341464", 4: "-0.2500000000005484",
             14: "-0.07126133219746444", 15: "0.0679631504560489", 16: "-0.06428619092567435",
             17: "0.049372100856709435", 18: "-0.04406007552614386", 19: "0.08896760318984483",
             20: "-0.08938828174753718"}
    e = d("-4.543357331245117e-17")
    with mp.workdps(80):
        pts = nodes(mp.mpf(-1) / 3, mp.mpf(1) / 3, 80)
        def known(f):
            return (1 + e) * f + sum(d(v) * f ** k for k, v in fixed.items())
        A = mp.matrix([[f ** k / abs(mp.log1p(f)) for k in range(5, 14)] for f in pts])
        b = mp.matrix([(mp.log1p(f) - known(f)) / abs(mp.log1p(f)) for f in pts])
        sol = mp.qr_solve(A, b)[0]
        err = max(abs((known(f) + sum(sol[k - 5] * f ** k for k in range(5, 14))) / mp.log1p(f) - 1)
                  for f in nodes(mp.mpf(-1) / 3, mp.mpf(1) / 3, 400) if f != 0)
    report("Y logarithm", err)
    out["y_log"] = [s(sol[k]) for k in range(9)]
    return out


GROUPS = {"sLGamma": fit_slgamma, "sTGamma": fit_stgamma, "dLGamma": fit_dlgamma, "dTGamma": fit_dtgamma,
          "I": fit_bessel_i, "J": fit_bessel_j, "Y": fit_bessel_y}


def main():
    wanted = sys.argv[1:] or list(GROUPS)
    data = {}
    if os.path.exists(OUT):
        with open(OUT) as f:
            data = json.load(f)
    for name in wanted:
        print(f"-- {name}", file=sys.stderr)
        data[name] = GROUPS[name]()
        with open(OUT, "w") as f:
            json.dump(data, f, indent=1, sort_keys=True)
            f.write("\n")


if __name__ == "__main__":
    main()
