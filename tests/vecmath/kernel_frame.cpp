// The kernel frame as the callers of the exponential, logarithm, error,
// trigonometric and special-function kernels see it: counts, tails, strided access, the order of reports and results
// replaced by the callback, and the floating-point environment.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <random>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

// A function of the family with arguments of each kind the frame treats
// differently: two that are reported (with their statuses; status 0 for a
// function that never reports), one that is flagged without a report (the
// rare-case routine or a path of its own inside the vector), and an
// ordinary range.
struct Subject {
  const char *name;
  bool is_double;
  double reported[2];
  int status[2];
  double quiet_rare;  // flagged, status 0
  double lo, hi;      // ordinary arguments
  // The compatible build's unit-stride kernel keeps the caller's rounding
  // and flushing and reads no mode.
  bool caller_env_in_compat = false;
  bool exact = false;  // results exact: nothing inexact raised
  // Results that take the caller's x87 precision or rounding field (the
  // special functions' x87 arithmetic and software fused operations).
  bool x87_callers = false;
  // Slots (bit s for slot s) whose strided kernel rounds the last step of
  // its one-element tail apart: an element of a full pass may differ from
  // the same element computed alone in the last bit.
  unsigned tail_rounded_apart = 0;
};

const Subject kSubjects[] = {
    {"sSqrt", false, {-1.0, -INFINITY}, {1, 1}, 0x1p-140, 0.01, 100.0},
    {"dSqrt", true, {-1.0, -INFINITY}, {1, 1}, 0x1p1022, 0.01, 100.0},
    {"sInvSqrt", false, {0.0, -1.0}, {2, 1}, 0x1p-140, 0.01, 100.0},
    {"dInvSqrt", true, {0.0, -1.0}, {2, 1}, 0x1p-1030, 0.01, 100.0},
    {"sInvCbrt", false, {0.0, -0.0}, {2, 2}, -0x1p-140, -100.0, 100.0},
    {"dInvCbrt", true, {-0.0, 0.0}, {2, 2}, 0x1p-1030, -100.0, 100.0},
    {"sLn", false, {0.0, -1.0}, {2, 1}, 0x1p-140, 0.01, 100.0},
    {"sExp", false, {1000.0, -1000.0}, {3, 4}, 88.5, -80.0, 80.0},
    {"dLn", true, {0.0, -1.0}, {2, 1}, 0x1p-1060, 0.01, 100.0},
    {"dExp", true, {1000.0, -1000.0}, {3, 4}, 709.0, -700.0, 700.0},
    {"sErfc", false, {20.0, 11.0}, {4, 4}, 10.054194450378418, -3.0, 9.0},
    {"sCdfNorm", false, {-20.0, -15.0}, {4, 4}, -14.170185089111328, -10.0, 5.0},
    {"dErfc", true, {30.0, 28.0}, {4, 4}, INFINITY, -5.0, 26.0},
    {"dCdfNorm", true, {-40.0, -39.0}, {4, 4}, -38.485408335567335, -30.0, 8.0},
    {"sErfInv", false, {1.0, 2.0}, {2, 1}, 0x1p-30, -0.99, 0.99},
    {"dErfcx", true, {-INFINITY, 1e300}, {0, 0}, -5.0, -20.0, 30.0},  // never reports
#if CVN_XEL_AVX2  // the compatible build's are two kernels of different methods
    {"sErfcInv", false, {0.0, 3.0}, {2, 1}, 1e-10, 0.01, 1.99},
    {"sCdfNormInv", false, {0.0, 2.0}, {2, 1}, 1e-10, 0.01, 0.99},
#endif
    {"sSin", false, {INFINITY, -INFINITY}, {1, 1}, 1e30, -10.0, 10.0},
    {"sCos", false, {INFINITY, -INFINITY}, {1, 1}, -1e30, -10.0, 10.0},
    {"sTan", false, {INFINITY, -INFINITY}, {1, 1}, 1e30, -10.0, 10.0},
    {"sSinpi", false, {INFINITY, -INFINITY}, {0, 0}, 1e30, -10.0, 10.0},
    {"sCospi", false, {INFINITY, -INFINITY}, {0, 0}, 1e30, -10.0, 10.0},
    {"sTanpi", false, {INFINITY, -INFINITY}, {1, 1}, 1e30, -0.45, 0.45},
    {"sSind", false, {INFINITY, -INFINITY}, {1, 1}, 1e30, -1000.0, 1000.0},
    {"sCosd", false, {INFINITY, -INFINITY}, {1, 1}, -1e30, -1000.0, 1000.0},
    {"sTand", false, {INFINITY, -INFINITY}, {1, 1}, 1e30, -80.0, 80.0},
    // Huge arguments: reduced in line by HA and LA, flagged by EP.
    {"dSin", true, {INFINITY, -INFINITY}, {1, 1}, 1e22, -10.0, 10.0},
    {"dCos", true, {-INFINITY, INFINITY}, {1, 1}, 1e22, -10.0, 10.0},
    {"dTan", true, {INFINITY, -INFINITY}, {1, 1}, 1e22, -10.0, 10.0},
    {"dTanpi", true, {INFINITY, -INFINITY}, {1, 1}, 0x1p50 + 0.25, -10.0, 10.0},
    {"dSind", true, {INFINITY, -INFINITY}, {1, 1}, 1e300, -1000.0, 1000.0},
    {"dCosd", true, {-INFINITY, INFINITY}, {1, 1}, 0x1p60 + 0x1p8, -1000.0, 1000.0},
    {"dTand", true, {INFINITY, -INFINITY}, {1, 1}, 1e300, -1000.0, 1000.0},
    {"sExp2", false, {200.0, -200.0}, {3, 4}, 127.0, -100.0, 100.0},
    {"sExp10", false, {50.0, -50.0}, {3, 4}, 38.0, -30.0, 30.0},
    {"dExp2", true, {2000.0, -2000.0}, {3, 4}, 1023.0, -1000.0, 1000.0},
    {"dExp10", true, {400.0, -400.0}, {3, 4}, 308.0, -300.0, 300.0},
    {"sExpm1", false, {100.0, 200.0}, {3, 3}, -100.0, -80.0, 80.0, true},
    {"dExpm1", true, {1000.0, 800.0}, {3, 3}, -800.0, -700.0, 700.0, true},
    {"sLog1p", false, {-1.0, -2.0}, {2, 1}, 3e38, -0.9, 100.0, true},
    {"dLog1p", true, {-1.0, -2.0}, {2, 1}, 1e306, -0.9, 100.0, true},
    {"sLog10", false, {0.0, -1.0}, {2, 1}, 0x1p-140, 0.01, 100.0},
    {"dLog10", true, {0.0, -1.0}, {2, 1}, 0x1p-1060, 0.01, 100.0},
    {"sLog2", false, {0.0, -1.0}, {2, 1}, 0x1p-140, 0.01, 100.0},
    {"dLog2", true, {0.0, -1.0}, {2, 1}, 0x1p-1060, 0.01, 100.0},
    {"sLogb", false, {0.0, -0.0}, {1, 1}, 0x1p-140, -100.0, 100.0, false, true},
    {"dLogb", true, {0.0, -0.0}, {1, 1}, 0x1p-1060, -100.0, 100.0, false, true},
    {"sAcos", false, {2.0, -INFINITY}, {1, 1}, NAN, -1.0, 1.0},
    {"sAsin", false, {INFINITY, -3.0}, {1, 1}, 1.0, -1.0, 1.0},
    {"sAcosh", false, {0.5, -INFINITY}, {1, 1}, 1.0, 1.0, 100.0, true},
    {"sAtanh", false, {1.0, 2.0}, {2, 1}, NAN, -0.99, 0.99},
    {"sAsinh", false, {INFINITY, -INFINITY}, {0, 0}, NAN, -100.0, 100.0, true},
    {"sAtan", false, {INFINITY, -INFINITY}, {0, 0}, 1e38, -10.0, 10.0},
    {"sCosh", false, {100.0, -100.0}, {3, 3}, 89.0, -80.0, 80.0},
    {"sSinh", false, {100.0, -100.0}, {3, 3}, 89.0, -80.0, 80.0},
    {"sTanh", false, {INFINITY, -INFINITY}, {0, 0}, NAN, -12.0, 12.0},
    {"sAtanpi", false, {INFINITY, -INFINITY}, {0, 0}, 0.0, -10.0, 10.0, false, false, false, 5},
    {"sAsinpi", false, {2.0, -INFINITY}, {1, 1}, 1.0, -1.0, 1.0},
    {"sAcospi", false, {2.0, -INFINITY}, {1, 1}, -1.0, -1.0, 1.0},
    {"dAtan", true, {INFINITY, -INFINITY}, {0, 0}, 1e300, -10.0, 10.0, false, false, false, 2},
    {"dSinh", true, {800.0, -800.0}, {3, 3}, 708.0, -700.0, 700.0},
    {"dCosh", true, {800.0, -800.0}, {3, 3}, 708.0, -700.0, 700.0},
    {"dTanh", true, {INFINITY, -INFINITY}, {0, 0}, NAN, -25.0, 25.0},
    {"dAsin", true, {INFINITY, -3.0}, {1, 1}, 1.0, -1.0, 1.0},
    {"dAcos", true, {2.0, -INFINITY}, {1, 1}, NAN, -1.0, 1.0},
    {"dAsinh", true, {INFINITY, -INFINITY}, {0, 0}, NAN, -100.0, 100.0, true},
    {"dAcosh", true, {0.5, -INFINITY}, {1, 1}, 1.0, 1.0, 100.0, true},
    {"dAtanh", true, {1.0, 2.0}, {2, 1}, NAN, -0.99, 0.99, true},
    {"dAtanpi", true, {INFINITY, -INFINITY}, {0, 0}, 1e308, -10.0, 10.0, false, false, false, 7},
    {"dAsinpi", true, {2.0, -INFINITY}, {1, 1}, 1.0, -1.0, 1.0},
    {"dAcospi", true, {2.0, -INFINITY}, {1, 1}, -1.0, -1.0, 1.0},
    // Per-element kernels: every element through the rare-case routine.
    {"sLGamma", false, {0.0, -1.0}, {2, 2}, 1.0, 0.1, 100.0, false, false, true},
    {"sTGamma", false, {0.0, -1.0}, {2, 1}, 0.5, -10.0, 30.0},
    {"dLGamma", true, {0.0, -2.0}, {2, 2}, 1.0, 0.1, 100.0, false, false, true},
    {"dTGamma", true, {0.0, -1.0}, {2, 1}, 0.5, -10.0, 100.0, false, false, true},
    {"sExpInt1", false, {0.0, -1.0}, {2, 1}, 20.0, 0.001, 9.0},  // EP flags only 20
    {"sI0", false, {100.0, -100.0}, {3, 3}, 1.0, -80.0, 80.0, false, false, true},
    {"dI1", true, {800.0, -800.0}, {3, 3}, 1.0, -700.0, 700.0, false, false, true},
    {"sJ0", false, {INFINITY, -INFINITY}, {0, 0}, 1e30, -100.0, 100.0},  // never reports
    {"dJ1", true, {INFINITY, -INFINITY}, {0, 0}, 1e300, -100.0, 100.0},
};

// A strided result against the same element computed alone by the strided
// kernel (in its one-element tail).
template <typename T>
bool strided_agrees(const Subject &s, int slot, T got, T alone_strided) {
  const int64_t d = (int64_t)bits(got) - (int64_t)bits(alone_strided);
  return d == 0 || ((s.tail_rounded_apart >> slot & 1) && (d == 1 || d == -1));
}

// The number of the subject's two reported arguments that are reported.
int reported_kinds(const Subject &s) { return (s.status[0] != 0) + (s.status[1] != 0); }

// fn(T(), subject) for every subject, T its element type.
template <typename Fn>
void for_each_subject(Fn fn) {
  for (const Subject &s : kSubjects) {
    if (s.is_double)
      fn(double(), s);
    else
      fn(float(), s);
  }
}

template <typename T>
std::vector<T> ordinary(const Subject &s, size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(s.lo, s.hi);
  std::vector<T> v(n);
  for (T &x : v) x = (T)u(rng);
  return v;
}

// One element alone through the unit-stride kernel of the slot, or through
// the strided kernel (the compatible build's unit-stride Expm1 and Log1p
// compute otherwise than their strided kernels).
template <typename T>
T alone(const Subject &s, int slot, T x, bool strided = false) {
  T r;
  if (strided)
    strided_kernel<T>(s.name, slot)(1, &x, 2, &r, 2);
  else
    unit_kernel<T>(s.name, slot)(1, &x, &r);
  return r;
}

template <typename T>
void no_access_for_counts_below_one(const Subject &s) {
  GuardedBytes none(64, /*none=*/true);
  T *p = static_cast<T *>(none.data());
  ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default & ~0x8);  // round toward zero, OE unmasked
  const FpControl before = fp_control();
  for (int slot = 0; slot < 3; ++slot) {
    for (int n : {0, -1, -100, INT_MIN}) {
      unit_kernel<T>(s.name, slot)(n, p, p);
      strided_kernel<T>(s.name, slot)(n, p, 2, p, 3);
      strided_kernel<T>(s.name, slot)(n, p, 1, p, 1);
      EXPECT_EQ(fp_control(), before) << s.name << " n " << n;
    }
  }
}

TEST(KernelFrame, CountsBelowOneTouchNothing) {
  for_each_subject([](auto zero, const Subject &s) { no_access_for_counts_below_one<decltype(zero)>(s); });
}

// Every count up to a few passes: each result equals the element computed
// alone, and nothing past the last element is read or written (the arrays
// end at an inaccessible page).  The strided forms agree bit for bit.
template <typename T>
void every_count_same_results(const Subject &s) {
  constexpr int kMax = 75;
  const std::vector<T> args = ordinary<T>(s, kMax, 7);
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<T> single(kMax), single_strided(kMax);
    for (int i = 0; i < kMax; ++i) {
      single[i] = alone(s, slot, args[i]);
      single_strided[i] = alone(s, slot, args[i], true);
    }
    for (int n = 1; n <= kMax; ++n) {
      Guarded<T> a(n), r(n);
      std::copy(args.begin(), args.begin() + n, a.data());
      unit_kernel<T>(s.name, slot)(n, a.data(), r.data());
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(r[i]), bits(single[i])) << s.name << " " << kSlotNames[slot] << " n " << n << " i " << i;
    }
    // Strided, with the last element against the guard page: every count up
    // to the widest pass and eight more, and a few beyond.
    for (int n = 1; n <= kMax; n += n < 40 ? 1 : 11) {
      const int inca = 3, incr = 2;
      Guarded<T> a((size_t)(n - 1) * inca + 1), r((size_t)(n - 1) * incr + 1);
      for (int i = 0; i < n; ++i) a[(size_t)i * inca] = args[i];
      strided_kernel<T>(s.name, slot)(n, a.data(), inca, r.data(), incr);
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(strided_agrees(s, slot, r[(size_t)i * incr], single_strided[i]))
            << s.name << " " << kSlotNames[slot] << " strided n " << n << " i " << i;
    }
  }
}

TEST(KernelFrame, EveryCountGivesTheResultsOfSingleElements) {
  for_each_subject([](auto zero, const Subject &s) { every_count_same_results<decltype(zero)>(s); });
}

// Reported elements come in increasing element order, in full passes and in
// the tail, each with its own index; a result replaced by the callback is
// what the vector holds afterwards; flagged elements with status 0 are not
// reported; unflagged elements keep their vector results.
template <typename T>
void reports_in_order(const Subject &s, bool strided, bool refuse) {
  const int n = 77;
  const int inca = strided ? 3 : 1, incr = strided ? 2 : 1;
  const struct {
    int index;
    int kind;  // 0, 1: reported[kind]; 2: quiet rare; 3: NaN
  } placed[] = {{3, 0}, {4, 2}, {7, 1}, {31, 0}, {32, 3}, {40, 1}, {70, 0}, {76, 1}};
  std::vector<T> args = ordinary<T>(s, n, 11);
  for (auto p : placed)
    args[p.index] = p.kind < 2 ? (T)s.reported[p.kind] : p.kind == 2 ? (T)s.quiet_rare : NAN;
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<T> a((size_t)n * inca), r((size_t)n * incr);
    for (int i = 0; i < n; ++i) a[(size_t)i * inca] = args[i];
    Reports reports;
    reports.replace(7, 123.0);
    reports.replace(76, -5.0);
    if (refuse) reports.refuse_write_back();
    if (strided)
      strided_kernel<T>(s.name, slot)(n, a.data(), inca, r.data(), incr);
    else
      unit_kernel<T>(s.name, slot)(n, a.data(), r.data());
    const std::string what = std::string(s.name) + " " + kSlotNames[slot] + (strided ? " strided" : "");
    std::vector<int> want_index;
    for (auto p : placed)
      if (p.kind < 2 && s.status[p.kind] != 0) want_index.push_back(p.index);
    ASSERT_EQ(reports.list().size(), want_index.size()) << what;
    for (size_t k = 0; k < want_index.size(); ++k) {
      const auto &rep = reports.list()[k];
      EXPECT_EQ(rep.index, want_index[k]) << what;
      EXPECT_EQ(rep.status, s.status[args[rep.index] == (T)s.reported[0] ? 0 : 1]) << what;
      EXPECT_EQ(rep.name, report_name(s.name, strided, slot)) << what;
    }
    for (int i = 0; i < n; ++i) {
      T want = alone(s, slot, args[i], strided);
      const bool replaced = !refuse && s.status[1] != 0;  // elements 7 and 76 are reported[1]
      if (replaced && i == 7) want = 123;
      if (replaced && i == 76) want = -5;
      if (strided)
        EXPECT_TRUE(strided_agrees(s, slot, r[(size_t)i * incr], want)) << what << " element " << i;
      else
        EXPECT_EQ(bits(r[(size_t)i * incr]), bits(want)) << what << " element " << i;
    }
  }
}

TEST(KernelFrame, ReportsInElementOrderAndReplacedResults) {
  for_each_subject([](auto zero, const Subject &s) {
    for (bool strided : {false, true})
      for (bool refuse : {false, true}) reports_in_order<decltype(zero)>(s, strided, refuse);
  });
}

// The distributions and the statistics call the slots through the tables
// with the result over the argument: in place gives the same results.
template <typename T>
void in_place(const Subject &s) {
  const int n = 53;
  std::vector<T> args = ordinary<T>(s, n, 21);
  args[2] = (T)s.reported[0];
  args[33] = (T)s.reported[1];
  args[34] = (T)s.quiet_rare;
  args[50] = NAN;
  for (int slot = 0; slot < 3; ++slot) {
    const std::string what = std::string(s.name) + " " + kSlotNames[slot];
    std::vector<T> separate(n), v = args;
    {
      Reports reports;
      unit_kernel<T>(s.name, slot)(n, args.data(), separate.data());
    }
    {
      Reports reports;
      unit_kernel<T>(s.name, slot)(n, v.data(), v.data());
      EXPECT_EQ(reports.list().size(), (size_t)reported_kinds(s)) << what;
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(bits(v[i]), bits(separate[i])) << what << " element " << i;
    std::vector<T> w((size_t)n * 2);
    for (int i = 0; i < n; ++i) w[(size_t)i * 2] = args[i];
    strided_kernel<T>(s.name, slot)(n, w.data(), 2, w.data(), 2);
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(strided_agrees(s, slot, w[(size_t)i * 2], alone(s, slot, args[i], true)))
          << what << " strided element " << i;
  }
}

TEST(KernelFrame, InPlaceThroughTheTables) {
  for_each_subject([](auto zero, const Subject &s) { in_place<decltype(zero)>(s); });
}

// Increment 0 reads a[0] for every element and leaves the last element's
// result in r[0]; negative increments walk down from the given addresses;
// both increments 1 give the unit-stride results.
template <typename T>
void strided_increments(const Subject &s) {
  const int n = 45;
  const std::vector<T> args = ordinary<T>(s, n, 3);
  for (int slot = 0; slot < 3; ++slot) {
    const auto kernel = strided_kernel<T>(s.name, slot);
    const std::string what = std::string(s.name) + " " + kSlotNames[slot];
    {  // broadcast argument, contiguous results
      std::vector<T> r(n);
      kernel(n, args.data(), 0, r.data(), 1);
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(strided_agrees(s, slot, r[i], alone(s, slot, args[0], true))) << what;
    }
    {  // every result to r[0]: the last one stays
      T r0 = 0;
      kernel(n, args.data(), 1, &r0, 0);
      EXPECT_TRUE(strided_agrees(s, slot, r0, alone(s, slot, args[n - 1], true))) << what;
    }
    {  // negative increments
      const int inca = -2, incr = -3;
      std::vector<T> a((size_t)n * 2), r((size_t)n * 3);
      T *a0 = a.data() + (n - 1) * 2, *r0 = r.data() + (n - 1) * 3;
      for (int i = 0; i < n; ++i) a0[(ptrdiff_t)i * inca] = args[i];
      kernel(n, a0, inca, r0, incr);
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(strided_agrees(s, slot, r0[(ptrdiff_t)i * incr], alone(s, slot, args[i], true)))
            << what << " " << i;
    }
    {  // both increments 1
      std::vector<T> r(n), u(n);
      kernel(n, args.data(), 1, r.data(), 1);
      unit_kernel<T>(s.name, slot)(n, args.data(), u.data());
      for (int i = 0; i < n; ++i) EXPECT_EQ(bits(r[i]), bits(u[i])) << what;
    }
    {  // a broadcast argument that is reported: one report per element
      Reports reports;
      const T bad = (T)s.reported[0];
      std::vector<T> r(n);
      kernel(n, &bad, 0, r.data(), 1);
      ASSERT_EQ(reports.list().size(), s.status[0] != 0 ? (size_t)n : 0) << what;
      for (size_t i = 0; i < reports.list().size(); ++i) EXPECT_EQ(reports.list()[i].index, (int)i) << what;
    }
  }
}

TEST(KernelFrame, StridedIncrementsZeroNegativeAndOne) {
  for_each_subject([](auto zero, const Subject &s) { strided_increments<decltype(zero)>(s); });
}

// Element offsets beyond 2^31 elements: a 32-bit product of element number
// and increment would wrap.  The vectors are sparse in a large reservation.
template <typename T>
void huge_increments(const Subject &s) {
  const int n = 9;
  const int64_t inc = int64_t(1) << 28;
  const size_t span = (size_t)((n - 1) * inc + 1) * sizeof(T);
  void *m = mmap(nullptr, 2 * span, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) GTEST_SKIP() << "cannot reserve " << 2 * span << " bytes";
  T *a = static_cast<T *>(m), *r = a + (n - 1) * inc + 1;
  const std::vector<T> args = ordinary<T>(s, n, 5);
  for (int slot = 0; slot < 3; ++slot) {
    for (int i = 0; i < n; ++i) a[i * inc] = args[i], r[i * inc] = 0;
    strided_kernel<T>(s.name, slot)(n, a, (int)inc, r, (int)inc);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(bits(r[i * inc]), bits(alone(s, slot, args[i], true))) << s.name << " element " << i;
    // Walking down from the top.
    strided_kernel<T>(s.name, slot)(n, a + (n - 1) * inc, -(int)inc, r + (n - 1) * inc, -(int)inc);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(bits(r[(n - 1 - i) * inc]), bits(alone(s, slot, args[n - 1 - i], true))) << s.name;
  }
  munmap(m, 2 * span);
}

TEST(KernelFrame, OffsetsBeyondTwoToThe31Elements) {
  for_each_subject([](auto zero, const Subject &s) { huge_increments<decltype(zero)>(s); });
}

// The caller's environment: rounding toward zero, an unmasked x87 exception,
// flush bits and flags of its own.  Inside, the kernel rounds to nearest and
// flushes only by the mode; afterwards every control bit is the caller's and
// the flags raised inside are added to the caller's.  The compatible build's
// unit-stride Expm1 and Log1p kernels compute in the caller's rounding and
// flushing instead, whatever the mode: each element as it gives alone in
// that environment, and rounding toward zero shows in the results.
template <typename T>
void environment(const Subject &s) {
  const bool callers_own = (!CVN_XEL_AVX2 && s.caller_env_in_compat) || s.x87_callers;
  const int n = 40;
  std::vector<T> args = ordinary<T>(s, n, 9);
  args[5] = (T)s.reported[0];
  const T tiny = std::numeric_limits<T>::denorm_min();
  args[6] = tiny;
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<T> want(n);
    for (int i = 0; i < n; ++i) want[i] = alone(s, slot, args[i]);
    struct Env {
      uint32_t mxcsr;
      uint16_t x87;
    };
    const Env callers[] = {
        {kMxcsrDefault | 0x6000 | kMxcsrFlags, kX87Default},  // toward zero, all flags set
        {(kMxcsrDefault & ~0x0200u) | 0x8040, kX87Default & ~0x0008},  // FTZ+DAZ, traps unmasked
        {kMxcsrDefault, (uint16_t)((kX87Default & ~0x0300) | 0x0C00)},  // x87 single, toward zero
    };
    for (const Env &e : callers) {
      for (uint32_t denormals : {(uint32_t)XEL_DENORMAL_KEEP, (uint32_t)XEL_DENORMAL_FLUSH}) {
        std::vector<T> r(n);
        Reports reports;
        ModeScope mode(denormals);
        uint32_t after;
        uint16_t x87_after;
        FpControl control_before, control_after;
        std::vector<T> in_callers(n);
        {
          ScopedFpEnv env(e.mxcsr, e.x87);
          control_before = fp_control();
          unit_kernel<T>(s.name, slot)(n, args.data(), r.data());
          control_after = fp_control();
          after = read_mxcsr();
          x87_after = read_x87_status();
          if (callers_own)
            for (int i = 0; i < n; ++i) in_callers[i] = alone(s, slot, args[i]);
        }
        const std::string what = std::string(s.name) + " " + kSlotNames[slot];
        EXPECT_EQ(control_after, control_before) << what;
        EXPECT_EQ(after & e.mxcsr & kMxcsrFlags, e.mxcsr & kMxcsrFlags) << what << ": caller's flags";
        // (Or in the x87 unit, where a kernel computes in extended precision.
        // The special functions' x87 arithmetic is not checked here.)
        const bool inexact = (after & 0x20) != 0 || (x87_after & 0x20) != 0;
        if (!s.x87_callers) {
          EXPECT_EQ(inexact, !s.exact || (e.mxcsr & 0x20)) << what << ": inexact raised inside";
        }
        if (callers_own) {
          int differ = 0;
          for (int i = 0; i < n; ++i) {
            EXPECT_EQ(bits(r[i]), bits(in_callers[i])) << what << " element " << i;
            differ += bits(r[i]) != bits(want[i]);
          }
          if ((e.mxcsr & 0x6000) == 0x6000 && !s.x87_callers) {
            EXPECT_GT(differ, 0) << what << ": toward zero";
          }
          continue;
        }
        for (int i = 0; i < n; ++i) {
          if (i == 6 && denormals == XEL_DENORMAL_FLUSH) continue;  // read as zero there
          EXPECT_EQ(bits(r[i]), bits(want[i])) << what << " element " << i;
        }
        if (denormals == XEL_DENORMAL_FLUSH) {
          EXPECT_EQ(bits(r[6]), bits(alone(s, slot, T(0)))) << what << ": subnormal read as zero";
        }
      }
    }
  }
}

TEST(KernelFrame, CallersEnvironmentComesBack) {
  for_each_subject([](auto zero, const Subject &s) { environment<decltype(zero)>(s); });
}

}  // namespace
}  // namespace cvn::test
