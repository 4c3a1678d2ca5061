// Negative binomial variates (failures before the a-th success): inversion
// of a cached cumulative table for small modes and means; patchwork rejection
// for modes of 100 and more while its float candidates fall evenly on every
// count, in a single-precision (narrow) variant and a double-precision (wide)
// one where the narrow one's arithmetic falls short; and a gamma-Poisson
// mixture for every larger mean (where the table's walk would grow with the
// mean, or float candidates would miss or misweigh counts).  The set-up of the
// regime in use lives in chunk 4; the mixture keeps none.
#include <cmath>

#include "cvn_stats.h"
#include "frame/export.h"
#include "rng/distributions/exact.h"
#include "rng/distributions/frame.h"

namespace cvn::rng::dist {
namespace {

constexpr int32_t kChunkBytes = 1328;
constexpr float kCap = 2147483520.0f;       // the largest float below 2^31
constexpr double kTop = 2147483647.0;       // the largest count, where values saturate

bool keyed(const void *block, double a, double p) {
  return load<double>(block, 0) == a && load<double>(block, 8) == p;
}

// ---------------------------------------------------------------------------
// Inversion: T[i] at 16 + 8i.

int inversion(QstStreamState *stream, int n, int *r, double a, double p, double q, double mode, void *block) {
  const double tm = std::trunc(mode);
  const int E = tm > 0 ? int(tm) : 0, G = E + 64;
  double f0;
  {
    KeepDenormals keep;
    using Kernel = void (*)(int, const double *, double, double *);
    reinterpret_cast<Kernel>(cvn_xel_kernel_dPowx_ttab[XEL_SLOT_HA])(1, &p, a, &f0);
  }
  double *T = reinterpret_cast<double *>(static_cast<char *>(block) + 16);
  if (!keyed(block, a, p)) {
    double sum = 0, f = f0, x = 0;
    for (int i = 0; i < G; ++i) {
      sum = sum + f;
      T[i] = sum;
      f = ((q * f) * (a + x)) / (x + 1);
      x = x + 1;
    }
    store<double>(block, 0, a);
    store<double>(block, 8, p);
  }
  if (n <= 0) return 0;
  return in_blocks<double, 2048>(stream, n, [&](const double *w, int m, int done) {
    for (int i = 0; i < m; ++i) {
      const double u = w[i];
      int x = search_from_mode(T, E, G, u);
      if (x >= G) {
        // Past the table: ended where the sum stops growing (rounding can
        // keep it at or below u for good), and within the 32-bit range.
        double N = G - 1, O = T[G - 1], g = T[G - 1] - T[G - 2];
        for (;;) {
          g = ((q * (a + N)) * g) / (N + 1);
          const double next = O + g;
          N = N + 1;
          if (!(next > O) || u < next || N >= 2147483647.0) break;
          O = next;
        }
        x = saturate_trunc(N);
      }
      r[done + i] = x;
    }
  });
}

// ---------------------------------------------------------------------------
// Patchwork rejection, in F = double (wide) or float (narrow).

struct Setup {
  double m;
  double P[5];
  double down[64], up[64];
  double lwm;
  double par[26];
};

// The log weight of the density at k >= 0 for rm, q and rmq = rm q: up to a
// constant, ln f(k) with the log-gamma ratio of f by Stirling's series.  Below
// 16 the series is off by up to a tenth (and infinite at 0), so there the
// same weight comes from the log-gamma function itself:
// ln G(k + rm + 1) - ln G(k + 1) + rm + (k + 1/2) ln q.
double lw(double k, double rm, double q, double rmq) {
  if (k < 16) {
    int sign;
    return (lgamma_r(k + rm + 1, &sign) - lgamma_r(k + 1, &sign) + rm) + (k + 0.5) * __qstdLn(q);
  }
  const double y = rm + k, ik = 1 / k, iy = 1 / y;
  return (k + 0.5) * __qstdLn(fma(ik, rmq, q)) + ik * (1.0 / 12 - (ik * ik) * (1.0 / 360 - 1 / (1260 * k * k))) -
         iy * (1.0 / 12 + (iy * iy) * (1.0 / 360 + 1 / (1260 * y * y))) + rm * __qstdLn(y);
}

template <class F>
constexpr size_t kOffM = 16;
template <class F>
constexpr size_t kOffP = sizeof(F) == 8 ? 24 : 20;
template <class F>
constexpr size_t kOffDown = sizeof(F) == 8 ? 64 : 40;
template <class F>
constexpr size_t kOffUp = sizeof(F) == 8 ? 576 : 296;
template <class F>
constexpr size_t kOffLw = sizeof(F) == 8 ? 1088 : 552;
template <class F>
constexpr size_t kOffPar = sizeof(F) == 8 ? 1096 : 556;

template <class F>
void write_setup(void *block, const Setup &s) {
  store<F>(block, kOffM<F>, F(s.m));
  for (int i = 0; i < 5; ++i) store<F>(block, kOffP<F> + i * sizeof(F), F(s.P[i]));
  for (int j = 0; j < 64; ++j) {
    store<F>(block, kOffDown<F> + j * sizeof(F), F(s.down[j]));
    store<F>(block, kOffUp<F> + j * sizeof(F), F(s.up[j]));
  }
  store<F>(block, kOffLw<F>, F(s.lwm));
  for (int i = 0; i < 26; ++i) store<F>(block, kOffPar<F> + i * sizeof(F), F(s.par[i]));
}

template <class F>
void read_setup(const void *block, Setup &s) {
  s.m = load<F>(block, kOffM<F>);
  for (int i = 0; i < 5; ++i) s.P[i] = load<F>(block, kOffP<F> + i * sizeof(F));
  for (int j = 0; j < 64; ++j) {
    s.down[j] = load<F>(block, kOffDown<F> + j * sizeof(F));
    s.up[j] = load<F>(block, kOffUp<F> + j * sizeof(F));
  }
  s.lwm = load<F>(block, kOffLw<F>);
  for (int i = 0; i < 26; ++i) s.par[i] = load<F>(block, kOffPar<F> + i * sizeof(F));
}

// The mode value rm q / p: in double (wide), or from single-precision rm and
// q (narrow).
template <class F>
double mode_value(double a, double p) {
  const double rm = a - 1, q = 1 - p;
  if constexpr (sizeof(F) == 8)
    return rm * q / p;
  else
    return float(double(float(rm)) * double(float(q)) / p);
}

template <class F>
void build_setup(double a, double p, Setup &s) {
  const double rm = a - 1, q = 1 - p, rmq = rm * q;
  const double mv = mode_value<F>(a, p);
  s.m = std::trunc(mv);
  const double m = s.m;
  double g = 1, x = m + 1;
  for (int j = 0; j < 64; ++j, x += 1) s.up[j] = g = g * ((q * (rm + x)) / x);
  g = 1;
  x = m;
  for (int j = 0; j < 64; ++j, x -= 1) s.down[j] = g = g * (x / (q * (rm + x)));
  const double D = __qstdSqrt(mv / p + 0.25);
  double k2 = std::trunc(mv - 0.5 - D);
  const double c4 = mv - 0.5 + D, f4 = __qstdFloor(c4);
  const double k4 = f4 + (f4 != c4 ? 1 : 0);
  s.lwm = lw(m, rm, q, rmq);
  if constexpr (sizeof(F) == 4) s.lwm = float(s.lwm);
  double k1real = (k2 + 1) + q * (rm + k2) / (k2 - q * (rm + k2)), k1 = std::trunc(k1real);
  const double k5real = k4 + (k4 + 1) / ((k4 + 1) - q * (a + k4)), k5 = std::trunc(k5real);
  // The left trapezoid and tail need room below the inflection point: with
  // (a - 1) q below about 1 (a near 2 or below, k2 < 1) or a tail that would
  // start below 1, f has no finite geometric tail left of k1.  Then the
  // centre reaches down to 0 and the left regions are empty (zero area,
  // never chosen); its hat of height 1 covers f(0 .. m) since f(m) is the
  // largest value.
  const bool left = k2 >= 1 && k1real >= 1;
  if (!left) k2 = -1, k1real = 0, k1 = 0;
  auto ratio = [&](double k) {
    const double dist = k - m;
    if (dist == 0) return 1.0;
    if (dist >= 1 && dist <= 64) return s.up[int(dist) - 1];
    if (dist <= -1 && dist >= -64) return s.down[int(-dist) - 1];
    return vm1<double>(Fn::Exp, XEL_SLOT_HA, lw(k, rm, q, rmq) - lw(m, rm, q, rmq));
  };
  const double F4 = ratio(k4), F5 = ratio(k5);
  const double F2 = left ? ratio(k2) : 0, F1 = left ? ratio(k1) : 0;
  const double F5m = F5 * k5 / (q * (rm + k5)), F1p = left ? (q * F1 * (a + k1)) / (k1 + 1) : 0;
  const double r1 = left ? q * (rm + k1) / k1 : 1, r5 = q * (a + k5) / (k5 + 1);
  double base[2] = {r5, r1}, e[2] = {k5real - 1 - k5, k1real - k1};
  vm_dpow(XEL_SLOT_HA, 2, base, e, e);
  const double H5 = F5 * e[0], H1 = F1 * e[1];
  const double lr1 = __qstdLn(r1), lr5 = __qstdLn(r5);
  const double A[5] = {k4 - (k2 + 1), (k5real - k4) * (0.5 * F4 + F5m), ((k2 + 1) - k1real) * (0.5 * F2 + F1p),
                       -H5 / lr5, left ? H1 / lr1 : 0};
  const double T = (((A[0] + A[1]) + A[2]) + A[3]) + A[4];
  double cum = 0;
  for (int i = 0; i < 5; ++i) s.P[i] = (cum += A[i]) / T;
  const double c = F5m / F4, d5 = k5real - k4, cp = F1p / F2, d1 = (k2 + 1) - k1real;
  double *v = s.par;
  v[0] = T;
  v[1] = k2 + 1;
  v[2] = (1 - F4) / (m - k4);
  v[3] = 1 - m * v[2];
  v[4] = (1 - F2) / (m - k2);
  v[5] = 1 - (m + 1) * v[4];
  v[6] = (1 + 2 * c) / (s.P[1] - s.P[0]);
  v[7] = c * c - s.P[0] * v[6];
  v[8] = c * d5 + k5real;
  v[9] = d5;
  v[10] = F4;
  v[11] = -F4 / d5;
  v[12] = F4 * k5real / d5;
  v[20] = 1 / lr5;
  v[21] = k5real;
  v[22] = H5 / (s.P[3] - s.P[2]);
  if (left) {
    v[13] = (1 + 2 * cp) / (s.P[2] - s.P[1]);
    v[14] = cp * cp - s.P[1] * v[13];
    v[15] = k1real - cp * d1;
    v[16] = -d1;
    v[17] = F2;
    v[18] = F2 / d1;
    v[19] = -k1real * F2 / d1;
    v[23] = 1 / lr1;
    v[24] = k1real;
    v[25] = H1 / (s.P[4] - s.P[3]);
  } else {
    for (int i = 13; i <= 25; ++i)
      if (i <= 19 || i >= 23) v[i] = 0;
    // The left chord through (0, f(-1) = 0) and (m + 1, 1) lies under f
    // shifted by one when a <= 2: (x + 1) / (m + 1) <= f(x)/f(m) for x <= m,
    // since G(x + a)/G(x + 2) falls and q^(x - m) >= 1.  For a above 2, f
    // is convex near 0 and no chord is used (every left candidate is tested
    // exactly).
    if (!(a <= 2)) v[4] = v[5] = 0;
  }
}

// A stored set-up is used only when it is the one of these parameters as far
// as can be told cheaply: its mode, ordered probabilities ending at 1,
// ratios within [0, 2] and finite region parameters.
template <class F>
bool usable(const Setup &s, double a, double p) {
  if (s.m != double(F(std::trunc(mode_value<F>(a, p))))) return false;
  double last = 0;
  for (double P : s.P) {
    if (!(P >= last && P <= 1.0001)) return false;
    last = P;
  }
  if (!(s.P[4] >= 0.9999)) return false;
  for (int j = 0; j < 64; ++j)
    if (!(s.down[j] >= 0 && s.down[j] <= 2 && s.up[j] >= 0 && s.up[j] <= 2)) return false;
  for (double v : s.par)
    if (!std::isfinite(v)) return false;
  return std::isfinite(s.lwm) && s.par[0] > 0;
}

template <class F>
int patchwork(QstStreamState *stream, int n, int *r, double a, double p, void *block) {
  CallbackMode cb(_qstsRngBetaErrorCallBack);
  Setup s;
  bool rebuild = !keyed(block, a, p);
  if (!rebuild) {
    read_setup<F>(block, s);
    rebuild = !usable<F>(s, a, p);
  }
  if (rebuild) {
    build_setup<F>(a, p, s);
    write_setup<F>(block, s);
    store<double>(block, 0, a);
    store<double>(block, 8, p);
  }
  read_setup<F>(block, s);  // the precision the variant works in
  if (n <= 0) return 0;

  constexpr bool wide = sizeof(F) == 8;
  const double rm = a - 1, q = 1 - p;
  // The log test's parameters: the double values, or float-rounded ones.
  const double lrm = wide ? rm : double(float(rm)), lq = wide ? q : double(float(q)), lrmq = lrm * lq;
  const double m = s.m;
  const F T = F(s.par[0]), k2p = F(s.par[1]), sR = F(s.par[2]), iR = F(s.par[3]), sL = F(s.par[4]),
          iL = F(s.par[5]), a1 = F(s.par[6]), b1 = F(s.par[7]), x1 = F(s.par[8]), d5 = F(s.par[9]),
          F4 = F(s.par[10]), s1 = F(s.par[11]), i1 = F(s.par[12]), a2 = F(s.par[13]), b2 = F(s.par[14]),
          x2 = F(s.par[15]), nd1 = F(s.par[16]), F2 = F(s.par[17]), s2 = F(s.par[18]), i2 = F(s.par[19]),
          ilr5 = F(s.par[20]), k5 = F(s.par[21]), h3 = F(s.par[22]), ilr1 = F(s.par[23]), k1 = F(s.par[24]),
          h4 = F(s.par[25]);
  const F P[5] = {F(s.P[0]), F(s.P[1]), F(s.P[2]), F(s.P[3]), F(s.P[4])};
  // x y + z: rounded once in double then to float (wide), or fused in float.
  auto mad = [](F x, F y, F z) -> float {
    if constexpr (wide)
      return float(x * y + z);
    else
      return fmaf(x, y, z);
  };

  constexpr int kPairs = 1024;
  alignas(32) float w[2 * kPairs], t[kPairs];
  int region[kPairs], slot[kPairs];
  int status = 0;
  RejectionRun run;
  for (int stored = 0; stored < n;) {
    const int cnt = n - stored < kPairs ? n - stored : kPairs;
    const int before = stored;
    status = uniform<float>(stream, 2 * cnt, w, 0.0f, 1.0f);
    if (status < 0) return status;
    // Regions; the trapezoids' roots and the tails' logarithms, each one
    // kernel call over the pairs that need it.
    int roots = 0, logs = 0;
    alignas(32) float rootArg[kPairs];
    for (int i = 0; i < cnt; ++i) {
      const F u = w[2 * i];
      region[i] = u <= P[0] ? 0 : u <= P[1] ? 1 : u <= P[2] ? 2 : u <= P[3] ? 3 : 4;
      if (region[i] == 1 || region[i] == 2) {
        slot[i] = roots;
        rootArg[roots++] = region[i] == 1 ? mad(u, a1, b1) : mad(u, a2, b2);
      }
    }
    for (int i = 0; i < cnt; ++i)
      if (region[i] >= 3) {
        slot[i] = logs;
        t[logs++] = w[2 * i + 1];
      }
    vm<float>(Fn::Sqrt, XEL_SLOT_LA, roots, rootArg, rootArg);
    vm<float>(Fn::Ln, XEL_SLOT_LA, logs, t, t);
    for (int i = 0; i < cnt; ++i) {
      const F u = w[2 * i], v = w[2 * i + 1];
      float x, vp, chord = 0;
      bool chordTest = true;
      switch (region[i]) {
        case 0:
          x = mad(u, T, k2p);
          vp = float(v);
          chord = x > m + 0.5 ? mad(x, sR, iR) : mad(x, sL, iL);
          break;
        case 1: {
          const F sq = rootArg[slot[i]];
          x = mad(-sq, d5, x1);
          vp = float(F(F4 * sq) * v);
          chord = mad(x, s1, i1);
          break;
        }
        case 2: {
          const F sq = rootArg[slot[i]];
          x = mad(-sq, nd1, x2);
          vp = float(F(F2 * sq) * v);
          chord = mad(x, s2, i2);
          break;
        }
        case 3:
          x = mad(t[slot[i]], ilr5, k5);
          vp = float(F(h3 * F(u - P[2])) * v);  // u - P3
          chordTest = false;
          break;
        default:
          x = mad(t[slot[i]], ilr1, k1);
          vp = float(F(h4 * F(u - P[3])) * v);  // u - P4
          chordTest = false;
          break;
      }
      if (wide && x > kCap) x = kCap;
      const float X = std::trunc(x);
      bool accept = chordTest && vp <= chord;
      if (!accept) {
        if (region[i] == 4 && (wide ? X < 0 : x < 0)) continue;
        if (X == float(m)) {
          accept = true;
        } else if (X > m && X <= m + 64) {
          accept = vp <= float(s.up[int64_t(X - m) - 1]);
        } else if (X < m && X >= m - 64) {
          accept = vp <= float(s.down[int64_t(m - X) - 1]);
        } else {
          accept = double(__qstsLn(vp)) <= lw(X, lrm, lq, lrmq) - s.lwm;
        }
      }
      // Negative candidates and (narrow) those beyond the 32-bit range are
      // not stored.
      if (accept && X >= 0 && X < 2147483648.0f) r[stored++] = int(X);
    }
    if (run.starved(cnt, stored - before)) return negbinomial_by_inversion(stream, n - stored, r + stored, a, p);
  }
  return status;
}

// ---------------------------------------------------------------------------
// Gamma-Poisson mixture: a Poisson count of mean G q / p, G a standard gamma
// variate of shape a, is negative binomial (a, p).  The gamma variates come
// from the library's gamma routine, the Poisson counts from inversion below a
// mean of 10 and from transformed rejection with a squeeze above (about 2.3
// uniforms a count at any mean), so the cost of a variate does not grow with
// the mean; counts beyond 2^31 - 1 saturate.

// ln of the Poisson probability of the count k at mean lambda: Stirling's
// terms and the deviance of k from lambda, so that counts near 2^31 keep
// their digits.
double poisson_ln_pmf(double k, double lambda) {
  if (k == 0) return -lambda;
  double rest;  // ln k! - ((k + 1/2) ln k - k + ln sqrt(2 pi))
  if (k < 16) {
    int sign;
    rest = lgamma_r(k + 1, &sign) - ((k + 0.5) * std::log(k) - k + 0.91893853320467274178);
  } else {
    const double i = 1 / k, i2 = i * i;
    rest = i * (1.0 / 12 - i2 * (1.0 / 360 - i2 * (1.0 / 1260 - i2 * (1.0 / 1680))));
  }
  const double deviance = k * std::log1p((k - lambda) / lambda) + (lambda - k);
  return -rest - 0.5 * std::log(2 * M_PI * k) - deviance;
}

// The count of the pair (u, v) at mean lambda >= 10 by Hormann's transformed
// rejection with squeeze, or -1 when the pair is refused: the candidate is
// floor((2 a / us + b) U + lambda + 0.43) for U = u - 1/2, us = 1/2 - |U|,
// the inverse of a hat of the form a / us^2 + b.  The squeeze accepts about
// 86% of the pairs outright; the rest are tested against the probability.
double poisson_ptrs(double lambda, double u, double v) {
  const double b = 0.931 + 2.53 * std::sqrt(lambda), a = -0.059 + 0.02483 * b;
  const double U = u - 0.5, us = 0.5 - std::fabs(U);
  const double k = std::floor((2 * a / us + b) * U + lambda + 0.43);
  if (us >= 0.07 && v <= 0.9277 - 3.6224 / (b - 2)) return k;
  if (k < 0 || (us < 0.013 && v > us)) return -1;
  const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
  return std::log(v * invAlpha / (a / (us * us) + b)) <= poisson_ln_pmf(k, lambda) ? k : -1;
}

// The Poisson count of uniform u at mean lambda < 10: the smallest k whose
// cumulative probability exceeds u, ended where the sum stops growing.
int poisson_small(double lambda, double u) {
  int k = 0;
  double f = std::exp(-lambda), F = f;
  while (!(u < F)) {
    ++k;
    f *= lambda / k;
    const double next = F + f;
    if (!(next > F)) break;
    F = next;
  }
  return k;
}

// Means this far beyond 2^31 - 1 leave no count below it (and an infinite or
// undefined mean is one of them).
bool beyond_counts(double lambda) {
  return !(lambda < 0x1p40) || lambda - kTop > 64 * std::sqrt(lambda) + 64;
}

int mixture(QstStreamState *stream, int n, int *r, double a, double p) {
  const double q = 1 - p;
  constexpr int kBatch = 1024;
  alignas(32) double lambda[kBatch], w[2 * kBatch];
  int small[kBatch], large[kBatch];
  int status = 0;
  RejectionRun run;
  for (int done = 0; done < n;) {
    const int m = n - done < kBatch ? n - done : kBatch;
    int *out = r + done;
    status = _qstdRngGamma(0, stream, m, lambda, a, 0.0, 1.0);
    if (status < 0) return status;
    int ns = 0, nl = 0;
    for (int i = 0; i < m; ++i) {
      lambda[i] = lambda[i] * q / p;  // (G q) / p: finite for a G that is small where 1 / p is not
      if (lambda[i] < 10)
        small[ns++] = i;
      else if (beyond_counts(lambda[i]))
        out[i] = INT32_MAX;
      else
        large[nl++] = i;
    }
    if (ns) {
      status = uniform<double>(stream, ns, w, 0, 1);
      if (status < 0) return status;
      for (int j = 0; j < ns; ++j) out[small[j]] = poisson_small(lambda[small[j]], w[j]);
    }
    // Rounds of one pair for each count still missing.
    while (nl) {
      status = uniform<double>(stream, 2 * nl, w, 0, 1);
      if (status < 0) return status;
      int missing = 0;
      for (int j = 0; j < nl; ++j) {
        const int i = large[j];
        const double k = poisson_ptrs(lambda[i], w[2 * j], w[2 * j + 1]);
        if (k >= 0)
          out[i] = saturate_trunc(k);
        else
          large[missing++] = i;
      }
      if (run.starved(nl, nl - missing)) {
        for (int j = 0; j < missing; ++j) {
          status = negbinomial_by_inversion(stream, 1, out + large[j], a, p);
          if (status < 0) return status;
        }
        return negbinomial_by_inversion(stream, n - done - m, out + m, a, p);
      }
      nl = missing;
    }
    done += m;
  }
  return status;
}

// ---------------------------------------------------------------------------
// Choice of the regime.

// Whether the narrow variant's arithmetic is close enough to the density
// here.  Its log test weighs candidates with rm and q rounded to float
// against a log weight of the mode stored as a float; for small p (q loses
// the digits of p) or large shapes (the log weights grow with a ln m) that
// moves the test's threshold by up to a whole unit.  It is used where the
// threshold moves by at most 2^-12 at either end of the mode +- 8 standard
// deviations (the shift grows with the candidate); elsewhere the wide
// variant, which does the same in double, takes its place.
bool narrow_is_accurate(double a, double p) {
  const double rm = a - 1, q = 1 - p, rmq = rm * q;
  const double m = std::trunc(mode_value<float>(a, p)), sd = std::sqrt(a * q) / p;
  const double lwm = lw(m, rm, q, rmq), stored = float(lwm);
  const double frm = float(rm), fq = float(q), frmq = frm * fq;
  double worst = 0;
  const double ends[2] = {std::trunc(m - 8 * sd), std::trunc(m + 8 * sd)};
  for (double x : ends) {
    if (x < 16) x = 16;
    const double shift = (lw(x, frm, fq, frmq) - stored) - (lw(x, rm, q, rmq) - lwm);
    if (!(std::fabs(shift) <= worst)) worst = std::fabs(shift);
  }
  return worst <= 0x1p-12;
}

// Whether the patchwork's float candidates give each count its probability.
// Both variants place candidates with float uniforms (steps of 2^-24, 2^-25
// below 1/2) over a hat of area T, about 3 sd in units of f(m), and round
// each candidate to float; a count gets the candidates whose float value
// truncates to it.  Two things move a count's share off its due:
// - the uniforms' step: a count under a hat of height h gets h / (T 2^-24)
//   of them, give or take one, so its share is off by up to T 2^-24 / h,
//   some 8 T 2^-24 at the trapezoids' outer ends (h about 1/7 there);
// - the candidate's rounding: with float steps s near a count, every share
//   is shifted by s/2, a count 2^j where the step doubles is short by s/2,
//   and from 2^24 on odd counts never appear.
// Summing the shares of every float uniform per count bears this out: off
// by 1.7e-4 at a = 300, p = 0.1 (sd 164), 0.6% at a mode of 10^5, a quarter
// at modes near 2^23, a half at sd 10^5.  Float serves where both stay
// within 2^-12, the bound the narrow variant's log test is held to: sd up
// to 170, and the counts within 8 sd of the mode below 2^12, where float
// steps are 2^-12 of a count or less.  Elsewhere the mixture serves: its
// Poisson candidates come from double uniforms around a mean that the gamma
// variate spreads, so no count is missed or misweighed.
bool float_is_exact(double mode, double sd) { return 24 * sd <= 0x1p12 && mode + 8 * sd < 0x1p12; }

// Below this mean the inversion's walk past its table stays short; the
// inversion and the mixture take about the same time a variate at a mean of
// 30 (shapes of 1 and more; below, the mixture is faster from smaller means on).
constexpr double kMixtureMean = 32;

int negbinomial(QstStreamState *stream, int n, int *r, double a, double p) {
  // Outside a > 0, 0 < p <= 1 there is no distribution to draw from.
  if (!(a > 0) || !(p > 0 && p <= 1)) return QST_RC_BAD_ARGUMENT;
  void *block = chunk_of_size(stream, QST_CHUNK_NEGBINOMIAL_SETUP, kChunkBytes);
  if (!block) {
    const int status = attach_chunk(stream, QST_CHUNK_NEGBINOMIAL_SETUP, kChunkBytes, &block);
    if (status < 0) return status;
  }
  const double q = 1 - p, mean = a * q / p, mode = fma(a, q, -q) / p, sd = std::sqrt(a * q) / p;
  // The regime depends on (a, p) alone, so a key that matches always finds
  // the layout of the same regime; the mixture leaves the block as it is.
  // Where the narrow variant gives way to the wide one, a block laid out by
  // the narrow one fails the wide one's check of its mode and is rebuilt.
  if (mode >= 100 && float_is_exact(mode, sd))
    return narrow_is_accurate(a, p) ? patchwork<float>(stream, n, r, a, p, block)
                                    : patchwork<double>(stream, n, r, a, p, block);
  // A mode of 100 or more has a mean above it.
  if (mean >= kMixtureMean) return mixture(stream, n, r, a, p);
  return inversion(stream, n, r, a, p, q, mode, block);
}

}  // namespace
}  // namespace cvn::rng::dist

CVN_EXPORT int _qstiRngNegbinomial(int, QstStreamState *stream, int n, int *r, double a, double p) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = cvn::rng::dist::null_pointers(stream, n, r)) return refused;
  return cvn::rng::dist::negbinomial(stream, n, r, a, p);
}
