// The kernel frame as callers of the gamma and Bessel functions see what the other
// families do not have: the order argument of Jn and Yn (the same order in
// every lane, passed on by the strided kernel's hand-over to the unit-stride
// kernel, and the reports of the orders that do not fit 32 bits), and the
// x87 control word of the routines that compute in extended precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kernel_calls.h"
#include "support/fpenv.h"
#include "support/special_reference.h"

namespace cvn::test {
namespace {

template <typename T>
using OrderUnit = void (*)(int, const T *, T, T *);
template <typename T>
using OrderStrided = void (*)(int, const T *, int, T, T *, int);

template <typename T>
OrderUnit<T> order_unit(const char *name, int slot) {
  return reinterpret_cast<OrderUnit<T>>(record(name, false)->ttab[slot]);
}
template <typename T>
OrderStrided<T> order_strided(const char *name, int slot) {
  return reinterpret_cast<OrderStrided<T>>(record(name, true)->ttab[slot]);
}

template <typename T>
T alone(const char *name, int slot, T x, T nu) {
  T r;
  order_unit<T>(name, slot)(1, &x, nu, &r);
  return r;
}

template <typename T>
std::vector<T> arguments(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.1, 60.0);
  std::vector<T> v(n);
  for (T &x : v) x = (T)u(rng);
  return v;
}

// Every count up to a few passes, unit-stride and strided, with orders of
// every zone: each element as it gives alone; the strided kernel with both
// increments 1 hands the call and its order to the unit-stride kernel;
// increment 0 reads a[0] for every element, negative increments walk down.
template <typename T>
void order_frame(const char *name) {
  const int kMax = 21;
  const std::vector<T> args = arguments<T>(kMax, 3);
  for (T nu : {(T)2.9, (T)-7.0, (T)40.0}) {
    for (int slot = 0; slot < 3; ++slot) {
      std::vector<T> single(kMax);
      for (int i = 0; i < kMax; ++i) single[i] = alone(name, slot, args[i], nu);
      for (int n = 1; n <= kMax; ++n) {
        Guarded<T> a(n), r(n);
        std::copy(args.begin(), args.begin() + n, a.data());
        order_unit<T>(name, slot)(n, a.data(), nu, r.data());
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(r[i]), bits(single[i])) << name << " order " << nu << " n " << n << " i " << i;
        Guarded<T> sa((size_t)(n - 1) * 3 + 1), sr((size_t)(n - 1) * 2 + 1);
        for (int i = 0; i < n; ++i) sa[(size_t)i * 3] = args[i];
        order_strided<T>(name, slot)(n, sa.data(), 3, nu, sr.data(), 2);
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(sr[(size_t)i * 2]), bits(single[i])) << name << " strided n " << n;
        std::vector<T> one(n);
        order_strided<T>(name, slot)(n, args.data(), 1, nu, one.data(), 1);
        for (int i = 0; i < n; ++i) ASSERT_EQ(bits(one[i]), bits(single[i])) << name << " increments 1";
      }
      std::vector<T> r(kMax);
      order_strided<T>(name, slot)(kMax, args.data(), 0, nu, r.data(), 1);
      for (int i = 0; i < kMax; ++i) EXPECT_EQ(bits(r[i]), bits(single[0])) << name << " increment 0";
      std::vector<T> down((size_t)kMax * 2);
      T *top = down.data() + (kMax - 1) * 2;
      for (int i = 0; i < kMax; ++i) top[-2 * i] = args[i];
      std::vector<T> rd((size_t)kMax * 3);
      T *rtop = rd.data() + (kMax - 1) * 3;
      order_strided<T>(name, slot)(kMax, top, -2, nu, rtop, -3);
      for (int i = 0; i < kMax; ++i) EXPECT_EQ(bits(rtop[-3 * i]), bits(single[i])) << name << " walking down";
    }
  }
}

TEST(SpecialFrame, OrderKernelsEveryCountAndStride) {
  order_frame<float>("sJn");
  order_frame<float>("sYn");
  order_frame<double>("dJn");
  order_frame<double>("dYn");
}

// n <= 0: nothing read, written or reported, the environment unchanged.
template <typename T>
void nothing_for_counts_below_one(const char *name) {
  GuardedBytes none(64, /*none=*/true);
  T *p = static_cast<T *>(none.data());
  ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default & ~0x8);
  const FpControl before = fp_control();
  Reports reports;
  for (int slot = 0; slot < 3; ++slot)
    for (int n : {0, -1, -100}) {
      order_unit<T>(name, slot)(n, p, (T)NAN, p);
      order_strided<T>(name, slot)(n, p, 2, (T)NAN, p, 3);
      order_strided<T>(name, slot)(n, p, 1, (T)NAN, p, 1);
      EXPECT_EQ(fp_control(), before) << name << " n " << n;
    }
  EXPECT_TRUE(reports.list().empty()) << name;
}

TEST(SpecialFrame, OrderKernelsCountsBelowOneTouchNothing) {
  nothing_for_counts_below_one<float>("sJn");
  nothing_for_counts_below_one<float>("sYn");
  nothing_for_counts_below_one<double>("dJn");
  nothing_for_counts_below_one<double>("dYn");
}

// An order that does not fit 32 bits: 0 (Jn) or -Inf (Yn) below the bound
// of m = 2^31, about 1.879e9, and above it a quiet NaN reported as a domain
// error, element by element in order, with the callback's replacement kept;
// in place too.
template <typename T>
void wide_orders(const char *name, T below_result) {
  const T nus[] = {(T)NAN, (T)INFINITY, (T)-INFINITY, (T)3e9, (T)-2147483648.0};
  const int n = 11;
  std::vector<T> x(n);
  for (int i = 0; i < n; ++i) x[i] = (i % 3 == 1) ? (T)2e9 : (T)(1.5 + i);
  for (T nu : nus) {
    for (int slot = 0; slot < 3; ++slot) {
      for (bool strided : {false, true}) {
        std::vector<T> a((size_t)n * 3), r((size_t)n * 2);
        const int inca = strided ? 3 : 1, incr = strided ? 2 : 1;
        for (int i = 0; i < n; ++i) a[(size_t)i * inca] = x[i];
        Reports reports;
        reports.replace(4, 7.0);
        if (strided)
          order_strided<T>(name, slot)(n, a.data(), inca, nu, r.data(), incr);
        else
          order_unit<T>(name, slot)(n, a.data(), nu, r.data());
        const std::string what = std::string(name) + " " + kSlotNames[slot] + (strided ? " strided" : "");
        std::vector<int> want;
        for (int i = 0; i < n; ++i)
          if (i % 3 == 1) want.push_back(i);
        ASSERT_EQ(reports.list().size(), want.size()) << what << " order " << nu;
        for (size_t k = 0; k < want.size(); ++k) {
          EXPECT_EQ(reports.list()[k].index, want[k]) << what;
          EXPECT_EQ(reports.list()[k].status, XEL_ERRSTATUS_DOMAIN) << what;
          EXPECT_EQ(reports.list()[k].name, std::string("v") + name) << what;
        }
        for (int i = 0; i < n; ++i) {
          const T got = r[(size_t)i * incr];
          if (i == 4)
            EXPECT_EQ(got, (T)7.0) << what;
          else if (i % 3 == 1)
            EXPECT_TRUE(std::isnan(got)) << what << " element " << i;
          else
            EXPECT_EQ(bits(got), bits(below_result)) << what << " element " << i;
        }
      }
    }
  }
  // In place: the same results and reports.
  std::vector<T> v = x;
  Reports reports;
  order_unit<T>(name, 1)(n, v.data(), (T)NAN, v.data());
  EXPECT_EQ(reports.list().size(), 4u) << name;
  for (int i = 0; i < n; ++i) {
    if (i % 3 != 1) {
      EXPECT_EQ(bits(v[i]), bits(below_result)) << name << " in place " << i;
    }
  }
}

TEST(SpecialFrame, OrdersBeyond32BitsBelowAndAboveTheirBound) {
  wide_orders<float>("sJn", 0.0f);
  wide_orders<double>("dJn", 0.0);
  wide_orders<float>("sYn", -INFINITY);
  wide_orders<double>("dYn", -INFINITY);
}

// The double-precision log-gamma, gamma and exponential-integral routines
// run at 64-bit precision whatever the caller's precision field, and the
// caller's control word comes back after every call: the results at 53-bit
// and 24-bit precision are those at 64 bits.
TEST(SpecialFrame, ExtendedRoutinesRestoreTheCallersControlWord) {
  std::vector<double> args = {0.3, 1.7, 2.5, 7.25, 33.3, 150.5, 600.1, -0.4, -2.45, -16.5, -200.5};
  const int n = (int)args.size();
  for (const char *name : {"dLGamma", "dTGamma", "dExpInt1"}) {
    for (int slot = 0; slot < 3; ++slot) {
      std::vector<double> want(n);
      unit_kernel<double>(name, slot)(n, args.data(), want.data());
      for (uint16_t cw : {(uint16_t)0x027F, (uint16_t)0x007F, (uint16_t)0x0277}) {
        std::vector<double> r(n), rs(n);
        Reports reports;
        FpControl before, after;
        {
          ScopedFpEnv env(kMxcsrDefault, cw);
          before = fp_control();
          unit_kernel<double>(name, slot)(n, args.data(), r.data());
          strided_kernel<double>(name, slot)(n, args.data(), 1, rs.data(), 1);
          after = fp_control();
        }
        EXPECT_EQ(after, before) << name << " control word " << std::hex << cw;
        for (int i = 0; i < n; ++i) {
          EXPECT_EQ(bits(r[i]), bits(want[i])) << name << " " << args[i] << " control word " << std::hex << cw;
          EXPECT_EQ(bits(rs[i]), bits(want[i])) << name << " strided";
        }
      }
    }
  }
}

// The single-precision log-gamma computes at the caller's x87 precision
// (64 bits on Linux, 53 on Windows): within half an ulp and a little at
// both, and the control word is the caller's afterwards.
TEST(SpecialFrame, SinglePrecisionLogGammaAtTheCallersPrecision) {
  std::vector<float> args;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> wide(-60.0f, 60.0f), small(0.0f, 5.0f);
  for (int i = 0; i < 2000; ++i) args.push_back(i % 2 ? wide(rng) : small(rng));
  const int n = (int)args.size();
  mpfr_t x, y;
  mpfr_inits2(128, x, y, (mpfr_ptr)0);
  for (uint16_t cw : {(uint16_t)0x037F, (uint16_t)0x027F}) {
    std::vector<float> r(n);
    FpControl before, after;
    {
      ScopedFpEnv env(kMxcsrDefault, cw);
      before = fp_control();
      unit_kernel<float>("sLGamma", 1)(n, args.data(), r.data());
      after = fp_control();
    }
    EXPECT_EQ(after, before);
    double worst = 0;
    for (int i = 0; i < n; ++i) {
      mpfr_set_flt(x, args[i], MPFR_RNDN);
      log_abs_gamma(y, x, MPFR_RNDN);
      worst = std::max(worst, ulp_error(r[i], y, Elem::f32));
    }
    EXPECT_LE(worst, 0.6) << "control word " << std::hex << cw;
  }
  mpfr_clears(x, y, (mpfr_ptr)0);
}

}  // namespace
}  // namespace cvn::test
