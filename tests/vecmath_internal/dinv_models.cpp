// Scalar models of the double-precision inverse error-function kernels,
// written from their algorithms step by step in plain double arithmetic
// (std::fma where a step is fused): over the vector path every slot,
// unit-stride and strided, must give the model's bits exactly.  The models
// read the kernels' tables, which tools/dinv_tables.py fits and checks; the
// accuracy tests hold the results to their bounds against MPFR.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ulp.h"
#include "vecmath/erf/dinv_tables.h"

using UnitKernel = void (*)(int, const double *, double *);
using StridedKernel = void (*)(int, const double *, int, double *, int);

#define KERNEL_PAIR(base, suffix)                                          \
  extern "C" void base##suffix(int, const double *, double *);             \
  extern "C" void base##I##suffix(int, const double *, int, double *, int);
#if CVN_XEL_AVX2
#define KERNELS(base) KERNEL_PAIR(base, _LA) KERNEL_PAIR(base, _HA) KERNEL_PAIR(base, _EP)
#else
#define KERNELS(base) KERNEL_PAIR(base, _HA)
#endif
KERNELS(cvn_xel_kernel_dErfInv)
KERNELS(cvn_xel_kernel_dErfcInv)

namespace cvn::test {
namespace {

namespace tables = cvn::xel::erf;

double f64(uint64_t b) { return std::bit_cast<double>(b); }
uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }

// Picks the branch with separate products and sums over the fused one; the macro must expand to a
// number, since it is used as a value here.
constexpr bool kCompat = !CVN_XEL_AVX2;

// Clears the 27 low fraction bits and leaves 26 significant ones, so the product of two heads fits
// a double and is exact.
double head26(double v) { return f64(u64(v) & 0xFFFFFFFFF8000000); }
const double *row(const uint64_t *table, int width, int64_t k) {
  return reinterpret_cast<const double *>(table) + width * k;
}

// The quarter of w's binade: its row below `base` and the offset t of w
// from the quarter's centre, in units of the binade.
struct Quarter {
  int64_t k;
  double t;
  // The exponent and the top two fraction bits give the row, which grows as w shrinks. For w =
  // 0.6875 and base 0xFFB, the shifted bits are 0xFF9, so k = 2, and t = 1.125 - 1.125 = 0: w is
  // the centre of [0.625, 0.75). t lies in [-0.125, 0.125).
  Quarter(double w, int64_t base)
      : k(base - (int64_t)(u64(w) >> 50)),
        t(f64((u64(w) & 0x0003FFFFFFFFFFFF) | 0x3FF0000000000000) - 1.125) {}
};

double degree11(const uint64_t *table, const Quarter &q) {
  const double *c = row(table, 12, q.k);
  double p = c[11];
  for (int i = 10; i >= 0; --i) p = std::fma(p, q.t, c[i]);
  return p;
}

// q0 + q1 t + ... + q14 t^14, fused or in products and sums.
double tail14(const double *c, double t) {
  double p = c[14];
  // The unfused step rounds twice and the fused one once, so contracting the first into an fma
  // would change the bits compared.
  for (int i = 13; i >= 0; --i) p = kCompat ? p * t + c[i] : std::fma(p, t, c[i]);
  return p;
}

// ---- ErfInv ------------------------------------------------------------------

[[maybe_unused]] double erfinv_ep(double x) {
  // The bound, the largest double below 1, keeps w at 2^-53 or more, so the row index cannot go
  // negative.
  const double a = std::fabs(x), bound = f64(0x3FEFFFFFFFFFFFFF);
  const double w = 1.0 - (a < bound ? a : bound);
  // Sixteen pieces per binade; the bit set below them marks the centre of the piece, and t is the
  // plain distance from it, not scaled to the binade. For w = 0.75 the row is 0x3FE8 - 15520 = 840
  // and t = 0.75 - 0.765625.
  const uint64_t bits = u64(w) & 0x3FFF000000000000;
  const double t = w - f64(bits | 0x0000800000000000);
  const double *c = row(tables::derfinv_ep_bits, 4, (int64_t)(bits >> 48) - 15520);
  return x * std::fma(std::fma(std::fma(c[0], t, c[1]), t, c[2]), t, c[3]);
}

// Unused, like the other LA and EP models, when CVN_XEL_AVX2 is 0. w must stay below 1, because w
// = 1 would give row -1.
[[maybe_unused]] double erfinv_la(double x) {
  const double w = 1.0 - std::fabs(x);
  return x * degree11(tables::derfinv_la_bits, Quarter(w, 0xFFB));
}

double erfinv_ha(double x) {
  const double a = std::fabs(x), w = 1.0 - a;
  const Quarter q(w, 0xFFB);
  // The rounding error of 1 - a, exact because a does not exceed 1: for a = 2^-53 + 2^-73, w is 1
  // - 2^-53 and w_lo is -2^-73.
  const double w_lo = (1.0 - w) - a;
  // The reciprocal of the power of two that starts w's binade, 2 for w = 0.6875; it brings w_lo to
  // the units of t.
  const double s = f64(0x7FE0000000000000 - (u64(w) & 0x3FF0000000000000));
  const double *c = row(tables::derfinv_ha_bits, 17, q.k);
  const double A = c[15], B = c[16];
  if (!kCompat) {
    const double t = std::fma(s, w_lo, q.t);
    // s_lo recovers what rounding A + B t to s_hi lost.
    const double s_hi = std::fma(B, t, A), s_lo = std::fma(B, t, A - s_hi);
    return std::fma(s_hi, x, x * (s_lo + tail14(c, t)));
  }
  const double t = s * w_lo + q.t;
  // t_lo holds both the low bits of the offset and the scaled w_lo.
  const double t0_hi = head26(q.t), t_lo = t - t0_hi, p = t0_hi * B;
  const double s_hi = head26(A + p), s_lo = t_lo * B + (p + (A - s_hi));
  const double L = s_lo + tail14(c, t);
  const double x_hi = head26(x), x_lo = x - x_hi;
  // The product of the two heads is exact and is added last, to the sum of the small terms.
  return x_hi * s_hi + (s_hi * x_lo + x * L);
}

// ---- ErfcInv -----------------------------------------------------------------

double folded(double x) { return u64(x) < 0x3FF0000000000000 ? x : 2.0 - x; }

[[maybe_unused]] double erfcinv_ep(double x) {
  const double w = folded(x);
  // Here the offset is relative to the binade, within 1/32 of zero, and the coefficients run from
  // the lowest degree up, the reverse of erfinv_ep.
  const double t = f64((u64(w) & 0x0000FFFFFFFFFFFF) | 0x3FF0000000000000) - 1.03125;
  const double *c = row(tables::derfcinv_ep_bits, 4, 0x3FFF - (int64_t)(u64(w) >> 48));
  return (x - 1.0) * std::fma(std::fma(std::fma(c[3], t, c[2]), t, c[1]), t, c[0]);
}

[[maybe_unused]] double erfcinv_la(double x) {
  return (x - 1.0) * degree11(tables::derfcinv_la_bits, Quarter(folded(x), 0xFFF));
}

double erfcinv_ha(double x) {
  // The fold is exact, since 2 - x does not round for x in [1, 2], so t needs no correction term
  // as in erfinv_ha. At x = 1, w = 1 selects row 3.
  const Quarter q(folded(x), 0xFFF);
  const double *c = row(tables::derfcinv_ha_bits, 17, q.k);
  const double A = c[15], B = c[16], t = q.t;
  // d_lo is taken from x, not from d, so it also restores what rounding x - 1 lost. For x = 2^-30,
  // d_hi = -(1 - 2^-26) and d_lo = 2^-30 - 2^-26.
  const double d = x - 1.0, d_hi = head26(d), d_lo = x - (d_hi + 1.0);
  const double Q = tail14(c, t);
  if (!kCompat) {
    const double s_hi = head26(std::fma(B, t, A)), s_lo = std::fma(B, t, A - s_hi);
    return std::fma(s_hi, d_hi, std::fma(s_lo + Q, d, s_hi * d_lo));
  }
  const double t_hi = head26(t), t_lo = t - t_hi, p = t_hi * B;
  const double s_hi = head26(A + p), s_lo = t_lo * B + (p + (A - s_hi));
  return (d_lo * s_hi + d * (s_lo + Q)) + d_hi * s_hi;
}

// ---- The comparison ------------------------------------------------------------

struct SlotModel {
  const char *name;
  UnitKernel unit;
  StridedKernel strided;
  std::function<double(double)> model;
  std::vector<Range> ranges;  // arguments of the vector path
};

// Bits are compared rather than values, so a zero of the wrong sign fails too. The count of
// failures restarts with each range, so one bad range does not hide the next.
void compare(const SlotModel &m) {
  uint64_t seed = 23;
  for (const Range &range : m.ranges) {
    const std::vector<double> a = sample(range, Elem::f64, 20000, seed++);
    const int n = (int)a.size();
    std::vector<double> r(n), spaced(3 * (size_t)n), rs(2 * (size_t)n);
    for (int i = 0; i < n; ++i) spaced[3 * (size_t)i] = a[i];
    m.unit(n, a.data(), r.data());
    m.strided(n, spaced.data(), 3, rs.data(), 2);
    int failures = 0;
    for (int i = 0; i < n && failures < 5; ++i) {
      const uint64_t want = u64(m.model(a[i]));
      if (u64(r[i]) != want || u64(rs[2 * (size_t)i]) != want) {
        ++failures;
        ADD_FAILURE() << m.name << std::hexfloat << ": argument " << a[i] << " gives " << r[i]
                      << " (strided " << rs[2 * (size_t)i] << "), the model " << f64(want);
      }
    }
  }
}

// Expands to two initialisers, in the order of the unit and strided fields of SlotModel.
#define SLOT(base, suffix) cvn_xel_kernel_##base##suffix, cvn_xel_kernel_##base##I##suffix

TEST(DoubleInverseErfModels, EverySlotGivesItsModelsBits) {
  // From here up 1 - x rounds to at most 1 - 2^-53, which keeps the row index of the LA and HA
  // ErfInv models from going negative.
  const double lowest = f64(0x3CA0000100000000);  // 2^-53 + 2^-73
  const std::vector<Range> erfinv_args = {{lowest, f64(0x3FEFFFFFFFFFFFFF)},
                                          {-f64(0x3FEFFFFFFFFFFFFF), -0.5},
                                          {1 - 0x1p-30, f64(0x3FEFFFFFFFFFFFFF)},
                                          {0x1p-50, 0.125},
                                          {-0.125, -0x1p-50}};
  const std::vector<Range> erfcinv_args = {{lowest, f64(0x3FFFFFFFFFFFFFFF)},
                                           {0.5, 1.5},
                                           {lowest, 0x1p-30},
                                           {2 - 0x1p-30, f64(0x3FFFFFFFFFFFFFFF)}};
  // Only the EP model takes these tiny arguments: w rounds to 1, which its table covers with row
  // 0x3FF0 - 15520 = 848.
  std::vector<Range> erfinv_ep_args = erfinv_args;
  erfinv_ep_args.push_back({-1e-20, 1e-20});  // x sqrt(pi)/2 from the last row
  const std::vector<SlotModel> models = {
#if CVN_XEL_AVX2
      {"dErfInv LA", SLOT(dErfInv, _LA), erfinv_la, erfinv_args},
      {"dErfInv EP", SLOT(dErfInv, _EP), erfinv_ep, erfinv_ep_args},
      {"dErfcInv LA", SLOT(dErfcInv, _LA), erfcinv_la, erfcinv_args},
      {"dErfcInv EP", SLOT(dErfcInv, _EP), erfcinv_ep, erfcinv_args},
#endif
      {"dErfInv HA", SLOT(dErfInv, _HA), erfinv_ha, erfinv_args},
      {"dErfcInv HA", SLOT(dErfcInv, _HA), erfcinv_ha, erfcinv_args},
  };
  for (const SlotModel &m : models) compare(m);
}

}  // namespace
}  // namespace cvn::test
