// Linear fraction (scalea a + shifta) / (scaleb b + shiftb): its passes by
// the scalars, its accuracy against MPFR for any estimate the architecture
// allows, the division of denominators the estimate does not serve, and the
// environment of each precision.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <climits>
#include <cmath>
#include <random>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

template <typename T>
using Unit = void (*)(int, const T *, const T *, T, T, T, T, T *);
template <typename T>
using Strided = void (*)(int, const T *, int, const T *, int, T, T, T, T, T *, int);

template <typename T>
const char *name() {
  return sizeof(T) == 4 ? "sLinearFrac" : "dLinearFrac";
}

struct Scalars {
  double scalea, shifta, scaleb, shiftb;
};

// Runs slot `slot` (strided: increments 3, 2 and 5, or all 1).
template <typename T>
std::vector<T> call(int slot, int form, const std::vector<T> &a, const std::vector<T> &b,
                    Scalars s, std::vector<T> *r_in = nullptr) {
  const int n = (int)a.size();
  const T sa = (T)s.scalea, ha = (T)s.shifta, sb = (T)s.scaleb, hb = (T)s.shiftb;
  if (form == 0) {
    std::vector<T> r(n);
    kernel_of<Unit<T>>(name<T>(), false, slot)(n, a.data(), b.data(), sa, ha, sb, hb, r.data());
    return r;
  }
  const int inc = form == 1 ? 1 : 0;
  std::vector<T> va(3 * n), vb(2 * n), vr(5 * n);
  for (int i = 0; i < n; ++i) va[(inc ? 1 : 3) * i] = a[i], vb[(inc ? 1 : 2) * i] = b[i];
  kernel_of<Strided<T>>(name<T>(), true, slot)(n, va.data(), inc ? 1 : 3, vb.data(), inc ? 1 : 2,
                                               sa, ha, sb, hb, vr.data(), inc ? 1 : 5);
  std::vector<T> r(n);
  for (int i = 0; i < n; ++i) r[i] = vr[(inc ? 1 : 5) * i];
  (void)r_in;
  return r;
}

// The relative error of r against x / d, both rounded to T as the kernels
// round them.
template <typename T>
double relative_error(T r, T x, T d) {
  mpfr_t q, e;
  mpfr_inits2(300, q, e, (mpfr_ptr)0);
  mpfr_set_d(q, x, MPFR_RNDN);
  mpfr_div_d(q, q, d, MPFR_RNDN);
  mpfr_set_d(e, r, MPFR_RNDN);
  mpfr_sub(e, e, q, MPFR_RNDN);
  mpfr_div(e, e, q, MPFR_RNDN);
  const double out = std::fabs(mpfr_get_d(e, MPFR_RNDN));
  mpfr_clears(q, e, (mpfr_ptr)0);
  return out;
}

// Bounds for any estimate within 1.5 2^-12 of 1/d.  Float: z d = (1 - e^2)
// with three roundings of about 2^-24 (y d, y (y d), the difference) and the
// product with the numerator one more: 2.25 2^-24 + 4 2^-24.  Double: the
// seed's error e is at most 1.5 2^-12 + 2^-19 (the estimate, the 20 bits it
// keeps of d and of itself), and z d = 1 - e^3, so 4.3 2^-36 and a few
// roundings.  The compatible build's float division for the estimate
// leaves a few roundings, and its double unit kernel divides.
template <typename T>
double bound() {
  if (sizeof(T) == 4) return 6.3 * 0x1p-24;
  return 4.3 * 0x1p-36 + 0x1p-50;
}

template <typename T>
void accuracy() {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-100, 100), s(-10, 10);
  const int n = 4000;
  for (int round = 0; round < 4; ++round) {
    const Scalars sc = {s(rng), s(rng), s(rng), s(rng)};
    std::vector<T> a(n), b(n);
    for (int i = 0; i < n; ++i) {
      a[i] = (T)u(rng);
      // Denominators of every magnitude the estimate serves.
      b[i] = (T)std::ldexp(u(rng), (int)(rng() % 200) - 100);
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form : {0, 2}) {
        const std::vector<T> r = call<T>(slot, form, a, b, sc);
        double worst = 0;
        for (int i = 0; i < n; ++i) {
          const T x = (T)sc.scalea * a[i] + (T)sc.shifta;
          const T d = (T)sc.scaleb * b[i] + (T)sc.shiftb;
          worst = std::max(worst, relative_error(r[i], x, d));
        }
        EXPECT_LE(worst, bound<T>()) << name<T>() << " " << kSlotNames[slot] << " form " << form;
      }
  }
}

TEST(LinearFrac, AccurateForAnyEstimate) {
  accuracy<float>();
  accuracy<double>();
}

// scaleb == 0: (scalea a + shifta) / shiftb by one division, b not read;
// scalea == 0: a not read.  The strided kernel with increments other than 1
// reads both and takes every element through the general formula.
template <typename T>
void short_cuts() {
  GuardedBytes none(64, /*none=*/true);
  const T *nothing = static_cast<const T *>(none.data());
  const std::vector<T> a = {1, 3, -5, 7.5, 1e10, 0.25, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const int n = (int)a.size();
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<T> r(n);
    kernel_of<Unit<T>>(name<T>(), false, slot)(n, a.data(), nothing, 1, 0, 0, 2, r.data());
    for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], a[i] * T(0.5)) << name<T>() << " " << i;
    kernel_of<Unit<T>>(name<T>(), false, slot)(n, nothing, a.data(), 0, 3, 1, 0, r.data());
    for (int i = 0; i < n; ++i)
      EXPECT_LE(relative_error(r[i], T(3), a[i]), bound<T>()) << name<T>() << " " << i;
    // An infinite a does not reach the result where a is not read, and does
    // in the strided kernel.
    const T odd[2] = {INFINITY, NAN}, one[2] = {1, 1};
    T out[4];
    kernel_of<Unit<T>>(name<T>(), false, slot)(2, odd, one, 0, 3, 1, 1, out);
    EXPECT_LE(relative_error(out[0], T(3), T(2)), bound<T>());
    EXPECT_EQ(out[1], out[0]);
    kernel_of<Strided<T>>(name<T>(), true, slot)(2, odd, 1, one, 1, 0, 3, 1, 1, out, 2);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[2]));
  }
}

TEST(LinearFrac, ShortCutsReadOnlyWhatTheyUse) {
  short_cuts<float>();
  short_cuts<double>();
}

// Denominators outside the estimate's range are divided, correctly
// rounded, in every pass form: zeros (x/0 an infinity, 0/0 NaN),
// subnormals, magnitudes near the top of the range and infinities.
template <typename T>
void outside_the_estimate() {
  const T big = std::numeric_limits<T>::max(), tiny = std::numeric_limits<T>::denorm_min();
  const T top = sizeof(T) == 4 ? (T)0x1.fffp125 : (T)0x1p1022;
  const std::vector<T> d = {0, -0.0, tiny * 3, -tiny * 7, std::numeric_limits<T>::min() / 2, top,
                            (T)1.7e38, big, -big, (T)INFINITY, -(T)INFINITY, 2, 0, (T)1.7e38, top * 2,
                            3, 5};
  const int n = (int)d.size();
  std::vector<T> a(n);
  for (int i = 0; i < n; ++i) a[i] = i == 12 ? T(0) : (T)((i % 5) - 2.5) * (T)1e38;
  for (int slot = 0; slot < 3; ++slot)
    for (int form : {0, 1, 2})
      for (const Scalars s : {Scalars{0, 1.25, -1, 0}, Scalars{1, 0, 1, 0}, Scalars{-2, 0.5, 1, 0}}) {
        const std::vector<T> r = call<T>(slot, form, a, d, s);
        for (int i = 0; i < n; ++i) {
          // As the kernels round them: the numerator of the general formula
          // (a is not read by a unit-stride call with scalea 0).
          volatile T den = (T)s.scaleb * d[i] + (T)s.shiftb;
          volatile T num = s.scalea == 0 && form != 2 ? (T)s.shifta : (T)s.scalea * a[i] + (T)s.shifta;
          if (std::fabs(den) >= std::numeric_limits<T>::min() && std::fabs(den) < top) continue;
          const T want = num / den;
          EXPECT_EQ(bits(r[i]), bits(want))
              << name<T>() << " " << kSlotNames[slot] << " form " << form << " scalea " << s.scalea
              << ": " << num << " / " << den;
        }
      }
}

TEST(LinearFrac, DenominatorsOutsideTheEstimateAreDivided) {
  outside_the_estimate<float>();
  outside_the_estimate<double>();
}

// The float kernels flush under the mode's flushing; the AVX2 build's
// double kernels never read the mode, the compatible build's do.
TEST(LinearFrac, FlushingByPrecision) {
  ModeScope flush(XEL_DENORMAL_FLUSH);
  const float fa[2] = {1e-40f, 1}, fb[2] = {1, 1};
  float fr[2];
  const double da[2] = {1e-310, 1}, db[2] = {1, 1};
  double dr[2];
  for (int slot = 0; slot < 3; ++slot) {
    kernel_of<Unit<float>>("sLinearFrac", false, slot)(2, fa, fb, 1, 0, 0, 1, fr);
    EXPECT_EQ(bits(fr[0]), 0u);
    kernel_of<Unit<double>>("dLinearFrac", false, slot)(2, da, db, 1, 0, 0, 1, dr);
    if (CVN_XEL_AVX2)
      EXPECT_EQ(dr[0], 1e-310);
    else
      EXPECT_EQ(bits(dr[0]), 0u);
  }
}

// Counts below one touch nothing; a strided call with all increments 1 is
// the unit-stride call; with incr 0 the last element's result stays.
template <typename T>
void frame() {
  GuardedBytes none(64, /*none=*/true);
  T *p = static_cast<T *>(none.data());
  for (int slot = 0; slot < 3; ++slot)
    for (int n : {0, -1, INT_MIN}) {
      kernel_of<Unit<T>>(name<T>(), false, slot)(n, p, p, 1, 2, 3, 4, p);
      kernel_of<Unit<T>>(name<T>(), false, slot)(n, p, p, 0, 2, 3, 4, p);
      kernel_of<Unit<T>>(name<T>(), false, slot)(n, p, p, 1, 2, 0, 4, p);
      kernel_of<Strided<T>>(name<T>(), true, slot)(n, p, 2, p, 2, 1, 2, 3, 4, p, 2);
      kernel_of<Strided<T>>(name<T>(), true, slot)(n, p, 1, p, 1, 1, 2, 3, 4, p, 1);
    }
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.5, 2);
  for (int n : {1, 7, 15, 16, 17, 33}) {
    std::vector<T> a(n), b(n);
    for (int i = 0; i < n; ++i) a[i] = (T)u(rng), b[i] = (T)u(rng);
    for (int slot = 0; slot < 3; ++slot) {
      const Scalars s = {1.5, -0.25, 2, 0.5};
      EXPECT_EQ(call<T>(slot, 0, a, b, s), call<T>(slot, 1, a, b, s));
      const std::vector<T> single = call<T>(slot, 2, a, b, s);
      T last = 0;
      kernel_of<Strided<T>>(name<T>(), true, slot)(n, a.data(), 1, b.data(), 1, 1.5, -0.25, 2, 0.5,
                                                   &last, 0);
      EXPECT_EQ(last, single[n - 1]);
    }
  }
}

TEST(LinearFrac, CountsIncrementsAndHandOver) {
  frame<float>();
  frame<double>();
}

}  // namespace
}  // namespace cvn::test
