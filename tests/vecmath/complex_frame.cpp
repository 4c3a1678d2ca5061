// The kernel frame as the callers of the complex arithmetic kernels see it:
// every count against single elements (the vectors ending at an
// inaccessible page), reports in element order with the results a callback
// replaces, calls in place, counts below one, strided increments, and the
// caller's floating-point environment.  Each check runs every slot.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

struct Subject {
  const char *name;
  double lo, hi;           // magnitudes of ordinary parts
  double over_a[2], over_b[2];  // an element that overflows from finite parts
  double quiet_a[2], quiet_b[2];  // one the rare-case routine settles without a report
};

const Subject kSubjects[] = {
    {"cAdd", 0.5, 100, {3e38, 1}, {3e38, 2}, {INFINITY, 1}, {1, 1}},
    {"cSub", 0.5, 100, {-3e38, 0}, {3e38, 0}, {INFINITY, 1}, {1, 1}},
    {"zAdd", 0.5, 100, {1e308, 0}, {1e308, 0}, {NAN, 1}, {2, 3}},
    {"zSub", 0.5, 100, {1e308, 0}, {-1e308, 0}, {INFINITY, 1}, {1, 1}},
    {"cMul", 0.5, 100, {3e38, 1}, {2, 0}, {INFINITY, 0}, {1, 0}},
    {"cMulByConj", 0.5, 100, {3e38, 1}, {2, 0}, {INFINITY, 0}, {1, 0}},
    {"zMul", 0.5, 100, {1e300, 0}, {1e300, 0}, {INFINITY, 0}, {1, 0}},
    {"zMulByConj", 0.5, 100, {1e300, 0}, {1e300, 0}, {INFINITY, 0}, {1, 0}},
    {"cDiv", 0.5, 100, {2e38, 0}, {0.5, 0}, {1, 1}, {0, 0}},
    {"zDiv", 0.5, 100, {1e300, 1e300}, {1e-300, 1e-300}, {1, 1}, {0, 0}},
};

// Whether the slot reports overflow (LA and HA; every slot of the
// compatible build).
bool reports_overflow(int slot) { return slot != XEL_SLOT_EP || !CVN_XEL_AVX2; }

template <typename T>
struct Kernel {
  const Subject &s;
  int slot;
  void unit(int n, const T *a, const T *b, T *r) const {
    kernel_of<TwoArgumentUnitKernel<T>>(s.name, false, slot)(n, a, b, r);
  }
  void strided(int n, const T *a, int inca, const T *b, int incb, T *r, int incr) const {
    kernel_of<TwoArgumentStridedKernel<T>>(s.name, true, slot)(n, a, inca, b, incb, r, incr);
  }
  // The result of one element alone, and through the strided kernel with
  // increments other than 1 (which in cDiv EP computes otherwise).
  void alone(const T *a, const T *b, T *r) const { unit(1, a, b, r); }
  void alone_strided(const T *a, const T *b, T *r) const { strided(1, a, 2, b, 2, r, 2); }
  bool strided_differs() const {
    return CVN_XEL_AVX2 && slot == XEL_SLOT_EP && std::string(s.name) == "cDiv";
  }
  std::string what(const std::string &form) const {
    return std::string(s.name) + " " + kSlotNames[slot] + " " + form;
  }
};

// Ordinary elements, with the overflowing one at `over` and the quiet one
// at `quiet` positions: a and b hold 2 n values each.
template <typename T>
void elements(const Subject &s, int n, unsigned seed, std::initializer_list<int> over,
              std::initializer_list<int> quiet, std::vector<T> &a, std::vector<T> &b) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(s.lo, s.hi);
  a.resize(2 * n), b.resize(2 * n);
  for (int i = 0; i < 2 * n; ++i) a[i] = (T)(rng() & 1 ? u(rng) : -u(rng)), b[i] = (T)u(rng);
  for (int i : over)
    if (i < n) a[2 * i] = (T)s.over_a[0], a[2 * i + 1] = (T)s.over_a[1], b[2 * i] = (T)s.over_b[0], b[2 * i + 1] = (T)s.over_b[1];
  for (int i : quiet)
    if (i < n) a[2 * i] = (T)s.quiet_a[0], a[2 * i + 1] = (T)s.quiet_a[1], b[2 * i] = (T)s.quiet_b[0], b[2 * i + 1] = (T)s.quiet_b[1];
}

template <typename T>
void expect_element(const T *got, const T *want, const std::string &what, int i) {
  EXPECT_EQ(bits(got[0]), bits(want[0])) << what << " element " << i << " real part";
  EXPECT_EQ(bits(got[1]), bits(want[1])) << what << " element " << i << " imaginary part";
}

template <typename Fn>
void for_each_subject(Fn fn) {
  for (const Subject &s : kSubjects) {
    if (s.name[0] == 'c')
      fn(s, float());
    else
      fn(s, double());
  }
}

TEST(ComplexFrame, EveryCountGivesTheResultsOfSingleElements) {
  for_each_subject([](const Subject &s, auto zero) {
    using T = decltype(zero);
    constexpr int kMax = 40;
    std::vector<T> a, b;
    elements(s, kMax, 7, {3, 17, 33}, {9, 36}, a, b);
    Reports quiet;
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel<T> k{s, slot};
      std::vector<T> single(2 * kMax), single_strided(2 * kMax);
      for (int i = 0; i < kMax; ++i) {
        k.alone(&a[2 * i], &b[2 * i], &single[2 * i]);
        k.alone_strided(&a[2 * i], &b[2 * i], &single_strided[2 * i]);
        if (!k.strided_differs()) expect_element(&single_strided[2 * i], &single[2 * i], k.what("strided alone"), i);
      }
      for (int n = 1; n <= kMax; ++n) {
        Guarded<T> ga(2 * n), gb(2 * n), gr(2 * n);
        std::copy(a.begin(), a.begin() + 2 * n, ga.data());
        std::copy(b.begin(), b.begin() + 2 * n, gb.data());
        k.unit(n, ga.data(), gb.data(), gr.data());
        for (int i = 0; i < n; ++i) expect_element(&gr[2 * i], &single[2 * i], k.what("unit n " + std::to_string(n)), i);
      }
      for (int n : {1, 7, 8, 9, 15, 16, 17, 33, 40}) {
        const int inca = 3, incb = 2, incr = 5;
        Guarded<T> ga(2 * ((n - 1) * inca + 1)), gb(2 * ((n - 1) * incb + 1)), gr(2 * ((n - 1) * incr + 1));
        for (int i = 0; i < n; ++i) {
          ga[2 * i * inca] = a[2 * i], ga[2 * i * inca + 1] = a[2 * i + 1];
          gb[2 * i * incb] = b[2 * i], gb[2 * i * incb + 1] = b[2 * i + 1];
        }
        k.strided(n, ga.data(), inca, gb.data(), incb, gr.data(), incr);
        for (int i = 0; i < n; ++i)
          expect_element(&gr[2 * i * incr], &single_strided[2 * i], k.what("strided n " + std::to_string(n)), i);
      }
    }
  });
}

// Overflows are reported in element order with their index, name, both
// parts of the arguments and the result; the quiet rare elements are not;
// a result the callback replaces is what the vector holds (its real part),
// and with the write-back refused the routine's result stays.
TEST(ComplexFrame, ReportsInElementOrderAndReplacedResults) {
  for_each_subject([](const Subject &s, auto zero) {
    using T = decltype(zero);
    const int n = 43;
    const std::initializer_list<int> over = {2, 5, 16, 31, 42};
    std::vector<T> a, b;
    elements(s, n, 11, over, {3, 17, 40}, a, b);
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel<T> k{s, slot};
      for (bool strided : {false, true})
        for (bool refuse : {false, true}) {
          const int inc = strided ? 2 : 1;
          std::vector<T> va(2 * n * inc), vb(2 * n * inc), vr(2 * n * inc);
          for (int i = 0; i < n; ++i)
            for (int p = 0; p < 2; ++p) va[2 * i * inc + p] = a[2 * i + p], vb[2 * i * inc + p] = b[2 * i + p];
          std::vector<T> single(2 * n);
          {
            Reports quiet;
            for (int i = 0; i < n; ++i) {
              if (strided)
                k.alone_strided(&a[2 * i], &b[2 * i], &single[2 * i]);
              else
                k.alone(&a[2 * i], &b[2 * i], &single[2 * i]);
            }
          }
          Reports reports;
          reports.replace(16, 123.0);
          if (refuse) reports.refuse_write_back();
          if (strided)
            k.strided(n, va.data(), inc, vb.data(), inc, vr.data(), inc);
          else
            k.unit(n, va.data(), vb.data(), vr.data());
          const std::string what = k.what(strided ? "strided" : "unit") + (refuse ? " refused" : "");
          if (!reports_overflow(slot)) {
            EXPECT_TRUE(reports.list().empty()) << what;
          } else {
            ASSERT_EQ(reports.list().size(), over.size()) << what;
            int j = 0;
            for (int i : over) {
              const Reports::Report &r = reports.list()[j++];
              EXPECT_EQ(r.index, i) << what;
              EXPECT_EQ(r.status, XEL_ERRSTATUS_OVERFLOW) << what;
              EXPECT_EQ(r.name, report_name(s.name, strided, slot)) << what;
              EXPECT_EQ((T)r.arg, a[2 * i]) << what;
              EXPECT_EQ((T)r.arg_im, a[2 * i + 1]) << what;
              EXPECT_EQ((T)r.second_arg_im, b[2 * i + 1]) << what;
              EXPECT_EQ(bits((T)r.res), bits(single[2 * i])) << what;
              EXPECT_EQ(bits((T)r.res_im), bits(single[2 * i + 1])) << what;
            }
          }
          for (int i = 0; i < n; ++i) {
            T want[2] = {single[2 * i], single[2 * i + 1]};
            if (i == 16 && reports_overflow(slot) && !refuse) want[0] = 123;
            expect_element(&vr[2 * i * inc], want, what, i);
          }
        }
    }
  });
}

// r may be a or b.
TEST(ComplexFrame, InPlaceOverEitherArgument) {
  for_each_subject([](const Subject &s, auto zero) {
    using T = decltype(zero);
    const int n = 29;
    std::vector<T> a, b;
    elements(s, n, 21, {4, 20}, {5, 21}, a, b);
    Reports quiet;
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel<T> k{s, slot};
      std::vector<T> want(2 * n);
      k.unit(n, a.data(), b.data(), want.data());
      for (int over = 0; over < 2; ++over)
        for (bool strided : {false, true}) {
          std::vector<T> va = a, vb = b;
          T *r = over ? vb.data() : va.data();
          if (strided)
            k.strided(n, va.data(), 1, vb.data(), 1, r, 1);
          else
            k.unit(n, va.data(), vb.data(), r);
          for (int i = 0; i < n; ++i)
            expect_element(&r[2 * i], &want[2 * i], k.what(over ? "over b" : "over a"), i);
        }
    }
  });
}

// Counts of zero and less read and write nothing and leave the
// environment; the strided kernels too, whatever the increments.
TEST(ComplexFrame, CountsBelowOneTouchNothing) {
  for_each_subject([](const Subject &s, auto zero) {
    using T = decltype(zero);
    GuardedBytes none(64, /*none=*/true);
    T *p = static_cast<T *>(none.data());
    ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default & ~0x8);
    const FpControl before = fp_control();
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel<T> k{s, slot};
      for (int n : {0, -1, -5, INT_MIN}) {
        k.unit(n, p, p, p);
        k.strided(n, p, 1, p, 1, p, 1);
        k.strided(n, p, 2, p, 0, p, -3);
        EXPECT_EQ(fp_control(), before) << k.what("") << " n " << n;
      }
    }
  });
}

// Increment 0 reads element 0 of a vector for every element and leaves the
// last result in element 0 of r; negative increments walk down from the
// given addresses.
TEST(ComplexFrame, StridedIncrementsZeroAndNegative) {
  for_each_subject([](const Subject &s, auto zero) {
    using T = decltype(zero);
    const int n = 21;
    std::vector<T> a, b;
    elements(s, n, 3, {6}, {19}, a, b);
    Reports quiet;
    struct Incs {
      int a, b, r;
    };
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel<T> k{s, slot};
      for (const Incs c : {Incs{0, 1, 1}, Incs{1, 0, 1}, Incs{1, 1, 0}, Incs{-2, 3, -1}}) {
        const int inc[3] = {c.a, c.b, c.r};
        std::vector<T> v[3];
        T *base[3];
        for (int j = 0; j < 3; ++j) {
          const int step = std::abs(inc[j]);
          v[j].assign(2 * ((n - 1) * step + 1), T(0));
          base[j] = v[j].data() + (inc[j] < 0 ? 2 * (n - 1) * step : 0);
        }
        for (int i = n - 1; i >= 0; --i)
          for (int p = 0; p < 2; ++p) {
            base[0][2 * i * inc[0] + p] = a[2 * i + p];
            base[1][2 * i * inc[1] + p] = b[2 * i + p];
          }
        k.strided(n, base[0], inc[0], base[1], inc[1], base[2], inc[2]);
        const std::string what = k.what("increments") + " " + std::to_string(c.a) + " " +
                                 std::to_string(c.b) + " " + std::to_string(c.r);
        for (int i = 0; i < n; ++i) {
          if (c.r == 0 && i < n - 1) continue;
          const int ia = c.a == 0 ? 0 : i, ib = c.b == 0 ? 0 : i;
          T want[2];
          k.alone_strided(&a[2 * ia], &b[2 * ib], want);
          expect_element(&base[2][2 * i * inc[2]], want, what, i);
        }
      }
    }
  });
}

// The caller's rounding, unmasked exceptions, flush bits and flags: every
// control bit comes back and the flags raised inside are added.  The
// results are those of round to nearest, except in the compatible build's
// unit-stride cMul, cMulByConj and cDiv, which round as the caller does.
TEST(ComplexFrame, CallersEnvironmentComesBack) {
  for_each_subject([](const Subject &s, auto zero) {
    using T = decltype(zero);
    const int n = 21;
    std::vector<T> a, b;
    elements(s, n, 9, {}, {6}, a, b);
    const std::string name = s.name;
    const bool caller_rounding = !CVN_XEL_AVX2 && (name == "cMul" || name == "cMulByConj" || name == "cDiv");
    struct Env {
      uint32_t mxcsr;
      uint16_t x87;
    };
    for (int slot = 0; slot < 3; ++slot) {
      const Kernel<T> k{s, slot};
      std::vector<T> want(2 * n), want_strided(2 * n);
      k.unit(n, a.data(), b.data(), want.data());
      for (int i = 0; i < n; ++i) k.alone_strided(&a[2 * i], &b[2 * i], &want_strided[2 * i]);
      for (const Env e : {Env{kMxcsrDefault | 0x6000 | kMxcsrFlags, kX87Default},
                          Env{(kMxcsrDefault & ~0x0200u) | 0x8040, kX87Default & ~0x0008},
                          Env{kMxcsrDefault | 0x2000, (uint16_t)((kX87Default & ~0x0300) | 0x0C00)}}) {
        for (bool strided : {false, true}) {
          std::vector<T> r(4 * n);
          FpControl before, after;
          uint32_t flags;
          {
            ScopedFpEnv env(e.mxcsr, e.x87);
            before = fp_control();
            if (strided)
              k.strided(n, a.data(), 1, b.data(), 1, r.data(), 2);
            else
              k.unit(n, a.data(), b.data(), r.data());
            after = fp_control();
            flags = read_mxcsr() & kMxcsrFlags;
          }
          const std::string what = k.what(strided ? "strided" : "unit");
          EXPECT_EQ(after, before) << what;
          EXPECT_EQ(flags & e.mxcsr & kMxcsrFlags, e.mxcsr & kMxcsrFlags) << what;
          if (caller_rounding && !strided) continue;
          for (int i = 0; i < n; ++i)
            expect_element(&r[2 * i * (strided ? 2 : 1)], strided ? &want_strided[2 * i] : &want[2 * i], what, i);
        }
      }
    }
  });
}

// The unit-stride kernels that keep the caller's MXCSR in the compatible
// build: cMul, cMulByConj and cDiv round as the caller does, with the x87
// unit at 53 bits during the call (as a callback sees it); zMul,
// zMulByConj and zDiv round to nearest whatever the caller says, with the
// x87 unit at 64 bits.  Everywhere else the kernels round to nearest and a
// callback sees the caller's x87 word with all exceptions masked.
template <typename T>
void compatible_rounding(const char *f) {
  static uint16_t seen;
  struct Callback {
    static int32_t see(cvn_xel_error_context *) {
      seen = read_x87_control();
      return 0;
    }
  };
  const bool division = f[1] == 'D';
  // The LA/HA arithmetic of (x, 0) times or over (u, 0), in the MXCSR of the
  // moment; x chosen so that rounding to nearest goes up.
  const T u = (T)1.3;
  const auto formula = [&](T x) -> T {
    volatile double p = x, q = u;
    if (sizeof(T) == 8) {
      volatile T r = division ? (T)p / (T)q : (T)p * (T)q;
      return r;
    }
    volatile double inverse = 1.0 / (q * q);
    volatile float r = division ? (float)(inverse * (q * p)) : (float)(p * q);
    return r;
  };
  T x = 0, nearest = 0, toward_zero = 0;
  for (int k = 0; k < 64 && nearest == toward_zero; ++k) {
    x = (T)(1.1 + 0.01 * k);
    nearest = formula(x);
    ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);
    toward_zero = formula(x);
  }
  ASSERT_NE(nearest, toward_zero) << f;
  // Then an element that overflows, reported, so that the callback sees the
  // x87 word (under the caller's rounding to nearest).
  const T a[4] = {x, 0, (T)(sizeof(T) == 4 ? 3e38 : 1e300), 0};
  const T b[4] = {u, 0, (T)(division ? (sizeof(T) == 4 ? 1e-38 : 1e-300) : (sizeof(T) == 4 ? 2 : 1e300)), 0};
  ModeScope mode(XEL_ERRMODE_CALLBACK);
  const cvn_xel_error_callback saved = _xelSetErrorCallBack(&Callback::see);
  for (bool strided : {false, true})
    for (uint32_t mxcsr : {kMxcsrDefault | 0x6000, kMxcsrDefault}) {
      seen = 0;
      T r[8];
      uint16_t caller;
      {
        ScopedFpEnv env(mxcsr, 0x0C3B);  // x87 at 24 bits, toward zero
        caller = read_x87_control();
        if (strided)
          kernel_of<TwoArgumentStridedKernel<T>>(f, true, XEL_SLOT_HA)(2, a, 1, b, 1, r, 2);
        else
          kernel_of<TwoArgumentUnitKernel<T>>(f, false, XEL_SLOT_HA)(2, a, b, r);
        EXPECT_EQ(read_x87_control(), caller) << f;
      }
      const std::string what = std::string(f) + (strided ? " strided" : " unit");
      if (mxcsr != kMxcsrDefault) {
        const bool keeps = !CVN_XEL_AVX2 && !strided && sizeof(T) == 4;
        EXPECT_EQ(r[0], keeps ? toward_zero : nearest) << what;
        continue;
      }
      const uint16_t want = CVN_XEL_AVX2 || strided ? (uint16_t)(caller | 0x3F)
                            : sizeof(T) == 4        ? (uint16_t)((caller & 0xF0C0) | 0x23F)
                                                    : (uint16_t)((caller & 0xF0C0) | 0x33F);
      EXPECT_EQ(seen, want) << what;
    }
  _xelSetErrorCallBack(saved);
}

TEST(ComplexFrame, RoundingOfTheCompatibleUnitKernels) {
  for (const char *f : {"cMul", "cMulByConj", "cDiv"}) compatible_rounding<float>(f);
  for (const char *f : {"zMul", "zMulByConj", "zDiv"}) compatible_rounding<double>(f);
}

}  // namespace
}  // namespace cvn::test
