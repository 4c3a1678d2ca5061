// The points of a uniform partition and the values that stand for them.
//
// Point j of the uniform partition of nx points from x0 to x1 is the real
// number x0 + j h, h = (x1 - x0) / (nx - 1).  A program and the library form
// it in rounded arithmetic, each in its own order of the operations, so a
// value stands for point j when it lies within
//
//   bound = min(max(t, r |x|), h / 4)
//
// of it: t an absolute tolerance, r |x| 16 units of rounding of the
// partition's magnitude |x| = max(|x0|, |x1|) where that is larger, and
// never more than a quarter of a cell, so that no value stands for two
// points.  A program's x0 + j (x1 - x0) / (nx - 1), in any of the usual
// orders of its operations, lies within 7 units of rounding of |x| of the
// point, well inside the bound.
//
// Every decision here is exact, of the real distance from the real point.
// Two estimates of the distance in double, each with a proven bound on its
// error, settle nearly every value: the plain one, and one that carries the
// rounding errors of s - x0 and of j h along.  What they leave (a value
// within those errors of the bound) is settled by exact integer arithmetic
// on the bits of the values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cvn::df {

// The absolute tolerance t and the relative one r of the bound.
template <typename T>
constexpr T kPointTolerance = sizeof(T) == 4 ? (T)0x1p-12 : (T)0x1p-40;
template <typename T>
constexpr T kPointRounding = sizeof(T) == 4 ? (T)0x1p-20 : (T)0x1p-49;

template <typename T>
class UniformPoints {
 public:
  // nx >= 2 points from x0 to x1, whose step the caller has formed as
  // step, within 3 units of rounding of T of (x1 - x0) / (nx - 1) (any
  // other is formed again here).  On a partition that does not ascend, or
  // whose ends are not finite, no value but x1 itself stands for a point.
  UniformPoints(int64_t nx, T x0, T x1, T step);

  // The look-up's rule, for sites s[0 ... n - 1]: the point that each
  // stands for into index, or -1, up to the first that stands for none,
  // whose position is returned (n when every site stands for a point).  A
  // value at or right of the point may lie at the bound, one left of it
  // must lie inside it; a value left of x0 (or NaN) stands for none, and so
  // does a site of cell 0 (left of x0 as a search found it); x1 itself
  // stands for the last point.
  template <typename C>
  int64_t points_of(const T *s, const C *cell, int64_t n, int64_t *index) const {
    return hLo_ == 0 ? points_of<false>(s, cell, n, index) : points_of<true>(s, cell, n, index);
  }

  // Whether v lies within the bound of point j on either side, the bound
  // included (for the few values a construction checks).
  bool near(T v, int64_t j) const;

 private:
  static constexpr double kU = 0x1p-53;

  // The point of one site, with the step's low part (Split) or without.
  template <bool Split>
  int64_t point_of(T s) const {
    if (!(s >= x0_)) return s == x1_ ? cells_ : -1;
    // The candidate j: (s - x0) / h rounded to an integer by adding and
    // taking away 2^52, at most nx - 1 (another j only costs time: one
    // that is not the nearest point is farther than half a cell, and the
    // exact side finds the nearest).  The plain estimate of the distance,
    // (d - j hHi) - j hLo with d = s - x0 (see plainReach_).
    const double d = (double)s - x0d_;
    const double jd = std::min((d * inverse_ + 0x1p52) - 0x1p52, cellsd_);
    const double a = std::fabs(Split ? (d - jd * hHi_) - jd * hLo_ : d - jd * hHi_);
    return a < accept_ ? (int64_t)jd : beyond(s, jd, a);
  }
  template <bool Split, typename C>
  int64_t points_of(const T *s, const C *cell, int64_t n, int64_t *index) const {
    for (int64_t i = 0; i < n; ++i)
      if ((index[i] = (int64_t)cell[i] < 1 ? -1 : point_of<Split>(s[i])) < 0) return i;
    return n;
  }

  // What an estimate a of the distance from the candidate point settles:
  // below `accept` the distance is surely inside the bound, above `refuse`
  // surely outside it, below `half` surely less than half a cell (so that
  // no other point is nearer).  An estimate's limits hold its error, and
  // their own rounding, for every site with |s - x0| <= dmax = (x1 - x0 +
  // bound) (1 + 4 u); a site farther right is farther than the bound from
  // x1, and estimated as such.
  struct Limits {
    double accept, refuse, half;
  };
  // 1 inside, -1 outside, 0 when the estimate cannot tell.
  static int settle(double a, const Limits &l) { return a < l.accept ? 1 : a > l.refuse && a < l.half ? -1 : 0; }
  // The limits of an estimate within 2.1 u |e| + k dmax of the distance
  // that takes the step as hi, within stepError of the exact step relative
  // to it.
  Limits limits(double k, double hi, double stepError) const;
  // The step's low part: hi + low_step(hi) lies within 4 u^2 of the exact
  // step, for hi the rounded quotient of the rounded width.
  double low_step(double hi) const;
  // A site the plain estimate a does not take for j: refused when a is
  // surely outside the bound, else tried by the closer estimate, then by
  // the exact side.
  int64_t beyond(T s, double jd, double a) const;
  int64_t exact_point(T s) const;
  // Sign of k R(j) + m n B + l (x1 - x0), R(j) = n s - (n - j) x0 - j x1
  // being n times the distance of s from point j and B the bound's first
  // term max(t, r |x|), all exactly.
  int sign(T s, int64_t j, int k, int m, int l) const;
  // Finite ends, x0 < x1.
  bool ascending() const { return std::isfinite(x0_) && std::isfinite(x1_) && x0_ < x1_; }

  T x0_, x1_, tolerance_;  // tolerance_: max(t, r |x|), exact in T
  int64_t cells_;          // nx - 1
  bool estimates_;         // the estimates' error bounds hold
  // The step as hHi + hLo (hLo 0 where the plain estimate does without it,
  // hHi then the caller's step), its error relative to the exact step, and
  // 1 / hHi.
  double x0d_, cellsd_, hHi_, hLo_, stepError_, inverse_;
  // The plain estimate lies within 2.1 u |e| + plainReach_ dmax of the
  // distance (with hLo 0: 1.01 u |e| + (2 u + stepError) dmax; with hLo:
  // 2.01 u |e| + 2.05 u dmax), and takes every site below accept_.
  double plainReach_, accept_;
};

// ---------------------------------------------------------------------------

// A quarter of the step hi, with its relative error and 4 u more, lies on
// the safe side of the exact quarter (half of it of the exact half).  An
// estimate within g u |e| + k dmax of the distance settles it when it lies
// below accept - k dmax, or above refuse + k dmax, with a factor of 1 -+
// 16 u for g (at most 2.1) and for the roundings here.
template <typename T>
[[gnu::always_inline]] inline typename UniformPoints<T>::Limits UniformPoints<T>::limits(double k, double hi,
                                                                                         double stepError) const {
  const double bound = (double)tolerance_, quarter = 0.25 * hi, safe = stepError + 4 * kU;
  const double accept = std::min(bound, quarter * (1 - safe)), refuse = std::min(bound, quarter * (1 + safe));
  const double half = (0.5 * hi) * (1 - safe);
  const double reach = k * ((((double)x1_ - (double)x0_) + bound) * (1 + 4 * kU));
  return {(accept - reach) * (1 - 16 * kU), (refuse + reach) * (1 + 16 * kU), (half - reach) * (1 - 16 * kU)};
}

template <typename T>
inline UniformPoints<T>::UniformPoints(int64_t nx, T x0, T x1, T step)
    : x0_(x0), x1_(x1), cells_(nx - 1), x0d_(x0), cellsd_((double)(nx - 1)) {
  constexpr double unitT = sizeof(T) == 4 ? 0x1p-24 : 0x1p-53, inf = std::numeric_limits<double>::infinity();
  const T magnitude = std::max(std::fabs(x0), std::fabs(x1));
  // r |x| is exact where it matters: below 2^-126 (double 2^-1022) it is
  // far below t.
  tolerance_ = std::max(kPointTolerance<T>, kPointRounding<T> * magnitude);
  // The caller's step, where it lies within 3.01 units of rounding of T of
  // the rounded width's quotient (and 3.1 u more of the exact step, with
  // the test's own rounding); else the quotient, within 2.01 u.
  const double width = (double)x1 - (double)x0;
  hHi_ = (double)step, hLo_ = 0, stepError_ = 3.01 * unitT + 3.1 * kU;
  if (!(std::fabs(hHi_ * cellsd_ - width) <= 3.01 * unitT * width)) hHi_ = width / cellsd_, stepError_ = 2.01 * kU;
  inverse_ = 1 / hHi_;
  // The estimates need an ascending partition with finite ends (a step in
  // range), exact integers j, no overflow in forming j h and its error,
  // and no underflow below the smallest bound; elsewhere they take no
  // site.
  estimates_ = cells_ < (int64_t(1) << 53) && hHi_ >= 0x1p-900 && hHi_ <= 0x1p900;
  accept_ = -inf;
  if (!estimates_) return;
  plainReach_ = 2.1 * kU + 1.01 * stepError_;
  accept_ = limits(plainReach_, hHi_, stepError_).accept;
  // Where the step's rounding would cost the plain estimate more than a
  // sixteenth of the bound, it takes the step as hHi + hLo.
  if (accept_ < (1 - 0x1p-4) * std::min((double)tolerance_, 0.25 * hHi_)) {
    hHi_ = width / cellsd_, inverse_ = 1 / hHi_, stepError_ = 2.01 * kU;
    hLo_ = low_step(hHi_);
    plainReach_ = 2.5 * kU;
    accept_ = limits(plainReach_, hHi_, stepError_).accept;
  }
}

extern template class UniformPoints<float>;
extern template class UniformPoints<double>;

}  // namespace cvn::df
