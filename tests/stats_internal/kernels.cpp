// The 64 basic-estimate kernels of each precision, called through their
// table entries: against the long-double reference kernels, on empty ranges
// and zero weights, on small sets with exact results, across data layouts,
// variable positions and split blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../stats/basic_oracle.h"
#include "reference_kernels.h"
#include "stats/basic/fold.h"
#include "stats/basic/kernels.h"

namespace cvn::test::stats {
namespace {

using cvn::stats::Keeps;

template <class T>
const QstSSBasicKernel<T> *table() {
  if constexpr (sizeof(T) == 8)
    return __qstdSSBasicKernels;
  else
    return __qstsSSBasicKernels;
}
template <class T>
const QstSSBasicKernel<T> *reference() {
  static constexpr auto t = reference_table<T>(std::make_index_sequence<64>());
  return t.data();
}

// What a table entry is.
struct Entry {
  int e;
  bool onePass() const { return e < 32; }
  bool given() const { return e >= 48; }
  bool byObs() const { return onePass() ? (e >> 4 & 1) : (e >> 3 & 1); }
  bool weighted() const { return onePass() ? (e >> 3 & 1) : (e >> 2 & 1); }
  int level() const { return onePass() ? (e >> 1) & 3 : e & 3; }
  bool cp() const { return onePass() && (e & 1); }
  Keeps keeps() const {
    return onePass() ? cvn::stats::onepass_keeps(level())
           : given() ? cvn::stats::given_mean_keeps(level())
                     : cvn::stats::direct_keeps(level());
  }
  std::string name() const {
    return std::string(onePass() ? "one-pass" : given() ? "given-mean" : "direct") +
           (byObs() ? " by observation" : " by variable") + (weighted() ? " weighted" : "") +
           " level " + std::to_string(level()) + (cp() ? " with cross-products" : "");
  }
};
std::vector<Entry> all_entries() {
  std::vector<Entry> out;
  for (int e = 0; e < 64; ++e) out.push_back({e});
  return out;
}

// The accumulators of one kernel call: weight cell, seven slot arrays and
// the p x p matrix.
template <class T>
struct State {
  int64_t p;
  double cell[4] = {0, 0, 0, 0};
  std::vector<T> s[7], matrix;
  explicit State(int64_t p_, T fill = 0) : p(p_), matrix(p_ * p_, fill) {
    for (auto &a : s) a.assign(p, fill);
  }
  int32_t run(const QstSSBasicKernel<T> *t, int entry, int64_t first, int64_t end, int64_t n,
              const T *data, const T *w, int64_t v0 = 0, int64_t v1 = -1) {
    return t[entry](first, end, n, v0, v1 < 0 ? p : v1, p, data, w, 0, cell, s[0].data(),
                    s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(), s[6].data(),
                    matrix.data());
  }
  int32_t run(int entry, int64_t first, int64_t end, int64_t n, const T *data, const T *w,
              int64_t v0 = 0, int64_t v1 = -1) {
    return run(table<T>(), entry, first, end, n, data, w, v0, v1);
  }
};

template <class T>
struct Data {
  int64_t p, n;
  std::vector<T> byVar, byObs, w;
  const T *x(bool obs) const { return obs ? byObs.data() : byVar.data(); }
  T &at(bool obs, int64_t i, int64_t j) { return obs ? byObs[j * p + i] : byVar[i * n + j]; }
};
template <class T>
Data<T> make(int64_t p, int64_t n, uint64_t seed, int64_t leadingZeros = 0) {
  const DataSet d = make_data(p, n, seed, 3.0, true, leadingZeros);
  Data<T> out{p, n, arrange<T>(d, false, 0, n), arrange<T>(d, true, 0, n), arrange_weights<T>(d, 0, n)};
  for (int64_t j = 700; j < n; j += 97) out.w[j] = 0;  // zero weights inside the block too
  return out;
}

template <class T>
using Sizes = std::vector<double>[7];

// The natural size of each accumulator of variable i over observations
// [first, end), for comparisons: the mean of w |x|^k for the raw means,
// the sum of w |x - c|^k for the central sums.
template <class T>
double natural_size(const Data<T> &d, const Entry &en, const State<T> &ref, int k, int64_t i,
                    int64_t first, int64_t end, const T *given) {
  ld W = 0, total = 0;
  const ld c = en.given() ? (ld)given[i] : (ld)ref.s[0][i];
  for (int64_t j = first; j < end; ++j) {
    const ld w = en.weighted() ? (ld)d.w[j] : 1, x = (ld)(en.byObs() ? d.byObs[j * d.p + i] : d.byVar[i * d.n + j]);
    const ld base = k < 4 ? std::fabs(x) : std::fabs(x - c);
    ld power = w;
    for (int e = 0; e < (k < 4 ? k + 1 : k - 2); ++e) power *= base;
    W += w;
    total += power;
  }
  return (double)(k < 4 ? total / W : total);
}

// Runs a kernel and its reference from the same state over [first, end)
// and compares every accumulator, the matrix and the cell.
template <class T>
int compare_with_reference(const Entry &en, const Data<T> &d, State<T> start, int64_t first,
                           int64_t end, int64_t v0, int64_t v1, const std::string &what) {
  const double tol = sizeof(T) == 8 ? 2e-12 : 2e-6;
  State<T> lib = start, ref = start;
  const T *w = en.weighted() ? d.w.data() : nullptr;
  EXPECT_EQ(lib.run(en.e, first, end, d.n, d.x(en.byObs()), w, v0, v1), 0);
  ref.run(reference<T>(), en.e, first, end, d.n, d.x(en.byObs()), w, v0, v1);
  const Keeps K = en.keeps();
  int bad = 0;
  auto fail = [&](const std::string &msg) {
    if (++bad <= 5) ADD_FAILURE() << en.name() << (sizeof(T) == 8 ? " double" : " float") << ", " << what << ": " << msg;
  };
  for (int k = 0; k < 7; ++k)
    for (int64_t i = 0; i < d.p; ++i) {
      const bool kept = K.slot(k) && i >= v0 && i < v1;
      if (!kept) {
        if (std::memcmp(&lib.s[k][i], &start.s[k][i], sizeof(T)) != 0) fail("slot " + std::to_string(k) + " touched");
        continue;
      }
      // Sizes over everything accumulated: the start state came from
      // observations [0, first).
      const double size = natural_size(d, en, ref, k, i, start.cell[0] > 0 ? 0 : first, end, start.s[0].data());
      if (!(std::fabs((double)lib.s[k][i] - (double)ref.s[k][i]) <= tol * size))
        fail("slot " + std::to_string(k) + "[" + std::to_string(i) + "] = " + std::to_string(lib.s[k][i]) +
             ", reference " + std::to_string(ref.s[k][i]));
    }
  if (en.given())
    for (int64_t i = 0; i < d.p; ++i)
      if (lib.s[0][i] != start.s[0][i]) fail("given mean written");
  for (int64_t k = 0; k < d.p; ++k)
    for (int64_t i = 0; i <= k; ++i) {
      const T got = lib.matrix[k * d.p + i], want = ref.matrix[k * d.p + i];
      if (!en.cp() || i < v0 || k >= v1) {
        if (std::memcmp(&got, &start.matrix[k * d.p + i], sizeof(T)) != 0) fail("matrix entry touched");
        continue;
      }
      const double size = std::sqrt((double)ref.matrix[k * (d.p + 1)] * (double)ref.matrix[i * (d.p + 1)]);
      if (!(std::fabs((double)got - (double)want) <= tol * size))
        fail("matrix (" + std::to_string(k) + ", " + std::to_string(i) + ") = " + std::to_string(got) +
             ", reference " + std::to_string(want));
    }
  if (!(std::fabs(lib.cell[0] - ref.cell[0]) <= 1e-13 * ref.cell[0]) || !(std::fabs(lib.cell[1] - ref.cell[1]) <= 1e-13 * ref.cell[1]))
    fail("cell (" + std::to_string(lib.cell[0]) + ", " + std::to_string(lib.cell[1]) + "), reference (" +
         std::to_string(ref.cell[0]) + ", " + std::to_string(ref.cell[1]) + ")");
  if (lib.cell[2] != start.cell[2] || lib.cell[3] != start.cell[3]) fail("reserved cells touched");
  return bad;
}

template <class T>
class Kernels : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(Kernels, Precisions);

// Every kernel against its long-double reference: from a fresh state and
// continuing one, over a whole block and over a block inside the data, all
// variables and a range of them, with few variables and with many (the
// float kernels keep at most 256 variables in double; the kernels with
// cross-products fold one observation at a time past about 800).
TYPED_TEST(Kernels, AgreeWithTheReferenceKernels) {
  using T = TypeParam;
  // The last two shapes: only the kernels with cross-products, weighted
  // and unweighted, just past the size where they fold one observation at
  // a time.
  const struct {
    int64_t p, n;
    int only;  // 0: every kernel; 1: weighted, 2: unweighted, with cross-products
  } shapes[] = {{1, 1500, 0}, {5, 1500, 0}, {13, 1100, 0}, {300, 60, 0}, {830, 4, 1}, {1650, 3, 2}};
  for (const auto &shape : shapes) {
    const Data<T> d = make<T>(shape.p, shape.n, 17 + shape.p, 3);
    for (const Entry &en : all_entries()) {
      if (shape.only && (!en.cp() || en.weighted() != (shape.only == 1))) continue;
      State<T> fresh(shape.p);
      if (en.given())
        for (int64_t i = 0; i < shape.p; ++i) fresh.s[0][i] = (T)(3.1 + 0.5 * i);
      const int64_t n = shape.n, mid = n / 3;
      int bad = compare_with_reference(en, d, fresh, 0, n, 0, shape.p, "whole block, p " + std::to_string(shape.p));
      if (shape.only) {
        if (bad) return;
        continue;
      }
      bad += compare_with_reference(en, d, fresh, mid, n - 2, 0, shape.p, "inner block");
      if (shape.p > 2) bad += compare_with_reference(en, d, fresh, 0, n, 1, shape.p - 1, "inner variables");
      // Continuing: the state of [0, mid) by the reference, then [mid, n).
      State<T> start = fresh;
      start.run(reference<T>(), en.e, 0, mid, n, d.x(en.byObs()), en.weighted() ? d.w.data() : nullptr);
      bad += compare_with_reference(en, d, start, mid, n, 0, shape.p, "continuing");
      if (bad) return;
    }
  }
}

// Which slots each kernel keeps: one-pass order 1 s0, 2 s0 s4, 3 s0 s1 s4,
// 4 all; direct order k s0 .. s(k-1); given-mean level 1 s4, 2 s4 s5, 3 s4
// .. s6, 4 s1 .. s6.  The others, the two reserved cells and (given mean)
// slot 0 are not touched.
TYPED_TEST(Kernels, EachTouchesOnlyItsSlots) {
  using T = TypeParam;
  const bool keeps[3][4][7] = {{{1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1}},
                               {{1, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0}},
                               {{0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1}}};
  const T byVar[6] = {1, 2, 3, 10, 20, 30}, byObs[6] = {1, 10, 2, 20, 3, 30}, w[3] = {1, 2, 3};
  for (const Entry &en : all_entries()) {
    State<T> st(2, (T)-7);
    const int method = en.onePass() ? 0 : en.given() ? 2 : 1;
    for (int k = 0; k < 7; ++k)
      if (keeps[method][en.level()][k]) st.s[k].assign(2, 0);
    if (en.cp()) st.matrix.assign(4, 0);
    st.cell[2] = st.cell[3] = 5;
    ASSERT_EQ(st.run(en.e, 0, 3, 3, en.byObs() ? byObs : byVar, en.weighted() ? w : nullptr), 0);
    for (int k = 0; k < 7; ++k)
      for (int i = 0; i < 2; ++i) {
        if (keeps[method][en.level()][k])
          EXPECT_NE(st.s[k][i], (T)-7) << en.name() << " slot " << k;
        else
          EXPECT_EQ(st.s[k][i], (T)-7) << en.name() << " slot " << k << " touched";
      }
    EXPECT_EQ(st.matrix[1], (T)(en.cp() ? 0 : -7)) << en.name() << ": entry (0, 1) written";
    EXPECT_EQ(st.cell[0], en.weighted() ? 6 : 3) << en.name();
    EXPECT_EQ(st.cell[1], en.weighted() ? 14 : 3) << en.name();
    EXPECT_EQ(st.cell[2], 5);
    EXPECT_EQ(st.cell[3], 5);
  }
}

TYPED_TEST(Kernels, EmptyRangesAndZeroWeights) {
  using T = TypeParam;
  const T data[4] = {1, 2, 3, 4}, zeros[4] = {0, -0.0, 0, 0}, lead[4] = {0, 0, 2, 0};
  for (const Entry &en : all_entries()) {
    const T *any = en.weighted() ? lead : nullptr;
    {
      State<T> st(1, 9);
      st.cell[0] = st.cell[1] = 4;
      EXPECT_EQ(st.run(en.e, 2, 2, 4, data, any), 0);  // no observation
      if (en.weighted()) {  // only zero weights
        EXPECT_EQ(st.run(en.e, 0, 4, 4, data, zeros), 0);
      }
      for (int k = 0; k < 7; ++k) EXPECT_EQ(st.s[k][0], 9) << en.name() << " slot " << k;
      EXPECT_EQ(st.matrix[0], 9) << en.name();
      EXPECT_EQ(st.cell[0], 4) << en.name();
      EXPECT_EQ(st.cell[1], 4) << en.name();
    }
    {
      // No variable: the weights still advance.
      State<T> st(1, 9);
      EXPECT_EQ(st.run(en.e, 0, 4, 4, data, any, 0, 0), 0);
      for (int k = 0; k < 7; ++k) EXPECT_EQ(st.s[k][0], 9) << en.name() << " slot " << k;
      EXPECT_EQ(st.cell[0], en.weighted() ? 2 : 4) << en.name();
      EXPECT_EQ(st.cell[1], en.weighted() ? 4 : 4) << en.name();
    }
    if (!en.weighted()) continue;
    {
      // Leading zero weights change nothing, a later one is folded in: the
      // result is that of the one weighted observation.
      State<T> st(1);
      EXPECT_EQ(st.run(en.e, 0, 4, 4, data, lead), 0);
      if (en.onePass() || !en.given()) {
        EXPECT_EQ(st.s[0][0], 3) << en.name();
      }
      if (en.keeps().slot(1)) {
        EXPECT_EQ(st.s[1][0], 9) << en.name();
      }
      if (en.keeps().slot(4)) {  // 2 (3 - 0)^2
        EXPECT_EQ(st.s[4][0], en.given() ? 18 : 0) << en.name();
      }
      EXPECT_EQ(st.matrix[0], 0) << en.name();
      EXPECT_EQ(st.cell[0], 2) << en.name();
      EXPECT_EQ(st.cell[1], 4) << en.name();
    }
    {
      // A NaN weight is not skipped: the cell and what the kernel keeps
      // become NaN.
      const T nanFirst[4] = {0, std::numeric_limits<T>::quiet_NaN(), 1, 1};
      State<T> st(1);
      st.run(en.e, 0, 4, 4, data, nanFirst);
      EXPECT_TRUE(std::isnan(st.cell[0])) << en.name();
      for (int k = 0; k < 7; ++k)
        if (en.keeps().slot(k)) {
          EXPECT_TRUE(std::isnan(st.s[k][0])) << en.name() << " slot " << k;
        }
    }
  }
}

// An observation of weight zero adds nothing whatever its values (an
// infinite value times the zero weight would make the sums NaN): every
// accumulator equals that of the data without it.
TYPED_TEST(Kernels, ZeroWeightsAddNothingEvenInfinities) {
  using T = TypeParam;
  const int64_t p = 3, n = 9;
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  // Observations 0, 4 and 7 have weight zero and hold infinities and NaN.
  const T w[n] = {0, 1, 2, 0.5f, 0, 3, 1, 0, 2};
  const T values[n][p] = {{inf, 1, nan}, {1, 2, 3}, {2, 1, 0}, {4, 4, 1}, {-inf, nan, inf},
                          {0, 3, 2},     {5, 0, 1}, {nan, inf, -inf}, {2, 2, 2}};
  const int64_t kept[6] = {1, 2, 3, 5, 6, 8};
  T byVar[p * n], byObs[p * n], keptVar[p * 6], keptObs[p * 6], keptW[6];
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < p; ++i) {
      byVar[i * n + j] = values[j][i];
      byObs[j * p + i] = values[j][i];
    }
  for (int64_t j = 0; j < 6; ++j) {
    keptW[j] = w[kept[j]];
    for (int64_t i = 0; i < p; ++i) {
      keptVar[i * 6 + j] = values[kept[j]][i];
      keptObs[j * p + i] = values[kept[j]][i];
    }
  }
  for (const Entry &en : all_entries()) {
    if (!en.weighted()) continue;
    State<T> all(p), without(p);
    if (en.given())
      for (int64_t i = 0; i < p; ++i) all.s[0][i] = without.s[0][i] = (T)(1 + i);
    all.run(en.e, 0, n, n, en.byObs() ? byObs : byVar, w);
    without.run(en.e, 0, 6, 6, en.byObs() ? keptObs : keptVar, keptW);
    for (int k = 0; k < 7; ++k)
      for (int64_t i = 0; i < p; ++i) {
        EXPECT_TRUE(std::isfinite(all.s[k][i])) << en.name() << " slot " << k;
        EXPECT_NEAR(all.s[k][i], without.s[k][i], 1e-5 * (1 + std::fabs(without.s[k][i]))) << en.name() << " slot " << k;
      }
    for (int64_t k = 0; k < p; ++k)
      for (int64_t i = 0; i <= k; ++i)
        EXPECT_NEAR(all.matrix[k * p + i], without.matrix[k * p + i], 1e-5 * (1 + std::fabs(without.matrix[k * p + i])))
            << en.name();
    EXPECT_EQ(all.cell[0], without.cell[0]) << en.name();
    EXPECT_EQ(all.cell[1], without.cell[1]) << en.name();
  }
}

TYPED_TEST(Kernels, SmallSetsAreExact) {
  using T = TypeParam;
  for (const Entry &en : all_entries()) {
    const Keeps K = en.keeps();
    const T *none = nullptr;
    {
      // One observation: the values themselves, in both weightings.
      const T x[1] = {(T)0.1}, w[1] = {(T)49};
      State<T> st(1);
      st.run(en.e, 0, 1, 1, x, en.weighted() ? w : none);
      if (!en.given()) {
        EXPECT_EQ(st.s[0][0], x[0]) << en.name();
      }
      if (K.slot(1)) {
        EXPECT_EQ(st.s[1][0], (T)((double)x[0] * x[0])) << en.name();
      }
      if (K.slot(4) && !en.given()) {
        EXPECT_EQ(st.s[4][0], 0) << en.name();
      }
      EXPECT_EQ(st.cell[0], en.weighted() ? 49 : 1) << en.name();
    }
    {
      // 1 and 3: mean 2, raw moments 5, 14, 41; about the mean the central
      // sums are 2, 0, 2, about a given mean 0 they are 10, 28, 82.
      const T x[2] = {1, 3}, w[2] = {1, 1};
      State<T> st(1);
      st.run(en.e, 0, 2, 2, x, en.weighted() ? w : none);
      const T raw[4] = {2, 5, 14, 41}, central[3] = {T(en.given() ? 10 : 2), T(en.given() ? 28 : 0), T(en.given() ? 82 : 2)};
      for (int k = 0; k < 7; ++k) {
        if (K.slot(k) && !(k == 0 && en.given())) {
          EXPECT_EQ(st.s[k][0], k < 4 ? raw[k] : central[k - 4]) << en.name() << " slot " << k;
        }
      }
      if (en.cp()) {
        EXPECT_EQ(st.matrix[0], 2) << en.name();
      }
      EXPECT_EQ(st.cell[1], 2) << en.name();
    }
    if (en.onePass() && !en.weighted() && en.level() == 3) {
      const T x[5] = {1, 2, 3, 4, 10};
      State<T> st(1);
      st.run(en.e, 0, 5, 5, x, none);
      EXPECT_EQ(st.s[0][0], 4) << en.name();
      EXPECT_EQ(st.s[4][0], 50) << en.name();
      EXPECT_EQ(st.s[5][0], 180) << en.name();
      EXPECT_EQ(st.s[6][0], 1394) << en.name();
    }
    if (en.onePass() && en.weighted() && en.level() == 3) {
      const T x[2] = {2, 4}, w[2] = {1, 3};
      State<T> st(1);
      st.run(en.e, 0, 2, 2, x, w);
      EXPECT_EQ(st.s[0][0], 3.5) << en.name();
      EXPECT_EQ(st.s[1][0], 13) << en.name();
      EXPECT_EQ(st.s[4][0], 3) << en.name();
      EXPECT_EQ(st.s[5][0], -3) << en.name();
      EXPECT_EQ(st.s[6][0], 5.25) << en.name();
      EXPECT_EQ(st.cell[0], 4) << en.name();
      EXPECT_EQ(st.cell[1], 10) << en.name();
    }
    if (en.onePass() && en.level() == 1) {
      // A block that starts inside the data reads absolute positions: with
      // n = 3, observations 1 and 2 of (1, 2, 3) and (10, 20, 30).
      const T byVar[6] = {1, 2, 3, 10, 20, 30}, byObs[6] = {1, 10, 2, 20, 3, 30}, w[3] = {5, 1, 1};
      State<T> st(2);
      st.run(en.e, 1, 3, 3, en.byObs() ? byObs : byVar, en.weighted() ? w : none);
      EXPECT_EQ(st.s[0][0], 2.5) << en.name();
      EXPECT_EQ(st.s[0][1], 25) << en.name();
      EXPECT_EQ(st.s[4][0], 0.5) << en.name();
      EXPECT_EQ(st.s[4][1], 50) << en.name();
      if (en.cp()) {
        EXPECT_EQ(st.matrix[0], 0.5) << en.name();
        EXPECT_EQ(st.matrix[2], 5) << en.name();  // (1)(10) / 2
        EXPECT_EQ(st.matrix[3], 50) << en.name();
      }
      EXPECT_EQ(st.cell[0], 2) << en.name();
    }
  }
}

// The same observations stored by variable and by observation give the same
// bits with cross-products (the same tiles) and the same results up to
// rounding without (tiles of another length); a variable alone and among
// others, wherever it stands, gives the same bits by variable; a NaN in one
// variable leaves the others alone; a block split in two gives the results
// of the whole up to rounding, and the same cell.
TYPED_TEST(Kernels, LayoutsPositionsAndSplits) {
  using T = TypeParam;
  const int64_t n = 1500;
  for (const Entry &en : all_entries()) {
    if (en.byObs()) continue;
    const Entry obs{en.onePass() ? en.e + 16 : en.e + 8};
    for (int64_t p : {1, 7, 16}) {
      Data<T> d = make<T>(p, n, 5);
      if (p > 1) d.at(false, 0, 0) = d.at(true, 0, 0) = std::numeric_limits<T>::quiet_NaN();
      State<T> a(p), b(p);
      if (en.given())
        for (int64_t i = 0; i < p; ++i) a.s[0][i] = b.s[0][i] = (T)(3 + 0.5 * i);
      const T *w = en.weighted() ? d.w.data() : nullptr;
      a.run(en.e, 0, n, n, d.byVar.data(), w);
      b.run(obs.e, 0, n, n, d.byObs.data(), w);
      const double rounding = sizeof(T) == 8 ? 1e-13 : 3e-7;
      for (int k = 0; k < 7; ++k)
        for (int64_t i = 0; i < p; ++i) {
          if (en.cp()) {
            EXPECT_EQ(std::memcmp(&a.s[k][i], &b.s[k][i], sizeof(T)), 0) << en.name() << " slot " << k;
          } else if (en.keeps().slot(k) && !(p > 1 && i == 0)) {  // variable 0 holds a NaN
            // The third central sum against sqrt(S2 S4), its natural size.
            const double size = k == 5 && !en.given() ? std::sqrt((double)a.s[4][i] * a.s[6][i])
                                                      : std::fabs((double)a.s[k][i]);
            EXPECT_NEAR(a.s[k][i], b.s[k][i], rounding * size) << en.name() << " slot " << k << ", p " << p;
          }
        }
      for (int64_t k = 0; k < p; ++k)
        for (int64_t i = 0; i <= k; ++i)
          EXPECT_EQ(std::memcmp(&a.matrix[k * p + i], &b.matrix[k * p + i], sizeof(T)), 0) << en.name();
      if (p > 1) {
        EXPECT_TRUE(std::isnan(a.s[en.given() ? 4 : 0][0])) << en.name();
        EXPECT_FALSE(std::isnan(a.s[en.given() ? 4 : 0][1])) << en.name();
        if (en.cp()) {
          EXPECT_FALSE(std::isnan(a.matrix[p + 1])) << en.name();
        }
      }
      // The last variable alone.
      if (!en.cp()) {
        State<T> one(1);
        if (en.given()) one.s[0][0] = (T)(3 + 0.5 * (p - 1));
        one.run(en.e, 0, n, n, d.byVar.data() + (p - 1) * n, w);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(one.s[k][0], a.s[k][p - 1]) << en.name() << " p " << p << " slot " << k;
      }
    }
    // Split blocks.
    const Data<T> d = make<T>(3, n, 9);
    const T *w = en.weighted() ? d.w.data() : nullptr;
    State<T> whole(3), split(3);
    if (en.given())
      for (int64_t i = 0; i < 3; ++i) whole.s[0][i] = split.s[0][i] = (T)(3 + 0.5 * i);
    whole.run(en.e, 0, n, n, d.byVar.data(), w);
    split.run(en.e, 0, 701, n, d.byVar.data(), w);
    split.run(en.e, 701, n, n, d.byVar.data(), w);
    const double tol = sizeof(T) == 8 ? 1e-13 : 1e-6;
    for (int k = 0; k < 7; ++k)
      for (int64_t i = 0; i < 3; ++i) {
        // The third central sum is measured against sqrt(S2 S4), its
        // natural size.
        const double size = k == 5 && !en.given() ? std::sqrt((double)whole.s[4][i] * whole.s[6][i])
                                                  : std::fabs((double)whole.s[k][i]);
        EXPECT_NEAR(split.s[k][i], whole.s[k][i], tol * size) << en.name() << " slot " << k;
      }
    for (int64_t k = 0; k < 3; ++k)
      for (int64_t i = 0; i <= k; ++i)
        EXPECT_NEAR(split.matrix[k * 3 + i], whole.matrix[k * 3 + i],
                    tol * std::sqrt((double)whole.matrix[k * 4] * whole.matrix[i * 4]))
            << en.name();
    EXPECT_NEAR(split.cell[0], whole.cell[0], 1e-13 * whole.cell[0]) << en.name();
    EXPECT_NEAR(split.cell[1], whole.cell[1], 1e-13 * whole.cell[1]) << en.name();
  }
}

// The weight cell is double in both precisions: a float kernel counts past
// 2^24.
TEST(Kernels, FloatCountsPast2To24) {
  const float x[2] = {1, 2}, w[2] = {1, 0.5f};
  for (const Entry &en : all_entries()) {
    State<float> st(1);
    st.s[0][0] = 1.5f;
    st.s[1][0] = 2.5f;
    st.cell[0] = st.cell[1] = 16777216.0;
    st.run(en.e, 0, 2, 2, x, en.weighted() ? w : nullptr);
    EXPECT_EQ(st.cell[0], en.weighted() ? 16777217.5 : 16777218.0) << en.name();
    EXPECT_EQ(st.cell[1], en.weighted() ? 16777217.25 : 16777218.0) << en.name();
  }
}

}  // namespace
}  // namespace cvn::test::stats
