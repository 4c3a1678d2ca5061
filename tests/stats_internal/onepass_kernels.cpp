// The one-pass kernels for data stored by variable without cross-products,
// called through their table entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stats/basic_kernels.h"

namespace cvn::test::stats {
namespace {

using cvn::stats::onepass_entry;

template <class T>
const QstSSBasicKernel<T> *table() {
  if constexpr (sizeof(T) == 8)
    return __qstdSSBasicKernels;
  else
    return __qstsSSBasicKernels;
}

// The accumulators of one kernel call: weight cell and seven slot arrays.
template <class T>
struct State {
  int64_t p;
  double cell[4] = {0, 0, 0, 0};
  std::vector<T> s[7];
  explicit State(int64_t p_, T fill = 0) : p(p_) {
    for (auto &a : s) a.assign(p, fill);
  }
  int32_t run(int entry, int64_t first, int64_t end, int64_t n, const T *data, const T *w,
              int64_t v0 = 0, int64_t v1 = -1) {
    return table<T>()[entry](first, end, n, v0, v1 < 0 ? p : v1, p, data, w, 0, cell, s[0].data(),
                             s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                             s[6].data(), nullptr);
  }
};

template <class T>
class OnePassByVar : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(OnePassByVar, Precisions);

// Which slots each order keeps: 1 s0; 2 s0 s4; 3 s0 s1 s4; 4 all.
TYPED_TEST(OnePassByVar, EachOrderTouchesOnlyItsSlots) {
  using T = TypeParam;
  const bool keeps[4][7] = {{1, 0, 0, 0, 0, 0, 0},
                            {1, 0, 0, 0, 1, 0, 0},
                            {1, 1, 0, 0, 1, 0, 0},
                            {1, 1, 1, 1, 1, 1, 1}};
  const T data[6] = {1, 2, 3, 10, 20, 30}, w[3] = {1, 2, 3};
  for (bool weighted : {false, true})
    for (int level = 0; level < 4; ++level) {
      State<T> st(2, (T)-7);
      for (auto &a : st.s) a.assign(2, 0);
      for (int k = 0; k < 7; ++k)
        if (!keeps[level][k]) st.s[k].assign(2, (T)-7);
      st.cell[2] = st.cell[3] = 5;
      ASSERT_EQ(st.run(onepass_entry(false, weighted, level, false), 0, 3, 3, data, weighted ? w : nullptr), 0);
      for (int k = 0; k < 7; ++k)
        for (int i = 0; i < 2; ++i) {
          if (keeps[level][k])
            EXPECT_NE(st.s[k][i], (T)-7) << level << k;
          else
            EXPECT_EQ(st.s[k][i], (T)-7) << level << " slot " << k << " touched";
        }
      EXPECT_EQ(st.cell[0], weighted ? 6 : 3);
      EXPECT_EQ(st.cell[1], weighted ? 14 : 3);
      EXPECT_EQ(st.cell[2], 5);
      EXPECT_EQ(st.cell[3], 5);
    }
}

TYPED_TEST(OnePassByVar, EmptyRangesAndZeroWeights) {
  using T = TypeParam;
  const T data[4] = {1, 2, 3, 4}, zeros[4] = {0, -0.0, 0, 0}, lead[4] = {0, 0, 2, 0};
  const int all = onepass_entry(false, true, 3, false);
  {
    State<T> st(1, 9);
    st.cell[0] = st.cell[1] = 4;
    EXPECT_EQ(st.run(all, 2, 2, 4, data, lead), 0);  // no observation
    EXPECT_EQ(st.run(all, 0, 4, 4, data, zeros), 0);  // only zero weights
    EXPECT_EQ(st.s[0][0], 9);
    EXPECT_EQ(st.cell[0], 4);
    EXPECT_EQ(st.cell[1], 4);
  }
  {
    // No variable: the weights still advance.
    State<T> st(1, 9);
    EXPECT_EQ(st.run(all, 0, 4, 4, data, lead, 0, 0), 0);
    EXPECT_EQ(st.s[0][0], 9);
    EXPECT_EQ(st.cell[0], 2);
    EXPECT_EQ(st.cell[1], 4);
  }
  {
    // Leading zero weights change nothing, a later one is folded in: the
    // result is that of the one weighted observation.
    State<T> st(1);
    EXPECT_EQ(st.run(all, 0, 4, 4, data, lead), 0);
    EXPECT_EQ(st.s[0][0], 3);
    EXPECT_EQ(st.s[1][0], 9);
    EXPECT_EQ(st.s[4][0], 0);
    EXPECT_EQ(st.cell[0], 2);
    EXPECT_EQ(st.cell[1], 4);
  }
  {
    // A NaN weight is not skipped: everything becomes NaN.
    const T nanFirst[4] = {0, std::numeric_limits<T>::quiet_NaN(), 1, 1};
    State<T> st(1);
    st.run(all, 0, 4, 4, data, nanFirst);
    EXPECT_TRUE(std::isnan(st.cell[0]));
    EXPECT_TRUE(std::isnan(st.s[0][0]));
    EXPECT_TRUE(std::isnan(st.s[4][0]));
  }
}

TYPED_TEST(OnePassByVar, SmallSetsAreExact) {
  using T = TypeParam;
  const int unw = onepass_entry(false, false, 3, false), wtd = onepass_entry(false, true, 3, false);
  {
    // One observation: the values themselves, in both weightings.
    const T x[1] = {(T)0.1}, w[1] = {(T)49};
    for (int e : {unw, wtd}) {
      State<T> st(1);
      st.run(e, 0, 1, 1, x, e == wtd ? w : nullptr);
      EXPECT_EQ(st.s[0][0], x[0]);
      EXPECT_EQ(st.s[1][0], (T)((double)x[0] * x[0]));
      EXPECT_EQ(st.s[4][0], 0);
      EXPECT_EQ(st.cell[0], e == wtd ? 49 : 1);
    }
  }
  {
    const T x[2] = {1, 3};
    State<T> st(1);
    st.run(unw, 0, 2, 2, x, nullptr);
    EXPECT_EQ(st.s[0][0], 2);
    EXPECT_EQ(st.s[4][0], 2);
    EXPECT_EQ(st.s[5][0], 0);
    EXPECT_EQ(st.s[6][0], 2);
    EXPECT_EQ(st.cell[1], 2);
  }
  {
    const T x[5] = {1, 2, 3, 4, 10};
    State<T> st(1);
    st.run(unw, 0, 5, 5, x, nullptr);
    EXPECT_EQ(st.s[0][0], 4);
    EXPECT_EQ(st.s[4][0], 50);
    EXPECT_EQ(st.s[5][0], 180);
    EXPECT_EQ(st.s[6][0], 1394);
  }
  {
    const T x[2] = {2, 4}, w[2] = {1, 3};
    State<T> st(1);
    st.run(wtd, 0, 2, 2, x, w);
    EXPECT_EQ(st.s[0][0], 3.5);
    EXPECT_EQ(st.s[1][0], 13);
    EXPECT_EQ(st.s[4][0], 3);
    EXPECT_EQ(st.s[5][0], -3);
    EXPECT_EQ(st.s[6][0], 5.25);
    EXPECT_EQ(st.cell[0], 4);
    EXPECT_EQ(st.cell[1], 10);
  }
  {
    // A block that starts inside the data reads absolute positions.
    const T x[6] = {1, 2, 3, 10, 20, 30};
    State<T> st(2);
    st.run(onepass_entry(false, false, 1, false), 1, 3, 3, x, nullptr);
    EXPECT_EQ(st.s[0][0], 2.5);
    EXPECT_EQ(st.s[0][1], 25);
    EXPECT_EQ(st.s[4][0], 0.5);
    EXPECT_EQ(st.s[4][1], 50);
    EXPECT_EQ(st.cell[0], 2);
  }
}

// A variable's results do not depend on the other variables: p = 1, 7, 19
// and 70 (two stack chunks) give the same bits; a NaN in one variable
// leaves the others alone; splitting the block changes results only by
// rounding.
TYPED_TEST(OnePassByVar, VariablesAreIndependent) {
  using T = TypeParam;
  const int64_t n = 1500;
  std::vector<T> base(n), w(n);
  for (int64_t j = 0; j < n; ++j) {
    base[j] = (T)(5 + std::sin(0.1 * j) + 0.01 * j);
    w[j] = (T)(0.5 + (j % 5) * 0.3);
  }
  for (bool weighted : {false, true}) {
    const int e = onepass_entry(false, weighted, 3, false);
    State<T> one(1);
    one.run(e, 0, n, n, base.data(), weighted ? w.data() : nullptr);
    for (int64_t p : {7, 19, 70}) {
      const int64_t at = p - 3;  // where the variable stands
      std::vector<T> data(p * n);
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = 0; j < n; ++j) data[i * n + j] = i == at ? base[j] : (T)(i * 0.5 + j % 3);
      data[0] = std::numeric_limits<T>::quiet_NaN();
      State<T> many(p);
      many.run(e, 0, n, n, data.data(), weighted ? w.data() : nullptr);
      for (int k = 0; k < 7; ++k) EXPECT_EQ(many.s[k][at], one.s[k][0]) << p << " slot " << k;
      EXPECT_TRUE(std::isnan(many.s[0][0]));
      EXPECT_FALSE(std::isnan(many.s[0][1]));
      EXPECT_EQ(many.cell[0], one.cell[0]);
    }
    State<T> split(1);
    split.run(e, 0, 700, n, base.data(), weighted ? w.data() : nullptr);
    split.run(e, 700, n, n, base.data(), weighted ? w.data() : nullptr);
    // The third central sum is measured against sqrt(S2 S4), its natural
    // size.
    const double tol = sizeof(T) == 8 ? 1e-13 : 1e-6;
    for (int k = 0; k < 7; ++k) {
      const double size = k == 5 ? std::sqrt((double)one.s[4][0] * one.s[6][0]) : std::fabs((double)one.s[k][0]);
      EXPECT_NEAR(split.s[k][0], one.s[k][0], tol * size) << k;
    }
    EXPECT_EQ(split.cell[0], one.cell[0]);
  }
}

}  // namespace
}  // namespace cvn::test::stats
