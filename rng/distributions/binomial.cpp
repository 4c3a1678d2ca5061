// Binomial variates: inversion of a cached cumulative table for a mean below
// 30, and the triangle-parallelogram-exponential rejection (BTPE) from 30 on,
// for r = min(p, 1 - p), the results reflected when p >= 0.5.  Both set-ups
// live in chunk 5, keyed by (ntrial, p) exactly.  The AVX2 build keeps the
// rejection set-up in float and classifies pairs of float uniforms block by
// block; the compatible build keeps it in double and takes double pairs one
// at a time.  The logarithmic bound of the acceptance test is formed in
// double in both builds (see LogBound).  From 2^24 trials on, and from a mode
// of 2^23 on, the AVX2 build runs the compatible build's double rejection,
// its set-up made for each call and kept nowhere: float holds neither n + 1
// nor the counts n + 1 - y of such a set-up, and from a mode of 2^23 on its
// candidates keep no fraction of a count (from 2^24 on they fall on a
// lattice, every 64th count near 2^29).
//
// Chunk 5 carries no regime field, and a block from a saved image can hold a
// key (float-rounded parameters, say) equal to the parameters of a call of
// the other regime; each build marks the regime in the part of the block the
// other regime does not write (a NaN in the rejection set-up's tail in the
// AVX2 build, in the inversion table's tail in the compatible build).  A
// block of the other build's size is never read.
#include <cmath>

#include "cvn_stats.h"
#include "frame/export.h"
#include "rng/distributions/exact.h"
#include "rng/distributions/frame.h"
#if CVN_XEL_AVX2
#include "vecmath/simd.h"
#endif

namespace cvn::rng::dist {
namespace {

#if CVN_XEL_AVX2
using S = float;  // the rejection set-up's precision
constexpr int32_t kChunkBytes = 544;
constexpr int kInversionExtra = 32;  // entries beyond K
#else
using S = double;
constexpr int32_t kChunkBytes = 680;
constexpr int kInversionEntries = 64;
#endif
constexpr size_t kTable = 32;      // offset of the inversion table
constexpr size_t kMark = kChunkBytes - 8;
constexpr uint64_t kMarkBits = 0x7FF8B1A0B1A0B1A0ull;  // a quiet NaN no probability can be

bool marked(const void *block) { return load<uint64_t>(block, kMark) == kMarkBits; }
void mark(void *block) { store<uint64_t>(block, kMark, kMarkBits); }

// The rejection set-up, in the precision T.
template <class T>
struct BtpeOf {
  T npq, fm, M, p1, p2, p3, p4, xm, xl, xr, ll, lr, ill, ilr, c, ic, ip1, inpq, s;
  T r14, r24, r34;  // p1/p4, p2/p4, p3/p4 (kept by the AVX2 build)
  T left[32], right[32];
};
using Btpe = BtpeOf<S>;  // the one chunk 5 holds

// The scalar fields in their order in the block (from offset 16); the two
// builds differ in precision and in the ratios of the AVX2 build.
S Btpe::*const kFields[] = {
    &Btpe::npq, &Btpe::fm, &Btpe::M,  &Btpe::p1,  &Btpe::p2, &Btpe::p3, &Btpe::p4,
#if CVN_XEL_AVX2
    &Btpe::r14, &Btpe::r24, &Btpe::r34,
#endif
    &Btpe::xm,  &Btpe::xl, &Btpe::xr, &Btpe::ll,  &Btpe::lr, &Btpe::ill, &Btpe::ilr,
    &Btpe::c,   &Btpe::ic, &Btpe::ip1, &Btpe::inpq, &Btpe::s};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];
constexpr size_t kLeft = 16 + kFieldCount * sizeof(S), kRight = kLeft + 32 * sizeof(S);
static_assert(kRight + 32 * sizeof(S) <= kChunkBytes);

// The square root and logarithms of the set-up and the acceptance test: in
// float by the scalar helpers, in double by the double kernels in the
// compatible build and by the scalar helpers in the AVX2 build.
template <class T>
T sqrt_of(double x) {
#if !CVN_XEL_AVX2
  if constexpr (sizeof(T) == 8) return vm1<double>(Fn::Sqrt, XEL_SLOT_HA, x);
#endif
  return T(__qstdSqrt(x));
}

#if CVN_XEL_AVX2
float ln_of(float x) { return __qstsLn(x); }
double ln_of(double x) { return __qstdLn(x); }
#else
double ln_of(double x) { return vm1<double>(Fn::Ln, XEL_SLOT_HA, x); }
#endif

// 1/x: in float an estimate refined by one Newton step, in double divided.
#if CVN_XEL_AVX2
float reciprocal(float x) {
  const float e = cvn::simd::reciprocal_estimate(cvn::simd::f32x1(x)).v;
  return e * (2.0f - x * e);
}
#endif
double reciprocal(double x) { return 1.0 / x; }

// The scalar part of the set-up for (n, r), q = 1 - r.
template <class S>
void btpe_header(double n, double r, double q, BtpeOf<S> &b) {
  const S nr = S(n * r), qf = S(q);
  b.npq = nr * qf;
  b.fm = S(r + nr);
  b.M = S(std::trunc(b.fm));
  b.p1 = S(std::trunc(2.195 * double(sqrt_of<S>(double(b.npq))) - 4.6 * q)) + S(0.5);
  b.xm = b.M + S(0.5);
  b.xl = b.xm - b.p1;
  b.xr = b.xm + b.p1;
  b.c = S(0.134 + 20.5 / (15.3 + double(b.M)));
  const double al = double(b.fm - b.xl) / (double(b.fm) - double(b.xl) * r);
  b.ll = S(al * (1 + 0.5 * al));
  const double ar = double(b.xr - b.fm) / (double(qf) * double(b.xr));
  b.lr = S(ar * (1 + 0.5 * ar));
  b.p2 = S(double(b.p1) + 2 * double(b.p1) * double(b.c));
  b.ill = S(1) / b.ll;
  b.ilr = S(1) / b.lr;
  b.p3 = fma(b.c, b.ill, b.p2);
  b.p4 = fma(b.c, b.ilr, b.p3);
  b.ic = S(1) / b.c;
  b.ip1 = S(1) / b.p1;
  b.inpq = S(1) / b.npq;
  b.s = S(r / q);
  b.r14 = b.p1 / b.p4;
  b.r24 = b.p2 / b.p4;
  b.r34 = b.p3 / b.p4;
}

// Running products of the ratios f(M + 1 + k)/f(M) and f(M - 1 - k)/f(M).
template <class S>
void btpe_tables(double n, BtpeOf<S> &b) {
  const S s = b.s, N1 = S(n + 1) * s;
  S g = 1;
  for (int k = 0; k < 32; ++k) {
    const S i = b.M + S(1 + k);
    g = S(double(g) * double(N1 * reciprocal(i) - s));
    b.right[k] = g;
  }
  g = 1;
  for (int k = 0; k < 32; ++k) {
    const S j = b.M - S(k);
    g = S(double(g) * double(j * reciprocal(N1 - j * s)));
    b.left[k] = g;
  }
}

void btpe_store(void *block, const Btpe &b) {
  for (size_t i = 0; i < kFieldCount; ++i) store<S>(block, 16 + i * sizeof(S), b.*kFields[i]);
  std::memcpy(static_cast<char *>(block) + kLeft, b.left, sizeof b.left);
  std::memcpy(static_cast<char *>(block) + kRight, b.right, sizeof b.right);
}

// Whether the block holds the set-up of b's header with usable tables: the
// header as this call computes it, ratios within [0, 2] (f(M) is the mode).
bool btpe_matches(const void *block, Btpe &b) {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (bits(load<S>(block, 16 + i * sizeof(S))) != bits(b.*kFields[i])) return false;
  std::memcpy(b.left, static_cast<const char *>(block) + kLeft, sizeof b.left);
  std::memcpy(b.right, static_cast<const char *>(block) + kRight, sizeof b.right);
  for (int k = 0; k < 32; ++k)
    if (!(b.left[k] >= 0 && b.left[k] <= 2 && b.right[k] >= 0 && b.right[k] <= 2)) return false;
  return true;
}

// Stirling's correction series S(t) of ln t!.
template <class S>
S stirling(S t) {
  const S t2 = S(1) / (t * t);
  return S(1.0 / 12) - t2 * (S(1.0 / 360) - t2 * (S(1.0 / 1260) - t2 * (S(1.0 / 1680) - t2 * S(1.0 / 1188))));
}

// The logarithmic bound of the acceptance test: ln f(y)/f(M) up to
// Stirling's series, in double in both builds.  Its terms are of the size of
// |y - M| and cancel to about (y - M)^2 / (2 npq); the factor n + 1/2 - M
// multiplies ln(z/w), whose argument lies within about |y - M| / n of 1, so
// the rounding of z/w alone moves the bound by up to n 2^-24 in float
// (2^-6 at 2^18 trials, which 10^8 variates of a mean of 100 show) and by
// n 2^-53 in double.  n, M, xm, x1, z and w are integers or halves, exact in
// double; s is r/q in double.
struct LogBound {
  double n, M, xm, s, f1, z, E;
  LogBound(double n, double M, double s)
      : n(n), M(M), xm(M + 0.5), s(s), f1(M + 1), z(n + 1 - M), E(stirling(f1) / f1 + stirling(z) / z) {}
  double at(double y) const {
    const double x1 = y + 1, w = n + 1 - y;
    return (y - M) * ln_of(w * s / x1) + xm * ln_of(f1 / x1) + (n + 0.5 - M) * ln_of(z / w) + E +
           stirling(x1) / x1 + stirling(w) / w;
  }
};

// The acceptance test of a candidate y of regions 2 to 4 with height v.
template <class S>
bool btpe_accept(const BtpeOf<S> &b, const LogBound &bound, S n, S y, S v) {
  const S k = std::fabs(y - b.M);
  if (k > 20 && k < S(0.5) * b.npq - 1) {
    const S kn = k * b.inpq;
    const S amaxp = kn * (kn * (k / 3 + S(0.625)) + S(1.0 / 6) * b.inpq + S(0.5));
    const S ynorm = -(S(0.5) * k * k) * b.inpq;
    const S alv = ln_of(v);
    if (ynorm - amaxp > alv) return true;
    if (alv > ynorm + amaxp) return false;
    return !(double(alv) > bound.at(double(y)));
  }
  if (y == b.M) return true;
  const S N1 = (n + 1) * b.s;
  const int64_t kk = int64_t(k);
  S o;
  if (y < b.M) {
    o = b.left[kk <= 32 ? kk - 1 : 31];
    if (v > o) return false;
    for (S j = b.M - 32; kk >= 33 && j >= y + 1; j -= 1) {
      o = o * (j / (N1 - j * b.s));
      if (v > o) return false;
    }
  } else {
    o = b.right[kk <= 32 ? kk - 1 : 31];
    if (v > o) return false;
    for (S i = b.M + 33; kk >= 33 && i <= y; i += 1) {
      o = o * (N1 / i - b.s);
      if (v > o) return false;
    }
  }
  return !(v > o);
}

// A candidate of one pair (u, v): true when accepted, with the variate in y.
// lnv is ln v for the tail regions.
template <class S>
bool btpe_pair(const BtpeOf<S> &b, const LogBound &bound, S n, S u, S v, int region, S lnv, S *y) {
  const S up = u * b.p4;
  S cand, height;
  switch (region) {
    case 1:
      *y = std::trunc(b.xm - b.p1 * v + up);
      return true;
    case 2: {
      const S x = b.xl + (up - b.p1) * b.ic;
      height = b.c * v + 1 - std::fabs(b.xm - x) * b.ip1;
      if (height > 1) return false;
      cand = std::trunc(x);
      break;
    }
    case 3:
      cand = std::trunc(b.xl + lnv * b.ill);
      height = b.ll * ((up - b.p2) * v);
      break;
    default:
      cand = std::trunc(b.xr - lnv * b.ilr);
      if (cand > n) return false;
      height = b.lr * ((up - b.p3) * v);
      break;
  }
  if (!(cand >= 0) || !(cand <= n)) return false;
  if (!btpe_accept(b, bound, n, cand, height)) return false;
  *y = cand;
  return true;
}

int btpe(QstStreamState *stream, int count, int *out, int ntrial, double p, double r, double q, void *block) {
  Btpe b;
  btpe_header(ntrial, r, q, b);
  const bool keyed = load<double>(block, 0) == double(ntrial) && load<double>(block, 8) == p;
  // The AVX2 block marks the rejection regime, the compatible one the
  // inversion.
  const bool rejection = CVN_XEL_AVX2 ? marked(block) : !marked(block);
  if (!keyed || !rejection || !btpe_matches(block, b)) {
    btpe_tables(ntrial, b);
    btpe_store(block, b);
    // The rejection layout leaves the AVX2 block's tail unwritten; the
    // compatible block has no spare bytes, so there the inversion marks.
    if (CVN_XEL_AVX2) mark(block);
    store<double>(block, 0, double(ntrial));
    store<double>(block, 8, p);
  }
  const S n = S(ntrial);
  const LogBound bound(ntrial, b.M, r / q);
  int status = 0;
#if CVN_XEL_AVX2
  alignas(32) float w[1024], tail[512];
  int region[512], tailIndex[512];
  RejectionRun run;
  for (int missing = count; missing > 0;) {
    const int m = missing < 512 ? missing : 512;  // pairs of this block
    status = uniform<float>(stream, 2 * m, w, 0.0f, 1.0f);
    if (status < 0) return status;
    // Regions by u itself (u x 1) against p1/p4, p2/p4 and p3/p4.
    tail_regions(m, w, 1.0f, {b.r14, b.r24, b.r34}, 3, XEL_SLOT_LA, region, tailIndex, tail);
    int appended = 0;
    for (int i = 0; i < m; ++i) {
      float y;
      const float lnv = region[i] >= 3 ? tail[tailIndex[i]] : 0.0f;
      if (btpe_pair(b, bound, n, w[2 * i], w[2 * i + 1], region[i], lnv, &y))
        out[count - missing + appended++] = int(y);
    }
    missing -= appended;
    if (run.starved(m, appended)) return binomial_by_inversion(stream, missing, out + count - missing, ntrial, r);
  }
#else
  alignas(32) double w[512];
  RejectionRun run;
  for (int missing = count; missing > 0;) {
    const int m = missing < 256 ? 2 * missing : 512;
    status = uniform<double>(stream, m, w, 0.0, 1.0);
    if (status < 0) return status;
    int appended = 0;
    for (int i = 0; i < m / 2; ++i) {
      const double u = w[2 * i], v = w[2 * i + 1];
      const double up = u * b.p4;
      const int reg = up <= b.p1 ? 1 : up <= b.p2 ? 2 : up <= b.p3 ? 3 : 4;
      const double lnv = reg >= 3 ? ln_of(v) : 0.0;
      double y;
      if (btpe_pair(b, bound, n, u, v, reg, lnv, &y)) out[count - missing + appended++] = int(y);
    }
    missing -= appended;
    if (run.starved(m / 2, appended)) return binomial_by_inversion(stream, missing, out + count - missing, ntrial, r);
  }
#endif
  return status;
}

#if CVN_XEL_AVX2
// From 2^24 trials and from a mode of 2^23 on: the rejection in double, as
// the compatible build runs it, with the set-up made for this call (a square
// root and 64 ratios) and kept nowhere, so no set-up in chunk 5 is read or
// written.  The logarithms of the tails' v go by one call per block; a v of
// 0, whose logarithm is no number, rejects its pair.
constexpr double kWideTrials = 0x1p24;
constexpr double kWideMode = 0x1p23;

int btpe_wide(QstStreamState *stream, int count, int *out, int ntrial, double r, double q) {
  BtpeOf<double> b;
  btpe_header(ntrial, r, q, b);
  btpe_tables(ntrial, b);
  const double n = ntrial;
  const LogBound bound(n, b.M, r / q);
  constexpr int kPairs = 512;
  alignas(32) double w[2 * kPairs], tail[kPairs];
  int region[kPairs], slot[kPairs];
  int status = 0;
  RejectionRun run;
  for (int missing = count; missing > 0;) {
    const int m = missing < kPairs ? missing : kPairs;
    status = uniform<double>(stream, 2 * m, w, 0.0, 1.0);
    if (status < 0) return status;
    int tails = 0;
    for (int i = 0; i < m; ++i) {
      const double up = w[2 * i] * b.p4;
      region[i] = up <= b.p1 ? 1 : up <= b.p2 ? 2 : up <= b.p3 ? 3 : 4;
      if (region[i] >= 3 && w[2 * i + 1] > 0) {
        slot[i] = tails;
        tail[tails++] = w[2 * i + 1];
      }
    }
    vm<double>(Fn::Ln, XEL_SLOT_HA, tails, tail, tail);
    int appended = 0;
    for (int i = 0; i < m; ++i) {
      if (region[i] >= 3 && !(w[2 * i + 1] > 0)) continue;
      const double lnv = region[i] >= 3 ? tail[slot[i]] : 0.0;
      double y;
      if (btpe_pair(b, bound, n, w[2 * i], w[2 * i + 1], region[i], lnv, &y))
        out[count - missing + appended++] = int(y);
    }
    missing -= appended;
    if (run.starved(m, appended)) return binomial_by_inversion(stream, missing, out + count - missing, ntrial, r);
  }
  return status;
}
#endif

// ---------------------------------------------------------------------------
// Inversion

int inversion(QstStreamState *stream, int count, int *out, int ntrial, double p, double r, double q,
              void *block) {
  const double s = r / q, N1 = (ntrial + 1.0) * s;
#if CVN_XEL_AVX2
  int K = int(std::trunc(ntrial * r));
  if (K < 0) K = 0;
  const int L = K + kInversionExtra;
  const bool current = !marked(block);
#else
  const int K = 0;
  const int L = kInversionEntries;
  const bool current = marked(block);
#endif
  double *cdf = reinterpret_cast<double *>(static_cast<char *>(block) + kTable);
  if (!(current && load<double>(block, 0) == double(ntrial) && load<double>(block, 8) == p)) {
    store<double>(block, 16, N1);
    store<double>(block, 24, s);
    double f[64];
    vm_powx<double>(XEL_SLOT_HA, 1, &q, double(ntrial), f);  // q^ntrial
    for (int i = 1; i < L; ++i) f[i] = f[i - 1] * (N1 / i - s);
    double tail = 0, T[65];
    T[L] = 0;
    for (int i = L - 1; i >= 0; --i) T[i] = tail = f[i] + tail;
    for (int i = 0; i < L - 1; ++i) cdf[i] = T[0] - T[i + 1];
    cdf[L - 1] = T[0];
#if CVN_XEL_AVX2
    if (L < 64) store<double>(block, kMark, 0.0);  // not the rejection mark
#else
    mark(block);
#endif
    store<double>(block, 0, double(ntrial));
    store<double>(block, 8, p);
  }
  return in_blocks<double, CVN_XEL_AVX2 ? 1024 : 512>(stream, count, [&](const double *w, int m, int done) {
    for (int i = 0; i < m; ++i) {
      const double u = w[i];
      int x = search_from_mode(cdf, K, L, u);
      if (x >= L) {
        // Beyond the table: the same recurrence, ended at ntrial or where
        // the sum stops growing (a uniform that rounding keeps above it).
        double g = cdf[L - 1] - cdf[L - 2], c = cdf[L - 1];
        int j;
        for (j = L;; ++j) {
          g = g * (N1 / j - s);
          const double next = c + g;
          if (j >= ntrial || !(next > c) || u < next) break;
          c = next;
        }
        x = j < ntrial ? j : ntrial;
      }
      out[done + i] = x;
    }
  });
}

int binomial(QstStreamState *stream, int n, int *out, int ntrial, double p) {
  // A negative count of trials, or a probability outside [0, 1], makes no
  // table or set-up that ends its searches.
  if (ntrial < 0 || !(p >= 0 && p <= 1)) return QST_RC_BAD_ARGUMENT;
  if (ntrial == 0) {
    for (int i = 0; i < n; ++i) out[i] = 0;
    return 0;
  }
#if !CVN_XEL_AVX2
  CallbackMode cb(_qstiRngBinomialErrorCallBack);
#endif
  int status = 0;
  void *block = chunk_of_size(stream, QST_CHUNK_BINOMIAL_SETUP, kChunkBytes);
  if (!block) {
    status = attach_chunk(stream, QST_CHUNK_BINOMIAL_SETUP, kChunkBytes, &block);
    if (status < 0) return status;
  }
  const bool reflect = p >= 0.5;
  const double r = reflect ? 1 - p : p, q = reflect ? p : 1 - p;
  const double mean = reflect ? ntrial * (1 - p) : p * ntrial;
#if CVN_XEL_AVX2
  if (mean >= 30.0 && (ntrial >= kWideTrials || std::trunc(ntrial * r + r) >= kWideMode))
    status = btpe_wide(stream, n, out, ntrial, r, q);
  else
#endif
    status = mean < 30.0 ? inversion(stream, n, out, ntrial, p, r, q, block)
                         : btpe(stream, n, out, ntrial, p, r, q, block);
  if (status < 0) return status;
  if (reflect)
    for (int i = 0; i < n; ++i) out[i] = ntrial - out[i];
  return status;
}

}  // namespace
}  // namespace cvn::rng::dist

CVN_EXPORT int _qstiRngBinomial(int, QstStreamState *stream, int n, int *r, int ntrial, double p) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = cvn::rng::dist::null_pointers(stream, n, r)) return refused;
  return cvn::rng::dist::binomial(stream, n, r, ntrial, p);
}
