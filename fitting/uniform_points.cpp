// The exact side of UniformPoints (fitting/uniform_points.h): the set-up of
// the estimates, and the decisions they leave, by integer arithmetic on the
// values' bits.
#include "fitting/uniform_points.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vecmath/exact.h"

namespace cvn::df {
namespace {

// The sign of sum c_i v_i, exactly, for integers |c_i| < 2^68 and finite
// doubles v_i.  Each v_i is m 2^e with an integer |m| < 2^53, so each term
// is an integer of at most 121 bits times 2^e; the terms are added as
// integers in units of the smallest 2^e, positive and negative ones apart,
// and the two sums compared.  The exponents of doubles span 2045 binary
// places, so 36 words of 64 bits hold any such sum.
int exact_sign(const __int128 *c, const double *v, int count) {
  constexpr int kWords = 36;
  struct Term {
    unsigned __int128 magnitude;
    int exponent;
    bool negative;
  } term[4];
  int terms = 0, lowest = 0, highest = 0;
  for (int i = 0; i < count; ++i) {
    if (c[i] == 0 || v[i] == 0) continue;
    uint64_t bits;
    std::memcpy(&bits, &v[i], sizeof bits);
    const int field = (int)((bits >> 52) & 0x7ff);
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (field ? uint64_t(1) << 52 : 0);
    const int e = field ? field - 1075 : -1074;
    const unsigned __int128 k = c[i] < 0 ? (unsigned __int128)(-c[i]) : (unsigned __int128)c[i];
    term[terms] = {k * m, e, ((bits >> 63) != 0) != (c[i] < 0)};
    lowest = terms ? std::min(lowest, e) : e;
    highest = terms ? std::max(highest, e) : e;
    ++terms;
  }
  if (terms == 0) return 0;
  const int words = std::min(kWords, (highest - lowest + 121 + 2) / 64 + 2);
  uint64_t sum[2][kWords] = {};
  for (int t = 0; t < terms; ++t) {
    const int shift = term[t].exponent - lowest, at = shift / 64, b = shift % 64;
    const uint64_t lo = (uint64_t)term[t].magnitude, hi = (uint64_t)(term[t].magnitude >> 64);
    const uint64_t part[3] = {lo << b, b ? (hi << b) | (lo >> (64 - b)) : hi, b ? hi >> (64 - b) : 0};
    uint64_t *s = sum[term[t].negative];
    unsigned __int128 carry = 0;
    for (int w = at; w < words; ++w) {
      const unsigned __int128 add = (unsigned __int128)s[w] + (w - at < 3 ? part[w - at] : 0) + carry;
      s[w] = (uint64_t)add;
      carry = add >> 64;
      if (w - at >= 2 && carry == 0) break;
    }
  }
  for (int w = words - 1; w >= 0; --w)
    if (sum[0][w] != sum[1][w]) return sum[0][w] > sum[1][w] ? 1 : -1;
  return 0;
}

}  // namespace

template <typename T>
double UniformPoints<T>::low_step(double hi) const {
  // The remainder w.hi - hi (nx - 1) of a quotient that close is exact:
  // its parts are, and so is their sum.
  const xel::Exact<double> w = xel::two_sum((double)x1_, -(double)x0_), q = xel::two_product(hi, cellsd_);
  return (((w.hi - q.hi) - q.lo) + w.lo) / cellsd_;
}

template <typename T>
int64_t UniformPoints<T>::beyond(T s, double jd, double a) const {
  if (!estimates_) return exact_point(s);
  if (settle(a, limits(plainReach_, hHi_, stepError_)) < 0) return -1;
  // The closer estimate: the step within 4 u^2 as hi + lo, and the
  // distance with the errors of s - x0 and of j hi carried along,
  // (d.hi - p.hi) + ((d.lo - p.lo) - j lo), within 2.1 u |e| + 32 u^2 dmax.
  const bool split = hLo_ != 0;
  const double hi = split ? hHi_ : ((double)x1_ - (double)x0_) / cellsd_, lo = split ? hLo_ : low_step(hi);
  const xel::Exact<double> de = xel::two_sum((double)s, -x0d_), pe = xel::two_product(jd, hi);
  const double e = (de.hi - pe.hi) + ((de.lo - pe.lo) - jd * lo);
  if (const int k = settle(std::fabs(e), limits(64 * kU * kU, hi, 2.01 * kU))) return k > 0 ? (int64_t)jd : -1;
  return exact_point(s);
}

template <typename T>
int UniformPoints<T>::sign(T s, int64_t j, int k, int m, int l) const {
  const __int128 n = cells_;
  const __int128 c[4] = {k * n, -k * (n - j) - l, -k * (__int128)j + l, m * n};
  const double v[4] = {(double)s, (double)x0_, (double)x1_, (double)tolerance_};
  return exact_sign(c, v, 4);
}

template <typename T>
int64_t UniformPoints<T>::exact_point(T s) const {
  if (s == x1_) return cells_;
  if (!ascending() || !std::isfinite(s)) return -1;
  // The nearest point, estimated to within two cells in long double, then
  // moved until R(j) lies in (-w/2, w/2], w = x1 - x0.
  const long double z = ((long double)s - x0_) / ((long double)x1_ - x0_) * (long double)cells_;
  int64_t j = !(z > 0) ? 0 : z >= (long double)cells_ ? cells_ : std::min(cells_, (int64_t)(z + 0.5L));
  for (int moves = 0; moves < 64; ++moves) {
    if (j < cells_ && sign(s, j, 2, 0, -1) > 0)
      ++j;
    else if (j > 0 && sign(s, j, 2, 0, 1) <= 0)
      --j;
    else
      break;
  }
  // At or right of the point: R <= n B and 4 R <= w; left of it: -R < n B
  // and -4 R < w.
  if (sign(s, j, 1, 0, 0) >= 0) return sign(s, j, 1, -1, 0) <= 0 && sign(s, j, 4, 0, -1) <= 0 ? j : -1;
  return sign(s, j, 1, 1, 0) > 0 && sign(s, j, 4, 0, 1) > 0 ? j : -1;
}

template <typename T>
bool UniformPoints<T>::near(T v, int64_t j) const {
  if (!ascending()) return (j == 0 && v == x0_) || (j == cells_ && v == x1_);
  if (!std::isfinite(v)) return false;
  if (j == 0 || j == cells_) {
    // An end is a value itself: v - end within one rounding.
    if (estimates_)
      if (const int k = settle(std::fabs((double)v - (double)(j ? x1_ : x0_)), limits(plainReach_, hHi_, stepError_)))
        return k > 0;
  }
  return sign(v, j, 1, -1, 0) <= 0 && sign(v, j, 1, 1, 0) >= 0 && sign(v, j, 4, 0, -1) <= 0 &&
         sign(v, j, 4, 0, 1) >= 0;
}

template class UniformPoints<float>;
template class UniformPoints<double>;

}  // namespace cvn::df
