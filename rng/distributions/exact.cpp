// Exact inversion for the distributions drawn by rejection.  The discrete
// ones walk the probabilities outward from the mode, one uniform per variate;
// gamma variates invert the regularized incomplete gamma function by
// bisection over the logarithm of x, and beta variates are X / (X + Y) of two
// such gamma variates, formed from their logarithms so that shapes whose
// variates lie below the least double keep their ratio.
#include "rng/distributions/exact.h"

#include <cmath>

#include "rng/distributions/frame.h"

namespace cvn::rng::dist {
namespace {

constexpr int kBlock = 256;
constexpr double kLnSqrt2Pi = 0.91893853320467274178;

double ln_gamma(double x) {
  int sign;
  return lgamma_r(x, &sign);
}

// ln x! - ((x + 1/2) ln x - x + ln sqrt(2 pi)), x > 0: Stirling's series from
// 16 on (the next term is below 1e-19 there), the log-gamma function below.
double stirling_rest(double x) {
  if (x < 16) return ln_gamma(x + 1) - ((x + 0.5) * std::log(x) - x + kLnSqrt2Pi);
  const double i = 1 / x, i2 = i * i;
  return i * (1.0 / 12 - i2 * (1.0 / 360 - i2 * (1.0 / 1260 - i2 * (1.0 / 1680))));
}

// x ln(x / m) + m - x, the deviance of x from the mean m, without the loss of
// the difference of two large logarithms: log1p of the relative gap.
double deviance(double x, double m) { return x * std::log1p((x - m) / m) + (m - x); }

// ln of C(N, k) p^k q^(N - k) for real N >= k >= 0 (q = 1 - p given apart to
// keep its digits).  Each log-gamma is split into its Stirling part and the
// small rest, so a count near 2^31 loses nothing to the size of ln N!.
double ln_binomial_pmf(double k, double N, double p, double q) {
  if (k == 0) return N * std::log(q);
  if (k == N) return N * std::log(p);
  const double j = N - k;
  return (stirling_rest(N) - stirling_rest(k) - stirling_rest(j)) - 0.5 * std::log(2 * M_PI * k * (j / N)) -
         deviance(k, N * p) - deviance(j, N * q);
}

// Inversion about the mode M of a distribution on lo .. hi given f(M),
// up(k) = f(k + 1)/f(k) and down(k) = f(k - 1)/f(k): each uniform is taken
// off f(M), f(M + 1), f(M - 1), f(M + 2), ... until it is spent.  A side ends
// at its end of the support, or where its terms no longer lower what is left
// of the uniform (the terms only fall away from the mode); what a uniform has
// left when both have ended goes to the last value reached above the mode.
// So the search ends on any uniform.
template <class Up, class Down>
double walk_from_mode(double u, double lo, double M, double hi, double fM, Up up, Down down) {
  double left = u - fM, fu = fM, fd = fM, above = M, below = M, x = M;
  bool rising = above < hi, falling = below > lo;
  while (left > 0 && (rising || falling)) {
    if (rising) {
      fu *= up(above);
      above += 1;
      const double rest = left - fu;
      x = above;
      if (rest <= 0) break;
      rising = above < hi && rest < left;
      left = rest;
    }
    if (falling) {
      fd *= down(below);
      below -= 1;
      const double rest = left - fd;
      if (rest <= 0) {
        x = below;
        break;
      }
      falling = below > lo && rest < left;
      left = rest;
    }
  }
  return x;
}

// The walk for each uniform; values saturate at 2^31 - 1.
template <class Up, class Down>
int from_mode(QstStreamState *stream, int n, int *r, double lo, double M, double hi, double fM, Up up, Down down) {
  return in_blocks<double, kBlock>(stream, n, [&](const double *w, int m, int done) {
    for (int i = 0; i < m; ++i) r[done + i] = saturate_trunc(walk_from_mode(w[i], lo, M, hi, fM, up, down));
  });
}

constexpr double kTop = 2147483647.0;  // the largest 32-bit count

// Means this far beyond 2^31 - 1 leave nothing below it.
bool beyond_counts(double mean, double variance) { return mean - kTop > 64 * std::sqrt(variance) + 64; }

int saturated(int n, int *r) {
  for (int i = 0; i < n; ++i) r[i] = INT32_MAX;
  return 0;
}

// ln(lambda^M e^-lambda / M!) for M = trunc(lambda), in Stirling's form.
double poisson_ln_mode(double M, double lambda) {
  return M == 0 ? -lambda : -stirling_rest(M) - 0.5 * std::log(2 * M_PI * M) - deviance(M, lambda);
}

// ---------------------------------------------------------------------------
// Gamma and beta

// The bisection works on doubles in their order as integers: 64 halvings
// close any interval of doubles, whatever its size.
int64_t order_key(double t) {
  const int64_t b = int64_t(bits(t));
  return b < 0 ? b ^ INT64_MAX : b;
}
double from_key(int64_t k) {
  const uint64_t b = uint64_t(k < 0 ? k ^ INT64_MAX : k);
  double t;
  std::memcpy(&t, &b, 8);
  return t;
}

constexpr int kTerms = 1 << 20;  // series and fraction terms (ample below shapes of 10^10)

struct GammaShape {
  double a, lnGammaA, lnGammaA1, tHigh;
  explicit GammaShape(double alpha)
      : a(alpha), lnGammaA(ln_gamma(alpha)), lnGammaA1(ln_gamma(alpha + 1)),
        tHigh(std::log(alpha + 40 * std::sqrt(alpha) + 100)) {}

  // Whether P(a, e^t) < u.  Below a + 1 the series of P, taken in
  // logarithms (P can lie far below the least double); above, Q = 1 - P by
  // its continued fraction.
  bool below(double t, double u) const {
    const double x = std::exp(t);
    if (x < a + 1) {
      double term = 1, sum = 1;
      for (int k = 1; k < kTerms && term > sum * 0x1p-56; ++k) {
        term *= x / (a + k);
        sum += term;
      }
      return a * t - x - lnGammaA1 + std::log(sum) < std::log(u);
    }
    constexpr double tiny = 0x1p-1000;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < kTerms; ++i) {
      const double an = -i * (i - a);
      b += 2;
      d = an * d + b;
      if (std::fabs(d) < tiny) d = tiny;
      c = b + an / c;
      if (std::fabs(c) < tiny) c = tiny;
      d = 1 / d;
      const double step = d * c;
      h *= step;
      if (std::fabs(step - 1) < 0x1p-54) break;
    }
    return std::exp(a * t - x - lnGammaA) * h > 1 - u;
  }

  // ln x of the variate of uniform u: the least t in the bisection's grid
  // with P(a, e^t) >= u, between -2^1000 and ln(a + 40 sqrt(a) + 100).
  double log_quantile(double u) const {
    int64_t lo = order_key(-0x1p1000), hi = order_key(tHigh);
    while (uint64_t(hi) - uint64_t(lo) > 1) {
      const int64_t mid = int64_t(uint64_t(lo) + (uint64_t(hi) - uint64_t(lo)) / 2);
      if (below(from_key(mid), u))
        lo = mid;
      else
        hi = mid;
    }
    return from_key(hi);
  }
};

}  // namespace

int binomial_by_inversion(QstStreamState *stream, int n, int *r, int ntrial, double p) {
  const double N = ntrial, q = 1 - p, M = std::trunc((N + 1) * p), s = p / q;
  const double fM = std::exp(ln_binomial_pmf(M, N, p, q));
  return from_mode(
      stream, n, r, 0, M, N, fM, [&](double k) { return (N - k) / (k + 1) * s; },
      [&](double k) { return k / ((N - k + 1) * s); });
}

int poisson_by_inversion(QstStreamState *stream, int n, int *r, double lambda) {
  if (beyond_counts(lambda, lambda)) return saturated(n, r);
  const double M = std::trunc(lambda);
  // ln(lambda^M e^-lambda / M!) in Stirling's form.
  const double lnfM = M == 0 ? -lambda : -stirling_rest(M) - 0.5 * std::log(2 * M_PI * M) - deviance(M, lambda);
  return from_mode(
      stream, n, r, 0, M, kTop, std::exp(lnfM), [&](double k) { return lambda / (k + 1); },
      [&](double k) { return k / lambda; });
}

int hypergeometric_by_inversion(QstStreamState *stream, int n, int *r, int m1, int m2, int ns) {
  const double a = m1, b = m2, s = ns, l = a + b;
  const double hi = a < s ? a : s;
  const double M = std::trunc((a + 1) * (s + 1) / (l + 2));
  // f(M) = C(m1, M) C(m2, ns - M) / C(m1 + m2, ns); with any success
  // probability (here ns / l) the powers of the three binomial terms cancel.
  const double p = s / l, q = (l - s) / l;
  const double lnfM = ln_binomial_pmf(M, a, p, q) + ln_binomial_pmf(s - M, b, p, q) - ln_binomial_pmf(s, l, p, q);
  return from_mode(
      stream, n, r, 0, M, hi, std::exp(lnfM),
      [&](double k) { return ((a - k) * (s - k)) / ((k + 1) * (b - s + k + 1)); },
      [&](double k) { return (k * (b - s + k)) / ((a - k + 1) * (s - k + 1)); });
}

// The walk from the mode takes about two steps per count between the variate
// and the mode, some 2 sd a variate.  Where that is more than a gamma-Poisson
// mixture costs (a bisection of 64 steps over the gamma distribution, each
// step a series or fraction of about 10 sqrt(a) + 30 terms, then a Poisson
// walk of some 2 sqrt(mean) steps), each variate takes two uniforms instead:
// the first gives the gamma variate G by inversion, the second the Poisson
// count of mean G q / p by the walk.  Either way the cost is bounded whatever
// the mean.
int negbinomial_by_inversion(QstStreamState *stream, int n, int *r, double a, double p) {
  const double q = 1 - p, mean = a * q / p, sd = std::sqrt(mean / p);
  if (beyond_counts(mean, mean / p)) return saturated(n, r);
  const double mixtureCost = 64 * (10 * std::sqrt(a) + 30) + 2 * std::sqrt(mean < kTop ? mean : kTop);
  if (2 * sd <= mixtureCost) {
    const double M = a > 1 ? std::trunc((a - 1) * q / p) : 0;
    // f(k) = G(a + k) / (G(a) k!) p^a q^k = a / (a + k) C(a + k, k) q^k p^a.
    const double fM = a / (a + M) * std::exp(ln_binomial_pmf(M, a + M, q, p));
    return from_mode(
        stream, n, r, 0, M, kTop, fM, [&](double k) { return q * (a + k) / (k + 1); },
        [&](double k) { return k / (q * (a + k - 1)); });
  }
  const GammaShape g(a);
  const double lnScale = std::log(q) - std::log(p);
  // Gamma variates above this one give a Poisson mean beyond the counts: one
  // test of the distribution function there spares them the bisection.
  const double lnBeyond = std::log(kTop + 64 * std::sqrt(kTop) + 64) - lnScale;
  int status = 0;
  for (int done = 0; done < n;) {
    const int m = n - done < kBlock / 2 ? n - done : kBlock / 2;
    double w[kBlock];
    status = uniform<double>(stream, 2 * m, w, 0, 1);
    if (status < 0) return status;
    for (int i = 0; i < m; ++i) {
      if (g.below(lnBeyond, w[2 * i])) {
        r[done + i] = INT32_MAX;
        continue;
      }
      const double lambda = std::exp(g.log_quantile(w[2 * i]) + lnScale);
      if (!(lambda < 0x1p40) || beyond_counts(lambda, lambda)) {
        r[done + i] = INT32_MAX;
        continue;
      }
      const double M = std::trunc(lambda);
      r[done + i] = saturate_trunc(walk_from_mode(
          w[2 * i + 1], 0, M, kTop, std::exp(poisson_ln_mode(M, lambda)), [&](double k) { return lambda / (k + 1); },
          [&](double k) { return k / lambda; }));
    }
    done += m;
  }
  return status;
}

template <class T>
int gamma_by_inversion(QstStreamState *stream, int n, T *r, double alpha, bool hold_logs) {
  const GammaShape g(alpha);
  int written = 0;
  const int status = in_blocks<double, kBlock>(stream, n, [&](const double *w, int m, int done) {
    for (int i = 0; i < m; ++i) {
      const double t = g.log_quantile(w[i]);
      const T x = T(std::exp(t));
      r[done + i] = held_as_log(hold_logs, x) ? T(t) : x;
    }
    written = done + m;
  });
  return unmapped_on_failure(status, written, r);
}

// x = 1 / (1 + e^d), d = ln Y - ln X; below the normal range, where d is
// large, ln x = -ln(1 + e^d) is formed as -(d + log1p(e^-d)).
template <class T>
int beta_by_inversion(QstStreamState *stream, int n, T *r, double p, double q, bool hold_logs) {
  const GammaShape x(p), y(q);
  int status = 0;
  for (int done = 0; done < n;) {
    const int m = n - done < kBlock / 2 ? n - done : kBlock / 2;
    double w[kBlock];
    status = uniform<double>(stream, 2 * m, w, 0, 1);
    if (status < 0) return unmapped_on_failure(status, done, r);
    for (int i = 0; i < m; ++i) {
      const double d = y.log_quantile(w[2 * i + 1]) - x.log_quantile(w[2 * i]);
      const T v = T(1 / (1 + std::exp(d)));
      r[done + i] = held_as_log(hold_logs, v) ? T(-(d + std::log1p(std::exp(-d)))) : v;
    }
    done += m;
  }
  return status;
}

template int gamma_by_inversion<float>(QstStreamState *, int, float *, double, bool);
template int gamma_by_inversion<double>(QstStreamState *, int, double *, double, bool);
template int beta_by_inversion<float>(QstStreamState *, int, float *, double, double, bool);
template int beta_by_inversion<double>(QstStreamState *, int, double *, double, double, bool);

}  // namespace cvn::rng::dist
