/*
 * Compares the kernels of a subject, in bits, with what the same kernels give for one element at a
 * time, so the checks prove consistency between calls and not accuracy. Each check_ function picks
 * float or double from the subject's name, builds seeded random arguments with the subject's rare
 * pairs planted at fixed places, and runs slots 0 to 2. Kernel hides whether a subject takes two
 * arguments or gives two results, so the checks always pass four vectors. Expected values for
 * strided calls depend on an element's position, because a tail may be computed differently from
 * full passes.
 */
#include "pair_kernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

// The arguments of element i: x[0][i] and x[1][i].
template <typename T>
struct Args {
  // Both vectors are filled for two-result subjects as well; their x[1] is carried along and never
  // reaches the kernel.
  std::vector<T> x[2];
  int size() const { return (int)x[0].size(); }
};

// The same seed and n give the same arguments again. All of x[0] is drawn before x[1], so another
// n keeps the common start of x[0] but changes the values of x[1].
template <typename T>
Args<T> ordinary(const PairSubject &s, int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  Args<T> args;
  for (int k = 0; k < 2; ++k) {
    std::uniform_real_distribution<double> u(s.lo[k], s.hi[k]);
    for (int i = 0; i < n; ++i) args.x[k].push_back((T)u(rng));
  }
  return args;
}

// Ordinary arguments with the reported and quiet pairs at `places`: kind 0
// and 1 the reported pairs (when there are), 2 the quiet pair.
template <typename T>
Args<T> mixed(const PairSubject &s, int n, unsigned seed,
              std::initializer_list<std::pair<int, int>> places) {
  Args<T> args = ordinary<T>(s, n, seed);
  for (auto [index, kind] : places) {
    if (index >= n) continue;
    const double *pair = kind < 2 ? s.reported[kind] : s.quiet;
    // A missing pair leaves the ordinary arguments in place, so one list of places serves subjects
    // with two, one or no reported pairs. Code that predicts the reports has to apply the same
    // status test.
    if (kind < 2 && s.status[kind] == 0) continue;
    args.x[0][index] = (T)pair[0];
    args.x[1][index] = (T)pair[1];
  }
  return args;
}

// One slot of a subject, called with either argument list.
template <typename T>
struct Kernel {
  const PairSubject &s;
  int slot;
  // For two arguments r2 is ignored, for two results b is ignored, so a caller may pass any
  // pointer there.
  void unit(int n, const T *a, const T *b, T *r1, T *r2) const {
    if (s.two_arguments)
      kernel_of<TwoArgumentUnitKernel<T>>(s.name, false, slot)(n, a, b, r1);
    else
      kernel_of<TwoResultUnitKernel<T>>(s.name, false, slot)(n, a, r1, r2);
  }
  void strided(int n, const T *a, int inca, const T *b, int incb, T *r1, int incr1, T *r2,
               int incr2) const {
    if (s.two_arguments)
      kernel_of<TwoArgumentStridedKernel<T>>(s.name, true, slot)(n, a, inca, b, incb, r1, incr1);
    else
      kernel_of<TwoResultStridedKernel<T>>(s.name, true, slot)(n, a, inca, r1, incr1, r2, incr2);
  }
  int results() const { return s.two_arguments ? 1 : 2; }
  // The results of one element computed alone: by the unit-stride kernel,
  // or, for element i of an n-element strided call, by the arithmetic that
  // call gives it.
  std::pair<T, T> alone(T a, T b) const {
    // With two arguments r[1] stays 0; expect_results does not look at it, as results() is 1.
    T r[2] = {0, 0};
    unit(1, &a, &b, &r[0], &r[1]);
    return {r[0], r[1]};
  }
  std::pair<T, T> alone_strided(T a, T b, int i, int n) const {
    // A slot's own entry in tail_blocks wins; without one, tail_block counts for the HA slot only,
    // and the other slots get 0, meaning no special tail.
    const int w = s.tail_blocks[slot] ? s.tail_blocks[slot] : slot == XEL_SLOT_HA ? s.tail_block : 0;
    // With n 77 and w 8, n % w is 5, so elements 72 to 76 are the tail and 0 to 71 match the
    // unit-stride kernel. When n is a multiple of w the bound is n itself and no element
    // qualifies; when n is below w they all do.
    if (!(CVN_XEL_AVX2 && w > 0 && i >= n - n % w)) return alone(a, b);
    T r[2] = {0, 0};
    // A count of 1 never fills a block, so this element gets the tail's arithmetic. The increments
    // are 2 because a call with all increments 1 would give the unit-stride results instead; with
    // one element nothing is read or written at the second step.
    strided(1, &a, 2, &b, 2, &r[0], 2, &r[1], 2);
    return {r[0], r[1]};
  }
  std::string what(const char *form) const {
    return std::string(s.name) + " " + kSlotNames[slot] + " " + form;
  }
};

template <typename T>
void expect_results(const Kernel<T> &k, const T *r1, int incr1, const T *r2, int incr2,
                    std::pair<T, T> want, int i, const std::string &what) {
  EXPECT_EQ(bits(r1[(ptrdiff_t)i * incr1]), bits(want.first)) << what << " element " << i;
  if (k.results() == 2) {
    EXPECT_EQ(bits(r2[(ptrdiff_t)i * incr2]), bits(want.second))
        << what << " element " << i << " (second result)";
  }
}

// The value handed to fn is only a carrier for its type, which the callers recover with decltype.
// A name starting with 's' means float, any other letter double.
template <typename Fn>
void for_type(const PairSubject &s, Fn fn) {
  if (s.name[0] == 's')
    fn(float());
  else
    fn(double());
}

// ---------------------------------------------------------------------------

// Every count up to a few passes gives each element the results it has alone,
// and nothing past the last element is read or written (the vectors end at
// an inaccessible page).
template <typename T>
void every_count(const PairSubject &s) {
  constexpr int kMax = 75;
  const Args<T> args = mixed<T>(s, kMax, 7, {{3, 0}, {20, 2}, {33, 1}, {70, 0}, {74, 2}});
  Reports quiet;
  for (int slot = 0; slot < 3; ++slot) {
    const Kernel<T> k{s, slot};
    std::vector<std::pair<T, T>> single(kMax);
    // The expected values are computed anew for each slot, since slots may round differently.
    for (int i = 0; i < kMax; ++i) single[i] = k.alone(args.x[0][i], args.x[1][i]);
    for (int n = 1; n <= kMax; ++n) {
      Guarded<T> a(n), b(n), r1(n), r2(n);
      for (int i = 0; i < n; ++i) a[i] = args.x[0][i], b[i] = args.x[1][i];
      k.unit(n, a.data(), b.data(), r1.data(), r2.data());
      for (int i = 0; i < n; ++i)
        expect_results(k, r1.data(), 1, r2.data(), 1, single[i], i,
                       k.what("unit") + " n " + std::to_string(n));
    }
    // The counts sit on and beside multiples of 8, 16 and 32, where a kernel would switch between
    // full passes and a tail.
    for (int n : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 75}) {
      const int inca = 3, incb = 2, incr1 = 2, incr2 = 5;
      // The sizes end exactly at the last element: n 9 with increment 3 gives 25 values, the last
      // used one at 24. Rounding them up to n * inc would hide an access beyond it.
      Guarded<T> a((size_t)(n - 1) * inca + 1), b((size_t)(n - 1) * incb + 1),
          r1((size_t)(n - 1) * incr1 + 1), r2((size_t)(n - 1) * incr2 + 1);
      for (int i = 0; i < n; ++i) a[(size_t)i * inca] = args.x[0][i], b[(size_t)i * incb] = args.x[1][i];
      k.strided(n, a.data(), inca, b.data(), incb, r1.data(), incr1, r2.data(), incr2);
      for (int i = 0; i < n; ++i)
        expect_results(k, r1.data(), incr1, r2.data(), incr2,
                       k.alone_strided(args.x[0][i], args.x[1][i], i, n), i,
                       k.what("strided") + " n " + std::to_string(n));
    }
  }
}

// Reports come in element order, each with its index, status, name and
// arguments ((a, b) of two arguments, a twice for two results); the results
// the callback replaces are what the vectors hold; quiet rare elements are
// not reported.  With the write-back refused the routine's results stay.
template <typename T>
void reports(const PairSubject &s, bool strided, bool refuse) {
  const int n = 77;
  // The indices must ascend, because the expected list is built in this order and compared with
  // the reports one by one. With both statuses set it is 3, 7, 31, 40, 70, 76; with only the
  // first, 3, 31, 70.
  const std::initializer_list<std::pair<int, int>> places = {{3, 0}, {4, 2}, {7, 1}, {31, 0},
                                                             {32, 2}, {40, 1}, {70, 0}, {76, 1}};
  const Args<T> args = mixed<T>(s, n, 11, places);
  const int inc[4] = {strided ? 3 : 1, strided ? 2 : 1, strided ? 2 : 1, strided ? 5 : 1};
  for (int slot = 0; slot < 3; ++slot) {
    const Kernel<T> k{s, slot};
    std::vector<T> v[4];
    for (int j = 0; j < 4; ++j) v[j].assign((size_t)n * inc[j], T(0));
    for (int i = 0; i < n; ++i) v[0][(size_t)i * inc[0]] = args.x[0][i], v[1][(size_t)i * inc[1]] = args.x[1][i];
    Reports reports;
    reports.replace(7, 123.0, -456.0);
    reports.replace(76, -5.0, 6.0);
    if (refuse) reports.refuse_write_back();
    if (strided)
      k.strided(n, v[0].data(), inc[0], v[1].data(), inc[1], v[2].data(), inc[2], v[3].data(), inc[3]);
    else
      k.unit(n, v[0].data(), v[1].data(), v[2].data(), v[3].data());
    const std::string what = k.what(strided ? "strided" : "unit");
    std::vector<int> reported;
    for (auto [index, kind] : places)
      if (kind < 2 && s.status[kind] != 0) reported.push_back(index);
    // Fatal, unlike the checks below it, because the loop indexes the report list by the expected
    // count.
    ASSERT_EQ(reports.list().size(), reported.size()) << what;
    for (size_t j = 0; j < reported.size(); ++j) {
      const auto &rep = reports.list()[j];
      const int i = reported[j];
      // The kind is recovered from the arguments, so the two reported pairs must differ and the
      // first must compare equal to itself, which a NaN would not.
      const int kind = args.x[0][i] == (T)s.reported[0][0] && args.x[1][i] == (T)s.reported[0][1] ? 0 : 1;
      EXPECT_EQ(rep.index, i) << what;
      EXPECT_EQ(rep.status, s.status[kind]) << what;
      EXPECT_EQ(rep.name, report_name(s.name, strided, slot)) << what;
      EXPECT_EQ(bits((T)rep.arg), bits(args.x[0][i])) << what;
      EXPECT_EQ(bits((T)rep.second_arg), bits(args.x[s.two_arguments ? 1 : 0][i])) << what;
    }
    for (int i = 0; i < n; ++i) {
      std::pair<T, T> want = strided ? k.alone_strided(args.x[0][i], args.x[1][i], i, n)
                                     : k.alone(args.x[0][i], args.x[1][i]);
      // Elements 7 and 76 hold the second reported pair.
      const bool replaced = !refuse && s.status[1] != 0;
      // The replacement overrides the computed value, also for 76, the last element. If the second
      // pair has no status, 7 and 76 hold ordinary arguments, report nothing and keep their
      // computed results. For one result only the first value of the pair is compared.
      if (replaced && i == 7) want = k.results() == 2 ? std::pair<T, T>{123, -456} : std::pair<T, T>{123, 123};
      if (replaced && i == 76) want = k.results() == 2 ? std::pair<T, T>{-5, 6} : std::pair<T, T>{-5, -5};
      expect_results(k, v[2].data(), inc[2], v[3].data(), inc[3], want, i, what);
    }
  }
}

// The callers within the library put a result vector over an argument vector:
// r over a or b, r1 or r2 over a.
template <typename T>
void in_place(const PairSubject &s) {
  const int n = 53;
  const Args<T> args = mixed<T>(s, n, 21, {{2, 0}, {33, 1}, {34, 2}});
  Reports quiet;
  for (int slot = 0; slot < 3; ++slot) {
    const Kernel<T> k{s, slot};
    std::vector<T> want[2] = {std::vector<T>(n), std::vector<T>(n)};
    // The reference run uses separate vectors, so no result can overwrite an argument before it is
    // read.
    k.unit(n, args.x[0].data(), args.x[1].data(), want[0].data(), want[1].data());
    for (int over = 0; over < 2; ++over) {  // over a, or over b / as r2 over a
      for (bool strided : {false, true}) {
        // All vectors share one increment, so that the result of element i lands exactly on the
        // argument of element i.
        const int inc = strided ? 2 : 1;
        // Takes the result that is not laid over a when the subject has two.
        std::vector<T> v[2], other((size_t)n * inc);
        for (int j = 0; j < 2; ++j) {
          v[j].assign((size_t)n * inc, T(0));
          for (int i = 0; i < n; ++i) v[j][(size_t)i * inc] = args.x[j][i];
        }
        T *r1, *r2;
        const T *b = v[1].data();
        if (s.two_arguments) {
          r1 = r2 = over == 0 ? v[0].data() : v[1].data();
        } else {
          r1 = over == 0 ? v[0].data() : other.data();
          r2 = over == 0 ? other.data() : v[0].data();
        }
        if (strided)
          k.strided(n, v[0].data(), inc, b, inc, r1, inc, r2, inc);
        else
          k.unit(n, v[0].data(), b, r1, r2);
        const std::string what = k.what(strided ? "strided" : "unit") + (over ? " over b / r2" : " over a");
        for (int i = 0; i < n; ++i) {
          // The arguments come from args, as the copies in v have been overwritten by now.
          const std::pair<T, T> w =
              strided ? k.alone_strided(args.x[0][i], args.x[1][i], i, n) : std::pair<T, T>{want[0][i], want[1][i]};
          expect_results(k, r1, inc, r2, inc, w, i, what);
        }
      }
    }
  }
}

template <typename T>
void counts_below_one(const PairSubject &s) {
  GuardedBytes none(64, /*none=*/true);
  T *p = static_cast<T *>(none.data());
  ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default & ~0x8);
  const FpControl before = fp_control();
  for (int slot = 0; slot < 3; ++slot) {
    const Kernel<T> k{s, slot};
    // INT_MIN is the count for which n - 1 and -n overflow an int, so the sign has to be tested
    // before such arithmetic.
    for (int n : {0, -1, -100, INT_MIN}) {
      k.unit(n, p, p, p, p);
      k.strided(n, p, 2, p, 3, p, 2, p, 5);
      // All increments 1 may take another route through the strided kernel than the mixed ones
      // above, so its count test is exercised separately.
      k.strided(n, p, 1, p, 1, p, 1, p, 1);
      EXPECT_EQ(fp_control(), before) << k.what("") << " n " << n;
    }
  }
}

// Increment 0 reads element 0 of its vector for every element and leaves
// the last element's result in element 0 of a result vector; negative
// increments walk down from the given addresses; all increments 1 give the
// unit-stride results.
template <typename T>
void strided_increments(const PairSubject &s) {
  const int n = 45;
  const Args<T> args = mixed<T>(s, n, 3, {{5, 0}, {40, 2}});
  Reports quiet;
  struct Incs {
    int a, b, r1, r2;
  };
  // The first four cases set one increment each to 0, the fifth mixes negative steps of different
  // sizes, and the last is the all-ones call.
  const Incs cases[] = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0},
                        {-2, -3, -1, 2}, {1, 1, 1, 1}};
  for (int slot = 0; slot < 3; ++slot) {
    const Kernel<T> k{s, slot};
    for (const Incs &c : cases) {
      const int inc[4] = {c.a, c.b, c.r1, c.r2};
      std::vector<T> v[4];
      T *base[4];
      for (int j = 0; j < 4; ++j) {
        const int step = inc[j] == 0 ? 0 : std::abs(inc[j]);
        v[j].assign((size_t)(n - 1) * step + 1, T(0));
        // A negative increment starts at the far end: for -3 and n 45 the vector has 133 values,
        // the base is at 132, and element 44 lands on 0.
        base[j] = v[j].data() + (inc[j] < 0 ? (ptrdiff_t)(n - 1) * step : 0);
      }
      // Filling runs from the last element down, so that with increment 0 the value left in the
      // single place is element 0's, as the expectation below assumes.
      for (int j = 0; j < 2; ++j)
        for (int i = n - 1; i >= 0; --i) base[j][(ptrdiff_t)i * inc[j]] = args.x[j][i];
      k.strided(n, base[0], inc[0], base[1], inc[1], base[2], inc[2], base[3], inc[3]);
      const std::string what = k.what("strided") + " increments " + std::to_string(c.a) + " " +
                               std::to_string(c.b) + " " + std::to_string(c.r1) + " " +
                               std::to_string(c.r2);
      // Only the vectors the subject uses count: {1, 0, 1, 1} is an all-ones call for a two-result
      // subject, {1, 1, 1, 0} for a two-argument one.
      const bool all_one = c.a == 1 && (c.b == 1 || !s.two_arguments) && c.r1 == 1 &&
                           (c.r2 == 1 || s.two_arguments);
      for (int i = 0; i < n; ++i) {
        const T a = args.x[0][c.a == 0 ? 0 : i], b = args.x[1][c.b == 0 ? 0 : i];
        const std::pair<T, T> w = all_one ? k.alone(a, b) : k.alone_strided(a, b, i, n);
        // A result vector of increment 0 holds the last element's.
        if (c.r1 == 0 && i < n - 1) continue;
        if (inc[2] != 0) {
          EXPECT_EQ(bits(base[2][(ptrdiff_t)i * inc[2]]), bits(w.first)) << what << " " << i;
        }
        if (!s.two_arguments && inc[3] != 0) {
          EXPECT_EQ(bits(base[3][(ptrdiff_t)i * inc[3]]), bits(w.second)) << what << " " << i;
        }
      }
      // The surviving value belongs to element n - 1, so it is expected with the tail's arithmetic
      // where the slot has a tail.
      if (c.r1 == 0) {
        const T a = args.x[0][n - 1], b = args.x[1][n - 1];
        EXPECT_EQ(bits(base[2][0]), bits(k.alone_strided(a, b, n - 1, n).first)) << what;
      }
      if (c.r2 == 0 && !s.two_arguments) {
        const T a = args.x[0][n - 1], b = args.x[1][n - 1];
        EXPECT_EQ(bits(base[3][0]), bits(k.alone_strided(a, b, n - 1, n).second)) << what;
      }
    }
  }
}

// The caller's environment: rounding toward zero, unmasked exceptions,
// flush bits and flags of its own.  Afterwards every control bit is the
// caller's and the flags raised inside are added to the caller's; the
// results are those of the thread's mode (except where the compatible build
// keeps the caller's rounding).
template <typename T>
void callers_environment(const PairSubject &s) {
  const int n = 40;
  const Args<T> args = mixed<T>(s, n, 9, {{5, 0}, {6, 2}});
  struct Env {
    uint32_t mxcsr;
    uint16_t x87;
  };
  // In turn: SSE rounding toward zero with the status flags already set; divide-by-zero unmasked
  // with both flush bits on, and x87 overflow unmasked; x87 at single precision rounding toward
  // zero with default SSE control.
  const Env callers[] = {
      {kMxcsrDefault | 0x6000 | kMxcsrFlags, kX87Default},
      {(kMxcsrDefault & ~0x0200u) | 0x8040, kX87Default & ~0x0008},
      {kMxcsrDefault, (uint16_t)((kX87Default & ~0x0300) | 0x0C00)},
  };
  for (int slot = 0; slot < 3; ++slot) {
    const Kernel<T> k{s, slot};
    std::vector<T> want[2] = {std::vector<T>(n), std::vector<T>(n)};
    {
      // The reference results are computed before any of the caller environments is set.
      Reports quiet;
      k.unit(n, args.x[0].data(), args.x[1].data(), want[0].data(), want[1].data());
    }
    for (const Env &e : callers) {
      for (bool strided : {false, true}) {
        // An r1 increment of 2 keeps the strided call from being an all-ones call, although the
        // other increments are 1.
        const int incr1 = strided ? 2 : 1;
        std::vector<T> r1((size_t)n * incr1), r2(n);
        Reports quiet;
        uint32_t after;
        FpControl control_before, control_after;
        {
          ScopedFpEnv env(e.mxcsr, e.x87);
          control_before = fp_control();
          if (strided)
            k.strided(n, args.x[0].data(), 1, args.x[1].data(), 1, r1.data(), incr1, r2.data(), 1);
          else
            k.unit(n, args.x[0].data(), args.x[1].data(), r1.data(), r2.data());
          // Control and flags are read before env goes out of scope, and compared only after it,
          // so the test framework does not run with unmasked exceptions.
          control_after = fp_control();
          after = read_mxcsr();
        }
        const std::string what = k.what(strided ? "strided" : "unit");
        EXPECT_EQ(control_after, control_before) << what;
        // Only flags the caller had set are compared, so newly raised ones are allowed; a caller
        // starting with none passes whatever was raised.
        EXPECT_EQ(after & e.mxcsr & kMxcsrFlags, e.mxcsr & kMxcsrFlags) << what << ": caller's flags";
        // Skips the comparison of values only; the control and flag checks above have already run
        // for this call.
        if (!CVN_XEL_AVX2 && s.caller_rounding_in_compat && !strided) continue;
        for (int i = 0; i < n; ++i)
          expect_results(k, r1.data(), incr1, r2.data(), 1,
                         strided ? k.alone_strided(args.x[0][i], args.x[1][i], i, n)
                                 : std::pair<T, T>{want[0][i], want[1][i]},
                         i, what);
      }
    }
  }
}

}  // namespace

// The lambda is compiled for both float and double whatever the subject, since for_type chooses at
// run time; every_count and the other templates must therefore build for both.
void check_every_count(const PairSubject &s) {
  for_type(s, [&](auto zero) { every_count<decltype(zero)>(s); });
}
void check_reports(const PairSubject &s) {
  // Four runs for the chosen type: unit and strided, each with the callback's results taken and
  // refused.
  for_type(s, [&](auto zero) {
    for (bool strided : {false, true})
      for (bool refuse : {false, true}) reports<decltype(zero)>(s, strided, refuse);
  });
}
void check_in_place(const PairSubject &s) {
  for_type(s, [&](auto zero) { in_place<decltype(zero)>(s); });
}
void check_counts_below_one(const PairSubject &s) {
  for_type(s, [&](auto zero) { counts_below_one<decltype(zero)>(s); });
}
void check_strided_increments(const PairSubject &s) {
  for_type(s, [&](auto zero) { strided_increments<decltype(zero)>(s); });
}
void check_callers_environment(const PairSubject &s) {
  for_type(s, [&](auto zero) { callers_environment<decltype(zero)>(s); });
}

}  // namespace cvn::test
