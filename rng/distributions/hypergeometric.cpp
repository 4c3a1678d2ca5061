// Hypergeometric variates.  The parameters are reduced to a canonical set
// (the smaller item class as the marked one, the smaller of the sample and
// its complement as the sample), whose variate comes from inversion of a
// cached cumulative table when the mode is below 40 and from the
// three-region rejection H2PE otherwise (in double from a mode of 2^23 on);
// each value is then mapped back.  The set-ups below that mode live in
// chunk 6, replaced whenever (l, m, s) change.
#include <cmath>
#include <initializer_list>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "frame/export.h"
#include "rng/distributions/exact.h"
#include "rng/distributions/frame.h"

namespace cvn::rng::dist {
namespace {

// ln k! for k = 0 to 15.
constexpr double kLnFact[16] = {0.0,
                                0.0,
                                0.6931471805599453,
                                1.791759469228055,
                                3.1780538303479458,
                                4.787491742782046,
                                6.579251212010101,
                                8.525161361065415,
                                10.60460290274525,
                                12.801827480081469,
                                15.104412573075516,
                                17.502307845873887,
                                19.987214495661885,
                                22.552163853123425,
                                25.19122118273868,
                                27.89927138384089};
constexpr double kTwelfth = 0x1.5555555555555p-4, k360th = 0x1.6c16c16c16c17p-9;
constexpr double kLnSqrt2Pi = 0.9189385332, kFourLnSqrt2Pi = 3.6757541328;

// ln k! by the table below 16 and Stirling's series from 16 on; +Inf for a
// negative k, which lies outside every support.
double lnfact(int64_t k) {
  if (k < 0) return HUGE_VAL;
  if (k < 16) return kLnFact[k];
  const double z = double(k), w = 1 / z, L = __qstdLn(z);
  return fma(w, fma(-w * k360th, w, kTwelfth), fma(z + 0.5, L, kLnSqrt2Pi - z));
}

}  // namespace
}  // namespace cvn::rng::dist

// ln k0! + ln k1! + ln k2! + ln k3! with N = k0 + k1 + k2 + k3.
extern "C" double _qstiRngHypergeometricLnFactSum(const int32_t *k, double N) {
  using namespace cvn::rng::dist;
  if (k[0] >= 16 && k[1] >= 16 && k[2] >= 16 && k[3] >= 16) {
    alignas(32) double z[4], w[8];
    for (int i = 0; i < 4; ++i) z[i] = w[i] = k[i];
    double L[4];
    vm<double>(Fn::Ln, XEL_SLOT_HA, 4, z, L);
    for (int i = 0; i < 4; ++i) w[4 + i] = z[i] * z[i] * z[i];
    vm<double>(Fn::Inv, XEL_SLOT_HA, 8, w, w);
    double s = fma(z[0] + 0.5, L[0], kFourLnSqrt2Pi);
    for (int i = 1; i < 4; ++i) s = fma(z[i] + 0.5, L[i], s);
    s = (s - N) + ((w[0] + w[1]) + (w[2] + w[3])) / 12;
    return s - ((w[4] + w[5]) + (w[6] + w[7])) / 360;
  }
  double s = 0;
  for (int i = 0; i < 4; ++i) s += lnfact(k[i]);
  return s;
}

namespace cvn::rng::dist {
namespace {

struct Canonical {
  int l, s, m, m1, m2, ns, upper, M;
};

double lnfact_sum(const Canonical &c, int64_t x) {
  for (int64_t v : {x, c.m1 - x, c.ns - x, x + c.m2 - c.ns})
    if (v < 0 || v > INT32_MAX) return HUGE_VAL;  // outside the support
  const int32_t k[4] = {int32_t(x), int32_t(c.m1 - x), int32_t(c.ns - x), int32_t(x + c.m2 - c.ns)};
  return _qstiRngHypergeometricLnFactSum(k, c.l);
}

bool keyed(const void *block, const Canonical &c) {
  return load<double>(block, 0) == c.l && load<double>(block, 8) == c.m && load<double>(block, 16) == c.s;
}
void write_key(void *block, const Canonical &c) {
  store<double>(block, 0, c.l);
  store<double>(block, 8, c.m);
  store<double>(block, 16, c.s);
}

// ---------------------------------------------------------------------------
// Inversion (mode below 40): F[k] at 40 + 8k, K at 24, M at 32.

// From this population on f(0) is a product of ratios instead of the
// exponential of four log factorials: those terms of about l ln l cancel to
// ln f(0) and leave it an absolute error of some l ln(l) 2^-52, which the
// probability above the mode takes up when the table is closed.  At l = 2^24
// with s = m = 1 that halves P(1); near l = 2^31 it makes P(1) 0.  Below
// 2^12 it stays under 10^-7 of that probability (s = m = 1 is the worst).
constexpr int kProductFrom = 1 << 12;

// f(0) = C(m2, ns) / C(l, ns) = the product over i < ns of (m2 - i) / (l - i)
// = the product over j < m1 of (l - ns - j) / (l - j); the shorter one, at
// most about sqrt(40 l) ratios in this regime, each rounded once.
double first_probability(const Canonical &c) {
  if (c.l < kProductFrom) {
    double lnf0 = lnfact(c.m2);
    lnf0 += lnfact(c.l - c.ns);
    lnf0 -= lnfact(c.m2 - c.ns);
    lnf0 -= lnfact(c.l);
    return vm1<double>(Fn::Exp, XEL_SLOT_HA, lnf0);
  }
  const bool bySample = c.ns <= c.m1;
  const int terms = bySample ? c.ns : c.m1;
  const double top = bySample ? c.m2 : double(c.l) - c.ns, l = c.l;
  double f = 1;
  for (int i = 0; i < terms; ++i) f *= (top - i) / (l - i);
  return f;
}

int inversion_setup(QstStreamState *stream, const Canonical &c, void **out) {
  const int32_t size = 48 + 8 * c.upper;
  void *block = chunk_of_size(stream, QST_CHUNK_HYPERGEOMETRIC_SETUP, size);
  if (block && keyed(block, c)) {
    const double K = load<double>(block, 24);
    if (K >= 1 && K <= c.upper + 1 && K == std::trunc(K) && load<double>(block, 32) == c.M) {
      *out = block;
      return 0;
    }
  }
  __qstDeleteChunksById(stream, QST_CHUNK_HYPERGEOMETRIC_SETUP);
  block = cvn_serv_allocate(size_t(size), 128);
  if (!block) return QST_RC_NO_MEMORY;
  double *F = reinterpret_cast<double *>(static_cast<char *>(block) + 40);
  double f = first_probability(c);
  F[0] = f;
  const double cc = 1.0 + c.m2 - c.ns;
  double x = 0;
  for (int k = 0; k < c.M; ++k) {
    const double ratio = ((c.m1 - x) * (c.ns - x)) / fma(x, x + cc, x + cc);
    F[k + 1] = fma(ratio, f, F[k]);
    f = f * ratio;
    x += 1;
  }
  int K = c.M + 1;
  for (int k = c.M + 1; k <= c.upper; ++k) {
    const double xk = k - 1;
    f = f * (((c.m1 - xk) * (c.ns - xk)) / ((xk + 1) * (xk + cc)));
    if (f < 0x1p-52) break;
    F[k] = f;
    K = k + 1;
  }
  // Entries above the mode become one minus the probabilities to their right.
  double above = F[K - 1];
  F[K - 1] = 1.0;
  for (int k = K - 2; k >= c.M + 1; --k) {
    const double p = F[k];
    F[k] = F[k + 1] - above;
    above = p;
  }
  write_key(block, c);
  store<double>(block, 24, K);
  store<double>(block, 32, c.M);
  const int status = __qstAddChunk(stream, QST_CHUNK_HYPERGEOMETRIC_SETUP, nullptr, block, size);
  if (status < 0) {
    cvn_serv_deallocate(block);
    return status;
  }
  *out = block;
  return status;
}

int inversion(QstStreamState *stream, int n, int *r, const Canonical &c) {
  void *block;
  int status = inversion_setup(stream, c, &block);
  if (status < 0 || n <= 0) return status;
  const double *F = reinterpret_cast<const double *>(static_cast<const char *>(block) + 40);
  const int K = int(load<double>(block, 24)), M = c.M;
  return in_blocks<double, 2048>(stream, n, [&](const double *w, int m, int done) {
    for (int i = 0; i < m; ++i) r[done + i] = search_from_mode(F, M, K, w[i]);
  });
}

// ---------------------------------------------------------------------------
// Rejection (mode 40 and above), 600 bytes.

struct H2pe {
  float p1, p2, p3, xL, xR, xm, xn, xk, nm, lL, lR, ilL, ilR;
};
constexpr size_t kH2peA = 80, kDown = 88, kUp = 344;
constexpr float kDeltaU = 0.0034f, kDeltaL = 0.0078f;

// The parts of the set-up that need no log-factorial sums.
void h2pe_cheap(const Canonical &c, H2pe &h) {
  const float m1 = float(c.m1), m2 = float(c.m2), ns = float(c.ns), l = float(c.l), M = float(c.M);
  const float var = ((m1 * m2) * (l - ns)) * ns / (l - 1);
  const float d = std::trunc(1.5f * float(__qstdSqrt(double(var)) / c.l)) + 0.5f;
  h.p1 = 2 * d;
  h.xm = M + 0.5f;
  h.xL = h.xm - d;
  h.xR = d + h.xm;
  h.xn = m1 + 0.5f - M;
  h.xk = ns + 0.5f - M;
  h.nm = h.xm + (m2 - ns);
  h.lL = -float(__qstdLn(double(((m2 - ns + h.xL) * h.xL / (m1 + 1 - h.xL)) / (ns + 1 - h.xL))));
  h.lR = -float(__qstdLn(double(((m1 + 1 - h.xR) * (ns + 1 - h.xR) / h.xR) / (m2 - ns + h.xR))));
  h.ilL = 1 / h.lL;
  h.ilR = 1 / h.lR;
}

float up_step(const Canonical &c, float x) {
  const float a = x + float(c.m2 + 1 - c.ns);
  return ((float(c.m1) - x) * (float(c.ns) - x)) / fmaf(x, a, a);
}
float down_step(const Canonical &c, float x) {
  return (x * (float(c.m2 - c.ns) + x)) / ((float(c.m1 + 1) - x) * (float(c.ns + 1) - x));
}

void h2pe_store(void *block, const H2pe &h) {
  const float fields[] = {h.p1, h.p2, h.p3, h.xL, h.xR, h.xm, h.xn, h.xk, h.nm, h.lL, h.lR, h.ilL, h.ilR};
  for (int i = 0; i < 13; ++i) store<float>(block, 24 + 4 * i, fields[i]);
}

// The block's set-up when the fields this call can cheaply recompute agree
// and the rest is usable; else the set-up is made and written.
void h2pe_setup(void *block, bool fresh, const Canonical &c, H2pe &h, float *down, float *up, double *A) {
  h2pe_cheap(c, h);
  if (!fresh) {
    const float p2 = load<float>(block, 28), p3 = load<float>(block, 32);
    H2pe stored = h;
    stored.p2 = p2;
    stored.p3 = p3;
    alignas(4) unsigned char want[52];
    const float fields[] = {stored.p1, p2, p3, h.xL, h.xR, h.xm, h.xn, h.xk, h.nm, h.lL, h.lR, h.ilL, h.ilR};
    std::memcpy(want, fields, sizeof want);
    *A = load<double>(block, kH2peA);
    bool usable = std::memcmp(want, static_cast<char *>(block) + 24, sizeof want) == 0 && h.p1 <= p2 &&
                  p2 <= p3 && std::isfinite(p3) && std::isfinite(*A);
    std::memcpy(down, static_cast<char *>(block) + kDown, 64 * 4);
    std::memcpy(up, static_cast<char *>(block) + kUp, 64 * 4);
    for (int j = 0; usable && j < 64; ++j) usable = down[j] >= 0 && down[j] <= 2 && up[j] >= 0 && up[j] <= 2;
    if (usable) {
      h.p2 = p2;
      h.p3 = p3;
      return;
    }
  }
  *A = lnfact_sum(c, c.M);
  const int64_t xLi = int64_t(h.xL), xRi = int64_t(h.xR);
  const float kL = vm1<float>(Fn::Exp, XEL_SLOT_HA, float(*A - lnfact_sum(c, xLi)));
  const float kR = vm1<float>(Fn::Exp, XEL_SLOT_HA, float(*A - lnfact_sum(c, xRi - 1)));
  h.p2 = fmaf(h.ilL, kL, h.p1);
  h.p3 = fmaf(h.ilR, kR, h.p2);
  float g = 1, x = float(c.M);
  for (int j = 0; j < 64; ++j, x += 1) up[j] = g = g * up_step(c, x);
  g = 1;
  x = float(c.M);
  for (int j = 0; j < 64; ++j, x -= 1) down[j] = g = g * down_step(c, x);
  h2pe_store(block, h);
  store<double>(block, kH2peA, *A);
  std::memcpy(static_cast<char *>(block) + kDown, down, 64 * 4);
  std::memcpy(static_cast<char *>(block) + kUp, up, 64 * 4);
}

float hfun(float z) { return z * (1 + z * (-0.5f + z / 3)); }
float fourth(float q) { return (q * q) * (q * q); }

bool h2pe_accept(const Canonical &c, const H2pe &h, const float *down, const float *up, double A, int y,
                 float v) {
  const int M = c.M;
  if (c.upper <= 16000) {
    if (y == M) return true;
    const int k = y > M ? y - M : M - y;
    if (k <= 64) return !(v > (y < M ? down[k - 1] : up[k - 1]));
    float x = float(y < M ? M - 64 : M + 64), g = y < M ? down[63] : up[63];
    while (x != float(y)) {
      if (y < M) {
        g = g * down_step(c, x);
        x -= 1;
      } else {
        g = g * up_step(c, x);
        x += 1;
      }
      if (v > g) return false;
    }
    return true;
  }
  const float alv = __qstsLn(v);
  const float yf = float(y), Mf = float(M);
  const float y1 = yf + 1, ym = yf - Mf, yn = float(c.m1 + 1) - yf, yk = float(c.ns + 1) - yf,
              nk = float(c.m2 - c.ns) + yf + 1;
  const float q1 = -(ym / y1), q2 = ym / yn, q3 = ym / yk, q4 = -(ym / nk);
  const float gamma = yn * yk / (y1 * nk) - 1;
  const float dg = gamma < 0 ? 1 + gamma : 1.0f;
  const float gu = gamma * (1 + gamma * (-0.5f + gamma / 3));
  const float gl = gu - 0.25f * fourth(gamma) / dg;
  const float ub = ((h.nm * hfun(q4) + kDeltaU) + h.xk * hfun(q3)) + (h.xn * hfun(q2) + h.xm * hfun(q1)) +
                   (yf * gu - Mf * gl);
  if (alv > ub) return false;
  auto w = [](float scale, float q) { return q < 0 ? scale * fourth(q) / (1 + q) : scale * fourth(q); };
  const float w1 = w(h.xm, q1), w2 = w(h.xn, q2), w3 = w(h.xk, q3), w4 = w(h.nm, q4);
  if (alv < ub - 0.25f * ((w1 + w2) + (w3 + w4)) + (yf + Mf) * (gl - gu) - kDeltaL) return true;
  return double(alv) <= A - lnfact_sum(c, y);
}

// The sampling of both rejections: pairs of uniforms in blocks, each pair's u
// placing a candidate in the centre (region 1) or an exponential tail (2 on
// the left, 3 on the right, v reused from the tail's logarithm), kept when
// accept(y, v) says so; a starved run hands the rest to the inversion.
template <class T, class H, class Accept>
int three_regions(QstStreamState *stream, int n, int *r, const Canonical &c, const H &h, int ln_slot, Accept accept) {
  constexpr int kPairs = 1024;
  alignas(32) T w[2 * kPairs], tl[kPairs];
  int region[kPairs], slot[kPairs];
  int status = 0;
  RejectionRun run;
  for (int stored = 0; stored < n;) {
    const int m = n - stored < kPairs ? n - stored : kPairs;
    const int before = stored;
    status = uniform<T>(stream, 2 * m, w, T(0), T(1));
    if (status < 0) return status;
    tail_regions(m, w, h.p3, {h.p1, h.p2}, 2, ln_slot, region, slot, tl);
    for (int i = 0; i < m; ++i) {
      const T u = w[2 * i] * h.p3;
      T v = w[2 * i + 1];
      int64_t y = -1;
      if (region[i] == 1) {
        y = int64_t(h.xL + u);
      } else if (region[i] == 2) {
        const T yp = fma(tl[slot[i]], h.ilL, h.xL);
        if (yp >= 0) {
          y = int64_t(yp);
          v = (h.lL * v) * (u - h.p1);
        }
      } else {
        const T yp = fma(-tl[slot[i]], h.ilR, h.xR);
        if (yp <= T(c.upper)) {
          y = int64_t(yp);
          v = (h.lR * v) * (u - h.p2);
        }
      }
      if (y < 0 || y > c.upper) continue;
      if (accept(y, v)) r[stored++] = int(y);
    }
    if (run.starved(m, stored - before))
      return hypergeometric_by_inversion(stream, n - stored, r + stored, c.m1, c.m2, c.ns);
  }
  return status;
}

int rejection(QstStreamState *stream, int n, int *r, const Canonical &c) {
  void *block = chunk_of_size(stream, QST_CHUNK_HYPERGEOMETRIC_SETUP, 600);
  bool fresh = false;
  if (!block || !keyed(block, c)) {
    __qstDeleteChunksById(stream, QST_CHUNK_HYPERGEOMETRIC_SETUP);
    const int status = attach_chunk(stream, QST_CHUNK_HYPERGEOMETRIC_SETUP, 600, &block);
    if (status < 0) return status;
    write_key(block, c);
    fresh = true;
  }
  H2pe h;
  alignas(32) float down[64], up[64];
  double A;
  h2pe_setup(block, fresh, c, h, down, up, &A);
  if (n <= 0) return 0;

  return three_regions<float>(stream, n, r, c, h, XEL_SLOT_LA,
                              [&](int64_t y, float v) { return h2pe_accept(c, h, down, up, A, int(y), v); });
}

// ---------------------------------------------------------------------------
// Rejection for modes from 2^23 on: the same three regions, tests and
// squeeze, all in double.  In float the candidates around such a mode keep
// no fraction of a count (from 2^24 on they fall on a lattice: every 64th
// count near 2^29), and the squeeze's gamma loses its digits.  The set-up
// costs a few logarithms and is made for each call; nothing is kept on the
// stream.
constexpr int kWideMode = 1 << 23;

// ln k! - ln j!: for both 16 or more from Stirling's series written around
// j, so that terms of size k ln k do not cancel: (j + 1/2) ln(k / j) +
// (k - j)(ln k - 1) + the difference of the 1/(12 z) - 1/(360 z^3) terms.
double lnfact_difference(int64_t k, int64_t j) {
  if (k < 16 || j < 16) return lnfact(k) - lnfact(j);
  const double a = double(k), b = double(j);
  auto series = [](double z) { return (kTwelfth - k360th / (z * z)) / z; };
  return fma(b + 0.5, std::log1p((a - b) / b), fma(a - b, __qstdLn(a) - 1, series(a) - series(b)));
}

// ln f(y) - ln f(M), from the four factorials that differ.
double ln_ratio_to_mode(const Canonical &c, int64_t y) {
  const int64_t M = c.M;
  if (y < 0 || y > c.upper) return -HUGE_VAL;
  return lnfact_difference(M, y) + lnfact_difference(c.m1 - M, c.m1 - y) + lnfact_difference(c.ns - M, c.ns - y) +
         lnfact_difference(M + c.m2 - c.ns, y + c.m2 - c.ns);
}

struct WideH2pe {
  double p1, p2, p3, xL, xR, xm, xn, xk, nm, lL, lR, ilL, ilR;
};

WideH2pe wide_setup(const Canonical &c) {
  const double m1 = c.m1, m2 = c.m2, ns = c.ns, l = c.l, M = c.M;
  WideH2pe h;
  const double d = std::trunc(1.5 * (__qstdSqrt(m1 * m2 * (l - ns) * ns / (l - 1)) / l)) + 0.5;
  h.xm = M + 0.5;
  h.xL = h.xm - d;
  h.xR = d + h.xm;
  h.xn = m1 + 0.5 - M;
  h.xk = ns + 0.5 - M;
  h.nm = h.xm + (m2 - ns);
  h.lL = -__qstdLn(((m2 - ns + h.xL) * h.xL / (m1 + 1 - h.xL)) / (ns + 1 - h.xL));
  h.lR = -__qstdLn(((m1 + 1 - h.xR) * (ns + 1 - h.xR) / h.xR) / (m2 - ns + h.xR));
  h.ilL = 1 / h.lL;
  h.ilR = 1 / h.lR;
  const double kL = std::exp(ln_ratio_to_mode(c, int64_t(h.xL))), kR = std::exp(ln_ratio_to_mode(c, int64_t(h.xR) - 1));
  h.p1 = 2 * d;
  h.p2 = fma(h.ilL, kL, h.p1);
  h.p3 = fma(h.ilR, kR, h.p2);
  return h;
}

bool wide_accept(const Canonical &c, const WideH2pe &h, int64_t y, double v) {
  const double alv = __qstdLn(v);
  const double yf = double(y), Mf = double(c.M);
  const double y1 = yf + 1, ym = yf - Mf, yn = double(c.m1 + 1) - yf, yk = double(c.ns + 1) - yf,
               nk = double(c.m2 - c.ns) + yf + 1;
  const double q1 = -(ym / y1), q2 = ym / yn, q3 = ym / yk, q4 = -(ym / nk);
  const double gamma = yn * yk / (y1 * nk) - 1;
  const double dg = gamma < 0 ? 1 + gamma : 1.0;
  auto h3 = [](double z) { return z * (1 + z * (-0.5 + z / 3)); };
  auto fourth = [](double q) { return (q * q) * (q * q); };
  const double gu = h3(gamma);
  const double gl = gu - 0.25 * fourth(gamma) / dg;
  const double ub = ((h.nm * h3(q4) + double(kDeltaU)) + h.xk * h3(q3)) + (h.xn * h3(q2) + h.xm * h3(q1)) +
                    (yf * gu - Mf * gl);
  if (alv > ub) return false;
  auto w = [&](double scale, double q) { return q < 0 ? scale * fourth(q) / (1 + q) : scale * fourth(q); };
  const double w1 = w(h.xm, q1), w2 = w(h.xn, q2), w3 = w(h.xk, q3), w4 = w(h.nm, q4);
  if (alv < ub - 0.25 * ((w1 + w2) + (w3 + w4)) + (yf + Mf) * (gl - gu) - double(kDeltaL)) return true;
  return alv <= ln_ratio_to_mode(c, y);
}

int wide_rejection(QstStreamState *stream, int n, int *r, const Canonical &c) {
  if (n <= 0) return 0;
  const WideH2pe h = wide_setup(c);
  return three_regions<double>(stream, n, r, c, h, XEL_SLOT_HA,
                               [&](int64_t y, double v) { return wide_accept(c, h, y, v); });
}

int hypergeometric(QstStreamState *stream, int n, int *r, int l, int s, int m) {
  // Outside the contract no canonical set exists.
  if (l < 1 || s < 0 || s > l || m < 0 || m > l) return QST_RC_BAD_ARGUMENT;
  CallbackMode cb(_qstsRngBetaErrorCallBack);
  Canonical c{l, s, m, 0, 0, 0, 0, 0};
  const bool fewMarked = m <= l - m;
  c.m1 = fewMarked ? m : l - m;
  c.m2 = fewMarked ? l - m : m;
  const bool smallSample = int64_t(2) * s < l;
  c.ns = smallSample ? s : l - s;
  c.upper = c.m1 < c.ns ? c.m1 : c.ns;
  // l + 2 in 64 bits: for the two largest populations it leaves int.
  c.M = int(std::trunc(float(c.m1 + 1) * float(c.ns + 1) / float(int64_t(l) + 2)));
  int status = 0;
  if (c.upper == 0) {
    for (int i = 0; i < n; ++i) r[i] = 0;
  } else {
    status = c.M < 40           ? inversion(stream, n, r, c)
             : c.M < kWideMode ? rejection(stream, n, r, c)
                               : wide_rejection(stream, n, r, c);
    if (status < 0) return status;
  }
  for (int i = 0; i < n; ++i) {
    const int x = r[i];
    r[i] = smallSample ? (fewMarked ? x : s - x) : (fewMarked ? m - x : x + s - (l - m));
  }
  return status;
}

}  // namespace
}  // namespace cvn::rng::dist

CVN_EXPORT int _qstiRngHypergeometric(int, QstStreamState *stream, int n, int *r, int l, int s, int m) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = cvn::rng::dist::null_pointers(stream, n, r)) return refused;
  return cvn::rng::dist::hypergeometric(stream, n, r, l, s, m);
}
