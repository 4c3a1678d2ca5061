// Poisson variates: the rejection method (inversion of a cached table below
// lambda = 27, the triangle-parallelogram-exponential rejection PTPE from 27
// on, both set-ups in chunk 3, and PTPE in double from 2^16 on), the normal
// method (a corrected normal value or a short series, no rejection), the
// varying-mean variates, and the multinomial vectors built on them.
#include <cmath>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "frame/export.h"
#include "rng/distributions/exact.h"
#include "rng/distributions/frame.h"
#include "rng/distributions/poisson_tables.h"

namespace cvn::rng::dist {
namespace {

// ---------------------------------------------------------------------------
// Chunk 3: the PTPE set-up (floats from offset 0), the inversion key and
// table (doubles from 336).  Entries 42 and 43 of the table are never used
// (at most 42 entries): entry 43 marks a table that has been built.
constexpr int32_t kChunkBytes = 696;
constexpr size_t kInvKey = 336, kInvTable = 344, kBuilt = 688;
constexpr uint64_t kBuiltMark = 0x7FF8B1A0B1A0B1A3ull;

struct Ptpe {
  float key, M, iM, iM3, lnML, p1, p2, p3, p4, c, ic, ip1, xm, xl, xr, ll, lr, ill, ilr, g0;
  float left[32], right[32];
};
static_assert(sizeof(Ptpe) == kInvKey);

// The scalar part of the set-up for lambda.
void ptpe_header(double lambda, Ptpe &b) {
  b.key = float(lambda);
  b.M = float(std::trunc(lambda));
  b.iM = 1.0f / b.M;
  b.iM3 = 1.0f / (b.M * b.M * b.M);
  b.lnML = float(__qstdLn(double(b.M) / lambda));
  b.p1 = float(std::trunc(2.194999933242798 * __qstdSqrt(b.M) - 2.200000047683716)) + 0.5f;
  b.c = float(8.5600004196167 / (lambda + 6.829999923706055) + 0.13300000131130219);
  b.xm = b.M + 0.5f;
  b.xl = b.xm - b.p1;
  b.xr = b.p1 + b.xm;
  const float al = float((lambda - b.xl) / lambda);
  b.ll = al * (1.0f + 0.5f * al);
  const float ar = float((b.xr - lambda) / b.xr);
  b.lr = float(double(ar) * (1 + 0.5 * double(ar)));
  b.p2 = b.p1 * (1.0f + 2.0f * b.c);
  b.p3 = float(b.p2 + (0.10899999737739563 + 8.25 / (lambda + 10.859999656677246)) / b.ll);
  b.p4 = b.p3 + b.c / b.lr;
  b.ic = 1.0f / b.c;
  b.ip1 = 1.0f / b.p1;
  b.ill = 1.0f / b.ll;
  b.ilr = 1.0f / b.lr;
  b.g0 = (1.0f / 12) * b.iM - (1.0f / 360) * b.iM3 - b.M + b.xm * b.lnML;
}

void ptpe_tables(Ptpe &b) {
  const double lf = b.key;
  double g = 1;
  for (int k = 0; k < 32; ++k) {
    g *= (double(b.M) - k) / lf;
    b.left[k] = float(g);
  }
  g = 1;
  for (int k = 0; k < 32; ++k) {
    g *= lf / (double(b.M) + 1 + k);
    b.right[k] = float(g);
  }
}

// The block's set-up when its header is this lambda's and its ratios lie in
// [0, 2] (f(M) is the mode); otherwise it is made anew.
void ptpe_setup(void *block, double lambda, Ptpe &b) {
  ptpe_header(lambda, b);
  if (double(load<float>(block, 0)) == lambda &&
      std::memcmp(block, &b, offsetof(Ptpe, left)) == 0) {
    std::memcpy(b.left, static_cast<char *>(block) + offsetof(Ptpe, left), 2 * sizeof b.left);
    bool usable = true;
    for (int k = 0; k < 32; ++k)
      usable &= b.left[k] >= 0 && b.left[k] <= 2 && b.right[k] >= 0 && b.right[k] <= 2;
    if (usable) return;
  }
  ptpe_tables(b);
  std::memcpy(block, &b, sizeof b);
}

int ptpe(QstStreamState *stream, int count, int *out, double lambda, void *block) {
  Ptpe b;
  ptpe_setup(block, lambda, b);
  const float lf = b.key;
  const bool logTest = lf > 100.0f;
  constexpr int kPairs = 1024;
  alignas(32) float w[2 * kPairs], tail[kPairs], y[kPairs], h[kPairs], x[kPairs], lx[kPairs];
  int region[kPairs], slot[kPairs];
  bool ok[kPairs];
  int status = 0;
  RejectionRun run;
  for (int missing = count; missing > 0;) {
    const int m = missing < kPairs ? missing : kPairs;
    status = uniform<float>(stream, 2 * m, w, 0.0f, 1.0f);
    if (status < 0) return status;
    tail_regions(m, w, b.p4, {b.p1, b.p2, b.p3}, 3, XEL_SLOT_LA, region, slot, tail);
    // Candidates and heights; candidates of regions 2 to 4 that survive the
    // range checks are listed for the acceptance test.
    int tested = 0;
    for (int i = 0; i < m; ++i) {
      const float up = w[2 * i] * b.p4, v = w[2 * i + 1];
      ok[i] = true;
      switch (region[i]) {
        case 1:
          y[i] = std::trunc(b.xm - b.p1 * v + up);
          continue;
        case 2: {
          const float xx = b.xl + (up - b.p1) * b.ic;
          h[i] = b.c * v + 1 - std::fabs(b.xm - xx) * b.ip1;
          y[i] = std::trunc(xx);
          if (h[i] > 1) ok[i] = false;
          break;
        }
        case 3:
          y[i] = std::trunc(b.xl + tail[slot[i]] * b.ill);
          h[i] = b.ll * ((up - b.p2) * v);
          break;
        default:
          y[i] = std::trunc(b.xr - tail[slot[i]] * b.ilr);
          h[i] = b.lr * ((up - b.p3) * v);
          break;
      }
      // A candidate of 0 or less is never stored; it needs no test.
      if (!(y[i] > 0)) ok[i] = false;
      if (ok[i] && logTest) {
        slot[i] = tested;
        x[tested] = y[i];
        lx[tested++] = h[i];
      }
    }
    if (logTest && tested) {
      // Reject when g0 + y + (y + 1/2) ln(lambda/y) - (1/(12 y) + 1/(360 y^3)) < ln v'.
      alignas(32) float inv[kPairs], lam[kPairs];
      vm<float>(Fn::Inv, XEL_SLOT_LA, tested, x, inv);
      for (int j = 0; j < tested; ++j) lam[j] = lf * inv[j];
      vm<float>(Fn::Ln, XEL_SLOT_LA, tested, lam, lam);
      vm<float>(Fn::Ln, XEL_SLOT_LA, tested, lx, lx);
      for (int j = 0; j < tested; ++j) {
        const float iy = inv[j];
        const float bound = b.g0 + x[j] + (x[j] + 0.5f) * lam[j] - (iy / 12 + iy * iy * iy / 360);
        lx[j] = bound < lx[j] ? 0.0f : 1.0f;
      }
    }
    int appended = 0;
    for (int i = 0; i < m; ++i) {
      bool accept = ok[i];
      if (accept && region[i] != 1) {
        if (logTest) {
          accept = lx[slot[i]] != 0.0f;
        } else {
          const float yy = y[i], v = h[i];
          const float k = std::fabs(yy - b.M);
          if (yy != b.M) {
            const bool up = yy > b.M;
            const float *table = up ? b.right : b.left;
            float o = table[k <= 32 ? int(k) - 1 : 31];
            accept = !(v > o);
            if (k >= 33) {
              if (up)
                for (float j = b.M + 33; accept && j <= yy; j += 1) accept = !(v > (o = o * (lf / j)));
              else
                for (float j = b.M - 32; accept && j >= yy + 1; j -= 1) accept = !(v > (o = o * (j / lf)));
            }
          }
        }
      }
      if (accept) out[count - missing + appended++] = saturate_trunc(y[i]);
    }
    missing -= appended;
    if (run.starved(m, appended)) return poisson_by_inversion(stream, missing, out + count - missing, lambda);
  }
  return status;
}

// ---------------------------------------------------------------------------
// PTPE in double, for means from 2^16 on.  In float the logarithmic test's
// bound g0 + y + (y + 1/2) ln(lambda / y) carries rounding errors of some
// y 2^-24 (the logarithm of a ratio near 1, times y, and g0 + y with both
// near lambda): 0.06 at lambda = 2^20, where a million variates see it; from
// 2^24 on the candidates also fall on a lattice.  Here the regions are the
// same and each candidate of regions 2 to 4 is held against the exact
// ln f(y) - ln f(M), formed from Stirling's form so that no terms of size
// lambda ln lambda cancel.  The set-up is a few divisions, made for each
// call and kept nowhere: chunk 3 is neither read nor written.
constexpr double kWideMean = 0x1p16;

// ln k! - ((k + 1/2) ln k - k + ln sqrt(2 pi)) for k >= 16 (the next term of
// the series is below 1e-19 there).
double stirling_rest(double k) {
  const double i = 1 / k, i2 = i * i;
  return i * (1.0 / 12 - i2 * (1.0 / 360 - i2 * (1.0 / 1260)));
}

// k ln(k / lambda) + lambda - k, with log1p of the relative gap.
double deviance(double k, double lambda) { return k * std::log1p((k - lambda) / lambda) + (lambda - k); }

struct WidePtpe {
  double lambda, M, p1, p2, p3, p4, c, xm, xl, xr, ll, lr, lnfM;
};

WidePtpe wide_setup(double lambda) {
  WidePtpe b;
  b.lambda = lambda;
  b.M = std::trunc(lambda);
  b.p1 = std::trunc(2.195 * __qstdSqrt(b.M) - 2.2) + 0.5;
  b.c = 8.56 / (lambda + 6.83) + 0.133;
  b.xm = b.M + 0.5;
  b.xl = b.xm - b.p1;
  b.xr = b.p1 + b.xm;
  const double al = (lambda - b.xl) / lambda, ar = (b.xr - lambda) / b.xr;
  b.ll = al * (1 + 0.5 * al);
  b.lr = ar * (1 + 0.5 * ar);
  b.p2 = b.p1 * (1 + 2 * b.c);
  b.p3 = b.p2 + (0.109 + 8.25 / (lambda + 10.86)) / b.ll;
  b.p4 = b.p3 + b.c / b.lr;
  b.lnfM = -stirling_rest(b.M) - deviance(b.M, lambda);
  return b;
}

// ln f(y) - ln f(M); below 16 (some 2^16 - 16 counts under the mean) it is
// below -60000, under the logarithm of any height.
double wide_ln_ratio(const WidePtpe &b, double y) {
  if (y < 16) return -HUGE_VAL;
  return (-stirling_rest(y) - deviance(y, b.lambda)) - b.lnfM - 0.5 * std::log1p((y - b.M) / b.M);
}

int wide_ptpe(QstStreamState *stream, int count, int *out, double lambda) {
  if (lambda >= 0x1p32) {  // beyond every count by 2^15 deviations and more
    for (int i = 0; i < count; ++i) out[i] = INT32_MAX;
    return 0;
  }
  const WidePtpe b = wide_setup(lambda);
  constexpr int kPairs = 1024;
  alignas(32) double w[2 * kPairs], y[kPairs], h[kPairs];
  int tested[kPairs];
  int status = 0;
  RejectionRun run;
  for (int missing = count; missing > 0;) {
    const int m = missing < kPairs ? missing : kPairs;
    status = uniform<double>(stream, 2 * m, w, 0.0, 1.0);
    if (status < 0) return status;
    // The tails' ln v first, in place of v.
    int tails = 0;
    for (int i = 0; i < m; ++i)
      if (w[2 * i] * b.p4 > b.p2 && w[2 * i + 1] > 0) h[tails++] = w[2 * i + 1];
    vm<double>(Fn::Ln, XEL_SLOT_HA, tails, h, h);
    // Candidates; those of regions 2 to 4 in range keep their height in h.
    int t = 0, k = 0, appended = 0;
    for (int i = 0; i < m; ++i) {
      const double up = w[2 * i] * b.p4, v = w[2 * i + 1];
      double cand, height;
      if (up <= b.p1) {
        y[i] = std::trunc(b.xm - b.p1 * v + up);
        tested[i] = -1;
        continue;
      }
      tested[i] = -2;  // rejected
      if (up <= b.p2) {
        const double x = b.xl + (up - b.p1) / b.c;
        height = b.c * v + 1 - std::fabs(b.xm - x) / b.p1;
        if (height > 1) continue;
        cand = std::trunc(x);
      } else {
        if (!(v > 0)) continue;
        const double lnv = h[k++];
        if (up <= b.p3) {
          cand = std::trunc(b.xl + lnv / b.ll);
          height = b.ll * ((up - b.p2) * v);
        } else {
          cand = std::trunc(b.xr - lnv / b.lr);
          height = b.lr * ((up - b.p3) * v);
        }
      }
      if (!(cand > 0)) continue;
      y[i] = cand;
      tested[i] = t;
      w[2 * t] = height;  // pairs before i are spent
      ++t;
    }
    for (int j = 0; j < t; ++j) h[j] = w[2 * j];
    vm<double>(Fn::Ln, XEL_SLOT_HA, t, h, h);
    for (int i = 0; i < m; ++i) {
      if (tested[i] == -2 || (tested[i] >= 0 && !(h[tested[i]] <= wide_ln_ratio(b, y[i])))) continue;
      out[count - missing + appended++] = saturate_trunc(y[i]);
    }
    missing -= appended;
    if (run.starved(m, appended)) return poisson_by_inversion(stream, missing, out + count - missing, lambda);
  }
  return status;
}

int inversion(QstStreamState *stream, int count, int *out, double lambda, void *block) {
  const int S = int(lambda), W = S + 16;
  double *cdf = reinterpret_cast<double *>(static_cast<char *>(block) + kInvTable);
  if (load<uint64_t>(block, kBuilt) != kBuiltMark || load<double>(block, kInvKey) != lambda) {
    store<double>(block, kInvKey, lambda);
    double f = vm1<double>(Fn::Exp, XEL_SLOT_HA, -lambda);
    cdf[0] = f;
    for (int k = 1; k < W; ++k) {
      f = f * (lambda / k);
      cdf[k] = cdf[k - 1] + f;
    }
    store<uint64_t>(block, kBuilt, kBuiltMark);
  }
  return in_blocks<double, 2048>(stream, count, [&](const double *w, int m, int done) {
    for (int i = 0; i < m; ++i) {
      const double u = w[i];
      int j = search_from_mode(cdf, S, W, u);
      if (j >= W) {
        // Beyond the table; ended where rounding stops the sum growing.
        double c = cdf[W - 1], g = cdf[W - 1] - cdf[W - 2];
        for (;; ++j) {
          const double next = fma(g, lambda / j, c);
          g = g * (lambda / j);
          if (!(next > c) || u < next) break;
          c = next;
        }
      }
      out[done + i] = j;
    }
  });
}

int rejection(QstStreamState *stream, int n, int *r, double lambda) {
  CallbackMode cb(_qstsRngBetaErrorCallBack);
  int status = 0;
  void *block = chunk_of_size(stream, QST_CHUNK_POISSON_SETUP, kChunkBytes);
  if (!block) {
    status = attach_chunk(stream, QST_CHUNK_POISSON_SETUP, kChunkBytes, &block);
    if (status < 0) return status;
  }
  return lambda < 27.0       ? inversion(stream, n, r, lambda, block)
         : lambda < kWideMean ? ptpe(stream, n, r, lambda, block)
                              : wide_ptpe(stream, n, r, lambda);
}

// ---------------------------------------------------------------------------
// Normal method

// c0 + t (c1 + t (c2 + t c3)) in double.
double cubic(const double *c, double t) { return fma(t, fma(t, fma(t, c[3], c[2]), c[1]), c[0]); }

// The smallest k with u <= sums[k], 11 when u exceeds sums[10].
int series_index(float u, const float *sums) {
  for (int k = 0; k < 11; ++k)
    if (u <= sums[k]) return k;
  return 11;
}

// From this mean on the normal method's large regime runs in double.
constexpr double kWideNormal = 0x1p23;

int normal(QstStreamState *stream, int n, int *r, double lambda) {
  float *z = reinterpret_cast<float *>(r);
  if (lambda >= 1 && lambda < 100) {
    const int e = std::ilogb(lambda);
    const float t = float(std::ldexp(lambda, -e) - 1);
    const double *row = kPoissonNormalTable[e];
    const float U = float(fma(double(t), fma(double(t), row[2], row[1]), 1 + row[0]));
    const float A = float(cubic(row + 3, t)), B = float(cubic(row + 7, t)), G = float(cubic(row + 11, t)),
                H = float(cubic(row + 15, t)), K = float(cubic(row + 19, t));
    const int status = _qstsRngGaussian(QST_GAUSSIAN_INVERSE, stream, n, z, 0.0f, 1.0f);
    if (status < 0) return status;
    for (int i = 0; i < n; ++i) {
      const float zi = z[i];
      const float x = fma(A * zi, fma(zi, fma(zi, fma(zi, K, H), G), B), U);
      r[i] = saturate_trunc(x > 0 ? x : 0.0f);
    }
    return status;
  }
  if (lambda >= kWideNormal && lambda < 0x1p32) {
    // The large regime's polynomial in double, on standard normal floats:
    // in float the shifted normal values keep no fraction of a count from
    // 2^23 on and fall on a lattice from 2^24 on (every fourth count near
    // 4e7).
    const double m = 1 / lambda;
    const double o = fma(m, fma(m, fma(m, 0.001645153709, -0.001288719308), -0.01941020862), lambda - 0.6666957198);
    const double s2 = fma(m, fma(m, fma(m, 0.00519830812, -0.005534854444), -0.000975814817),
                          lambda - 0.05580667628);
    const double sigma = __qstdSqrt(s2);
    auto quintic = [m](double c0, double c1, double c2, double c3, double c4) {
      return m * fma(m, fma(m, fma(m, fma(m, c4, c3), c2), c1), c0);
    };
    const double r1 = quintic(0.00774710541609, -0.443911391797447, 2.29098262740971, -3.85841212878712,
                              2.02847035732762);
    const double r2 = quintic(0.168577008904505, 0.0472242348292688, -0.228162379800275, 0.358642226989579,
                              -0.185436433294704);
    const double r3 = quintic(-0.0001145865551857, -0.0126559989233446, 0.0232257954288354,
                              -0.0291113093667918, 0.014389264627966);
    const int status = _qstsRngGaussian(QST_GAUSSIAN_INVERSE, stream, n, z, 0.0f, 1.0f);
    if (status < 0) return status;
    for (int i = 0; i < n; ++i) {
      const double d = sigma * double(z[i]);
      const double x = fma(d, fma(d, fma(d, r3, r2), r1), 1 + (o + d));
      r[i] = saturate_trunc(x > 0 ? x : 0.0);
    }
    return status;
  }
  if (lambda >= 100) {
    const double m = 1 / lambda;
    const float o = float(fma(m, fma(m, fma(m, 0.001645153709, -0.001288719308), -0.01941020862),
                              lambda - 0.6666957198));
    const double s2 = fma(m, fma(m, fma(m, 0.00519830812, -0.005534854444), -0.000975814817),
                          lambda - 0.05580667628);
    const float sigma = float(__qstdSqrt(s2));
    auto quintic = [m](double c0, double c1, double c2, double c3, double c4) {
      return float(m * fma(m, fma(m, fma(m, fma(m, c4, c3), c2), c1), c0));
    };
    const float r1 = quintic(0.00774710541609, -0.443911391797447, 2.29098262740971, -3.85841212878712,
                             2.02847035732762);
    const float r2 = quintic(0.168577008904505, 0.0472242348292688, -0.228162379800275, 0.358642226989579,
                             -0.185436433294704);
    const float r3 = quintic(-0.0001145865551857, -0.0126559989233446, 0.0232257954288354,
                             -0.0291113093667918, 0.014389264627966);
    const int status = _qstsRngGaussian(QST_GAUSSIAN_INVERSE, stream, n, z, o, sigma);
    if (status < 0) return status;
    // From 2^32 on every count is beyond 2^31 - 1 (by 2^15 deviations and
    // more), and beyond the float range o and sigma are no numbers.
    const bool beyond = lambda >= 0x1p32;
    for (int i = 0; i < n; ++i) {
      const float y = z[i], d = y - o;
      const float x = fma(d, fma(d, fma(d, r3, r2), r1), 1 + y);
      r[i] = beyond ? INT32_MAX : saturate_trunc(x > 0 ? x : 0.0f);
    }
    return status;
  }
  // lambda below 1: the partial sums of e^lambda.
  float sums[11];
  double s = 1 + lambda, term = lambda;
  sums[0] = 1;
  sums[1] = float(s);
  for (int k = 2; k <= 10; ++k) {
    const double f = (k == 2 || k == 4 || k == 8) ? lambda * (1.0 / k) : lambda / k;
    s = fma(term, f, s);
    term = term * f;
    sums[k] = float(s);
  }
  const double l = lambda;
  const float E = float(0.9999999978976929 + 1.000000235204182 * l +
                        l * l *
                            (0.49999555884885266 +
                             l * (0.16669916415448055 + 0.0415487961378904 * l +
                                  l * l * (0.008565930750590653 + 0.0011369805324212754 * l +
                                           0.0003351641595394528 * l * l))));
  const int status = uniform<float>(stream, n, z, 0.0f, E);
  if (status < 0) return status;
  for (int i = 0; i < n; ++i) r[i] = series_index(z[i], sums);
  return status;
}

int poisson(int method, QstStreamState *stream, int n, int *r, double lambda) {
  if (method != QST_POISSON_REJECTION && method != QST_POISSON_NORMAL) return QST_RC_BAD_METHOD_CODE;
  // A mean that is not a non-negative number is no position in the rejection
  // method's table and gives the normal method's series no meaning.
  if (!(lambda >= 0)) return QST_RC_BAD_ARGUMENT;
  return method == QST_POISSON_REJECTION ? rejection(stream, n, r, lambda) : normal(stream, n, r, lambda);
}

// ---------------------------------------------------------------------------
// Varying mean

int poisson_v(QstStreamState *stream, int n, int *r, const double *lambda) {
  // Every mean is looked at before anything is drawn.
  for (int i = 0; i < n; ++i)
    if (!(lambda[i] >= 0)) return QST_RC_BAD_ARGUMENT;
  float *z = reinterpret_cast<float *>(r);
  const int status = _qstsRngGaussian(QST_GAUSSIAN_INVERSE, stream, n, z, 0.0f, 1.0f);
  if (status < 0 || n <= 0) return status;
  constexpr int kBlock = 2048;
  alignas(32) float w[kBlock];
  int index[kBlock];
  for (int base = 0; base < n; base += kBlock) {
    const int m = n - base < kBlock ? n - base : kBlock;
    int small = 0;
    for (int i = 0; i < m; ++i) {
      const double l = lambda[base + i];
      if (l >= 0x1p32) {  // beyond every count, an infinite mean included
        r[base + i] = INT32_MAX;
        continue;
      }
      if (!(l >= 0.0625)) {
        index[small] = i;
        w[small++] = z[base + i] * 0.70710677f;
        continue;
      }
      const int E = int((bits(l) >> 52) & 0x7FF);
      const double *R = kPoissonVTable[E - 1019 < 17 ? E - 1019 : 17];
      const double t = constant<double>((bits(l) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull, 0) - 1;
      const double zi = z[base + i];
      const double q = fma(zi, fma(zi, fma(zi, cubic(R + 16, t), cubic(R + 12, t)), cubic(R + 8, t)),
                           cubic(R + 4, t));
      const double scale = fma(R[3], t, __qstdSqrt(l) + R[2]);
      const double x = fma(scale * zi, q, (l + R[0]) + fma(R[1], t, 1.0));
      r[base + i] = saturate_trunc(x > 0 ? x : 0.0);
    }
    if (!small) continue;
    vm<float>(Fn::Erf, XEL_SLOT_LA, small, w, w);
    for (int j = 0; j < small; ++j) {
      const double l = lambda[base + index[j]];
      const double e = (0.9999999978976929 + 1.000000235204182 * l +
                        l * l * (0.49999555884885266 + 0.16669916415448055 * l)) *
                       std::fabs(double(w[j]));
      double s = 1, term = 1;
      int k = 0;
      for (; k <= 10; ++k) {
        if (k > 0) {
          term = term * (l / k);
          s = s + term;
        }
        if (e <= double(float(s))) break;
      }
      r[base + index[j]] = k;
    }
  }
  return status;
}

// ---------------------------------------------------------------------------
// Multinomial

// The outcomes of positive probability run from `first` to `last`; the
// probabilities are checked to sum to about 1, so there is one.
struct Outcomes {
  int first, last;
};

Outcomes positive_outcomes(int k, const double *p) {
  Outcomes o{0, k - 1};
  while (!(p[o.first] > 0)) ++o.first;
  while (!(p[o.last] > 0)) --o.last;
  return o;
}

// Adds each of m uniforms to the outcome whose interval of cumulative
// probabilities holds it.  A uniform of 0 counts for the first outcome of
// positive probability and one beyond the sum of the probabilities for the
// last, so that every trial is counted and none goes to an outcome of
// probability 0.  (Every other uniform ends the search at an outcome of
// positive probability: the running sum grows there.)
void add_trials(int m, const double *u, const Outcomes &o, const double *p, int *counts) {
  for (int j = 0; j < m; ++j) {
    double c = 0;
    int l = o.first;
    for (; l <= o.last; ++l) {
      c += p[l];
      if (u[j] <= c) break;
    }
    ++counts[l <= o.last ? l : o.last];
  }
}

// Adds m trials to the counts with the shares add_trials gives the outcomes
// (p[l] while the running sum stays below 1, the last outcome of positive
// probability the rest), by one binomial count per outcome of the trials
// the outcomes before it left: k variates however many trials.
int add_trials_by_binomials(QstStreamState *stream, int m, const Outcomes &o, const double *p, int *counts) {
  double sum = 0, below = 0;  // the running sum of p, and it capped at 1 before outcome l
  for (int l = 0; l <= o.last && m > 0; ++l) {
    sum += p[l];
    const double upto = l == o.last ? 1.0 : sum < 1 ? sum : 1.0;
    const double share = (upto - below) / (1 - below);  // of what outcomes l and beyond take
    int x = m;
    if (share < 1) {
      const int status = _qstiRngBinomial(0, stream, 1, &x, m, share);
      if (status < 0) return status;
    }
    counts[l] += x;
    m -= x;
    below = upto;
  }
  return 0;
}

int multinomial(QstStreamState *stream, int n, int *r, int ntrial, int k, const double *p) {
  if (ntrial == 0) {
    // Zero vectors, none when either count is not positive (a negative n
    // and k would otherwise make a positive n k).
    if (n > 0 && k > 0)
      for (int64_t i = 0; i < (int64_t)n * k; ++i) r[i] = 0;
    return 0;
  }
  if (k < 1) return QST_RC_BAD_PROBABILITIES;
  double sum = 0;
  for (int i = 0; i < k; ++i) {
    if (!(p[i] >= 0)) return QST_RC_BAD_PROBABILITIES;
    sum += p[i];
  }
  if (sum < 0.999 || sum > 1.001) return QST_RC_BAD_PROBABILITIES;
  if (ntrial < 0) return QST_RC_BAD_ARGUMENT;  // no count of trials
  const Outcomes outcomes = positive_outcomes(k, p);
  if (k == 1) {
    for (int i = 0; i < n; ++i) r[i] = ntrial;
    return 0;
  }
  const double sq = vm1<double>(Fn::Sqrt, XEL_SLOT_EP, double(ntrial));
  const double d = sq >= k ? ntrial - k : ntrial - sq - vm1<double>(Fn::Sqrt, XEL_SLOT_EP, k - sq);
  double *means = static_cast<double *>(cvn_serv_allocate(sizeof(double) * size_t(k), 128));
  if (!means) return QST_RC_NO_MEMORY;
  // Few trials over many outcomes make d zero or negative (4 trials over 6
  // outcomes give 0, or an EP rounding below it; 2 over 3 give -0.67).  The
  // means are then 0, which the varying-mean Poisson turns into 0 for every
  // normal value, as it did the negative means before it refused them: the
  // Poisson draws count nothing and every trial is handed out by inversion.
  for (int i = 0; i < k; ++i) means[i] = d > 0 ? d * p[i] : 0.0;
  int status = 0;
  const bool poissonPath = k < 16 * int64_t(ntrial) || ntrial > 16;
  // Vectors refused for exceeding ntrial, each counted as its normal values
  // in 1024s (at least one): over up to 2047 outcomes a call gives up after
  // 16384 vectors in a row, over more after some 2^24 normal values.
  RejectionRun run;
  const int weight = k >> 10 > 1 ? k >> 10 : 1;
  for (int j = 0; j < n && status >= 0; ++j) {
    int *rj = r + (size_t)j * k;
    int missing = ntrial;
    if (poissonPath) {
      int64_t t;
      for (;;) {
        status = _qstiRngPoissonV(0, stream, k, rj, means);
        if (status < 0) break;
        t = 0;
        for (int i = 0; i < k; ++i) t += rj[i];
        const bool kept = t <= ntrial;
        if (run.starved(weight, kept) || kept) break;
      }
      if (status < 0) break;
      if (t > ntrial) {
        // Starved (means that sum above ntrial, as probabilities summing to
        // more than 1 give huge counts of trials): the trials of this vector
        // go by binomial counts, not one uniform each.
        for (int i = 0; i < k; ++i) rj[i] = 0;
        status = add_trials_by_binomials(stream, ntrial, outcomes, p, rj);
        if (status < 0) break;
        continue;
      }
      missing = int(ntrial - t);
    } else {
      for (int i = 0; i < k; ++i) rj[i] = 0;
    }
    if (missing == 0) continue;
    double *u = static_cast<double *>(cvn_serv_allocate(sizeof(double) * size_t(missing), 128));
    if (!u) {
      status = QST_RC_NO_MEMORY;
      break;
    }
    status = uniform<double>(stream, missing, u, 0.0, 1.0);
    if (status >= 0) add_trials(missing, u, outcomes, p, rj);
    cvn_serv_deallocate(u);
  }
  cvn_serv_deallocate(means);
  return status;
}

}  // namespace
}  // namespace cvn::rng::dist

using namespace cvn::rng::dist;

CVN_EXPORT int _qstiRngPoisson(int method, QstStreamState *stream, int n, int *r, double lambda) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return poisson(method, stream, n, r, lambda);
}
CVN_EXPORT int _qstiRngPoissonV(int, QstStreamState *stream, int n, int *r, const double *lambda) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  if (n > 0 && !lambda) return QST_RC_NULL_POINTER;
  return poisson_v(stream, n, r, lambda);
}
CVN_EXPORT int _qstiRngMultinomial(int, QstStreamState *stream, int n, int *r, int ntrial, int k,
                                   const double *p) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  if (ntrial != 0 && k > 0 && !p) return QST_RC_NULL_POINTER;  // read whatever n is
  // n vectors of k counts are more bytes than a 64-bit size holds: no such
  // array exists.
  if (n > 0 && k > 0 && (uint64_t)n * (uint64_t)k > (uint64_t)INT64_MAX / sizeof(int)) return QST_RC_BAD_ARGUMENT;
  return multinomial(stream, n, r, ntrial, k, p);
}
