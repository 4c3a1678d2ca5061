// Partial covariance and correlation against C11 - C12 solve(C22, C21) in
// long double, in every layout, from covariance and from correlation input;
// scaled inputs; inputs that are not positive semi-definite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "power_scale.h"
#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto partial = std::is_same_v<T, double> ? _qstdSSPartialCovariance : _qstsSSPartialCovariance;

using LMatrix = std::vector<std::vector<long double>>;

// A covariance matrix of p variables: B B^T / p + diag.
LMatrix covariance(int64_t p, uint64_t seed) {
  Random r(seed);
  LMatrix B(p, std::vector<long double>(p)), C(p, std::vector<long double>(p));
  for (auto &row : B)
    for (auto &v : row) v = (long double)r.uniform() - 0.5L;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      long double s = i == j ? 0.5L + i * 0.1L : 0;
      for (int64_t k = 0; k < p; ++k) s += B[i][k] * B[j][k];
      C[i][j] = s;
    }
  return C;
}

// P over the interest variables by Gauss-Jordan on C22 in long double.
LMatrix partial_model(const LMatrix &C, const std::vector<int> &mark) {
  std::vector<int64_t> I, K;
  for (size_t v = 0; v < mark.size(); ++v) {
    if (mark[v] == 1) I.push_back(v);
    if (mark[v] == -1) K.push_back(v);
  }
  const size_t ni = I.size(), nc = K.size();
  // Solve C22 X = C21 (nc x ni).
  LMatrix A(nc, std::vector<long double>(nc + ni));
  for (size_t r = 0; r < nc; ++r) {
    for (size_t c = 0; c < nc; ++c) A[r][c] = C[K[r]][K[c]];
    for (size_t c = 0; c < ni; ++c) A[r][nc + c] = C[K[r]][I[c]];
  }
  for (size_t c = 0; c < nc; ++c) {
    const long double piv = A[c][c];
    for (auto &v : A[c]) v /= piv;
    for (size_t r = 0; r < nc; ++r)
      if (r != c) {
        const long double f = A[r][c];
        for (size_t k = 0; k < nc + ni; ++k) A[r][k] -= f * A[c][k];
      }
  }
  LMatrix P(ni, std::vector<long double>(ni));
  for (size_t a = 0; a < ni; ++a)
    for (size_t b = 0; b < ni; ++b) {
      long double s = C[I[a]][I[b]];
      for (size_t k = 0; k < nc; ++k) s -= C[I[a]][K[k]] * A[k][nc + b];
      P[a][b] = s;
    }
  return P;
}

// A symmetric matrix stored in a layout (full, lower rows, upper rows).
template <class T>
std::vector<T> store(const LMatrix &M, int64_t layout) {
  const size_t p = M.size();
  std::vector<T> out;
  for (size_t i = 0; i < p; ++i) {
    const size_t from = layout == QST_SS_MATRIX_UPPER_ROWS ? i : 0;
    const size_t to = layout == QST_SS_MATRIX_LOWER_ROWS ? i + 1 : p;
    for (size_t j = from; j < to; ++j) out.push_back((T)M[i][j]);
  }
  return out;
}

template <class T>
void against_model() {
  const int64_t p = 7;
  const LMatrix C = covariance(p, 31);
  LMatrix R = C;  // correlations off the diagonal, variances on it
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j)
      if (i != j) R[i][j] = C[i][j] / std::sqrt(C[i][i] * C[j][j]);
  const std::vector<int> mark = {1, -1, 0, 1, -1, 1, 5};
  const LMatrix P = partial_model(C, mark);
  const int64_t ni = 3;
  const double tol = std::is_same_v<T, float> ? 2e-5 : 1e-13;
  for (bool fromCorrelation : {false, true})
    for (int64_t inLayout : {QST_SS_MATRIX_FULL, QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS})
      for (int64_t outLayout : {QST_SS_MATRIX_FULL, QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS})
        for (uint64_t est : {QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION,
                             QST_SS_EST_PARTIAL_CORRELATION}) {
          std::vector<T> input = store<T>(fromCorrelation ? R : C, inLayout), cov(ni * ni, -7), cor(ni * ni, -7);
          T dummy = 0;
          Task<T> task(p, 1, QST_SS_LAYOUT_BY_VARIABLE, &dummy, nullptr, nullptr, true);
          task.edit(fromCorrelation ? QST_SS_PARAM_CORRELATION : QST_SS_PARAM_COVARIANCE, input.data());
          task.edit_int(fromCorrelation ? QST_SS_PARAM_CORRELATION_LAYOUT : QST_SS_PARAM_COVARIANCE_LAYOUT, inLayout);
          task.edit_int(QST_SS_PARAM_PARTIAL_INDEX, 0);  // placeholder, replaced below
          std::vector<int64_t> index(mark.begin(), mark.end());
          ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_PARTIAL_INDEX, index.data()), 0);
          task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, cov.data());
          task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, outLayout);
          task.edit(QST_SS_PARAM_PARTIAL_CORRELATION, cor.data());
          task.edit_int(QST_SS_PARAM_PARTIAL_CORRELATION_LAYOUT, outLayout);
          ASSERT_EQ(partial<T>(task, est, QST_SS_ALG_DIRECT | QST_SS_ALG_ONE_PASS, nullptr), 0);
          LMatrix Q = P;
          for (int64_t i = 0; i < ni; ++i)
            for (int64_t j = 0; j < ni; ++j)
              if (i != j) Q[i][j] = P[i][j] / std::sqrt(P[i][i] * P[j][j]);
          const std::vector<T> wantCov = store<T>(P, outLayout), wantCor = store<T>(Q, outLayout);
          for (size_t k = 0; k < wantCov.size(); ++k) {
            if (est & QST_SS_EST_PARTIAL_COVARIANCE) {
              EXPECT_NEAR(cov[k], wantCov[k], tol) << fromCorrelation << inLayout << outLayout << " " << k;
            }
            EXPECT_NEAR(cor[k], wantCor[k], tol) << fromCorrelation << inLayout << outLayout << " " << k;
          }
          if (outLayout == QST_SS_MATRIX_FULL) {
            for (int64_t i = 0; i < ni; ++i)
              for (int64_t j = 0; j < ni; ++j) ASSERT_EQ(cor[i * ni + j], cor[j * ni + i]);
          }
          if (!(est & QST_SS_EST_PARTIAL_COVARIANCE)) {
            EXPECT_EQ(cov[0], (T)-7);
          }
        }
}

TEST(PartialCovariance, AgainstTheSolveInLongDouble) {
  against_model<double>();
  against_model<float>();
}

template <class T>
void validation() {
  const LMatrix C = covariance(3, 32);
  std::vector<T> cov = store<T>(C, QST_SS_MATRIX_FULL), out(4, -7), cor(4, -7);
  LMatrix singular = C;  // variables 1 and 2 identical, their block exactly singular
  singular[0][2] = singular[2][0] = singular[0][1];
  singular[1][1] = singular[1][2] = singular[2][1] = singular[2][2] = 4;
  std::vector<T> sing = store<T>(singular, QST_SS_MATRIX_FULL);
  T dummy = 0;
  struct Row {
    const char *what;
    std::function<void(Task<T> &)> set;
    uint64_t est;
    int64_t method;
    int32_t status;
  } rows[] = {
      {"covariance without layout", [&](Task<T> &t) { t.edit(QST_SS_PARAM_COVARIANCE, cov.data()); t.edit(QST_SS_PARAM_CORRELATION, cov.data()); t.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, 0); }, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_NULL_LAYOUT},
      {"no input", [&](Task<T> &) {}, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_NULL_COVARIANCE},
      {"no index", [&](Task<T> &t) { t.edit(QST_SS_PARAM_COVARIANCE, cov.data()); t.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, 0); }, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_NULL_PARTIAL_INDEX},
  };
  for (const auto &r : rows) {
    Task<T> task(3, 1, QST_SS_LAYOUT_BY_VARIABLE, &dummy);
    r.set(task);
    task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, out.data());
    task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, 0);
    EXPECT_EQ(partial<T>(task, r.est, r.method, nullptr), r.status) << r.what;
  }
  // With input and index in place: outputs, method, marks, factor.
  auto base = [&](Task<T> &t, std::vector<int32_t> &index, std::vector<T> &in) {
    t.edit(QST_SS_PARAM_COVARIANCE, in.data());
    t.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, 0);
    ASSERT_EQ(__qstiSSEditTask(t, QST_SS_PARAM_PARTIAL_INDEX, index.data()), 0);
  };
  struct Row2 {
    const char *what;
    std::vector<int32_t> index;
    bool covOut, covLayout, corOut, corLayout, singular;
    uint64_t est;
    int64_t method;
    int32_t status;
  } rows2[] = {
      {"no covariance output", {1, -1, 1}, false, true, true, true, false, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_NULL_PARTIAL_COVARIANCE},
      {"no covariance layout", {1, -1, 1}, true, false, true, true, false, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_NULL_LAYOUT},
      {"no correlation output", {1, -1, 1}, true, true, false, true, false, QST_SS_EST_PARTIAL_CORRELATION, 1, QST_SS_ERR_NULL_PARTIAL_CORRELATION},
      {"no correlation layout", {1, -1, 1}, true, true, true, false, false, QST_SS_EST_PARTIAL_CORRELATION, 1, QST_SS_ERR_NULL_LAYOUT},
      {"method", {1, -1, 1}, true, true, true, true, false, QST_SS_EST_PARTIAL_COVARIANCE, 2, QST_SS_ERR_UNSUPPORTED},
      {"no conditioning variable", {1, 0, 1}, true, true, true, true, false, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_PARTIAL_INDEX},
      {"no interest variable", {-1, 0, -1}, true, true, true, true, false, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_PARTIAL_INDEX},
      {"singular conditioning block", {1, -1, -1}, true, true, true, true, true, QST_SS_EST_PARTIAL_COVARIANCE, 1, QST_SS_ERR_PARTIAL_FACTOR},
  };
  for (auto &r : rows2) {
    Task<T> task(3, 1, QST_SS_LAYOUT_BY_VARIABLE, &dummy);
    base(task, r.index, r.singular ? sing : cov);
    std::fill(out.begin(), out.end(), (T)-7);
    if (r.covOut) task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, out.data());
    if (r.covLayout) task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, 1);
    if (r.corOut) task.edit(QST_SS_PARAM_PARTIAL_CORRELATION, cor.data());
    if (r.corLayout) task.edit_int(QST_SS_PARAM_PARTIAL_CORRELATION_LAYOUT, 1);
    EXPECT_EQ(partial<T>(task, r.est, r.method, nullptr), r.status) << r.what;
    EXPECT_EQ(out[0], (T)-7) << r.what;
  }
  // Allocation failure: -4000, nothing kept.
  std::vector<int32_t> index = {1, -1, 1};
  Task<T> task(3, 1, QST_SS_LAYOUT_BY_VARIABLE, &dummy);
  base(task, index, cov);
  task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, out.data());
  task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, 1);
  const int64_t live = cvn_core_test_live_allocations();
  cvn_core_test_fail_allocation(1);
  EXPECT_EQ(partial<T>(task, QST_SS_EST_PARTIAL_COVARIANCE, 1, nullptr), QST_SS_ERR_NO_MEMORY);
  cvn_core_test_fail_allocation(0);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  // No room for the factor's buffer: the same.
  {
    const cvn::test::RefuseBlasBuffers refuse;
    EXPECT_EQ(partial<T>(task, QST_SS_EST_PARTIAL_COVARIANCE, 1, nullptr), QST_SS_ERR_NO_MEMORY);
  }
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  EXPECT_EQ(out[0], (T)-7);
}

TEST(PartialCovariance, ValidationOrder) {
  validation<double>();
  validation<float>();
}

// Conditioning blocks from 20 observations: a covariance computed in long
// double from columns made of normal noise, rounded to T, full layout.
struct Columns {
  const char *what;
  // The variables one after the other (n values each), made from four
  // independent noise columns z.
  std::function<std::vector<long double>(const std::vector<std::vector<long double>> &)> make;
  std::vector<int> mark;
  bool singular;
};

template <class T>
void conditioning_blocks(const Columns &c, bool fromCorrelation) {
  const int64_t n = 20;
  Random r(83);
  std::vector<std::vector<long double>> z(4, std::vector<long double>(n));
  for (auto &col : z)
    for (auto &v : col) v = r.normal();
  const std::vector<long double> flat = c.make(z);  // variable k at k n
  const int64_t p = (int64_t)c.mark.size();
  LMatrix C(p, std::vector<long double>(p));
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) {
      long double ma = 0, mb = 0, s = 0;
      for (int64_t j = 0; j < n; ++j) {
        ma += flat[a * n + j] / n;
        mb += flat[b * n + j] / n;
      }
      for (int64_t j = 0; j < n; ++j) s += (flat[a * n + j] - ma) * (flat[b * n + j] - mb);
      C[a][b] = s / (n - 1);
    }
  LMatrix input = C;
  if (fromCorrelation)
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < p; ++b)
        if (a != b) input[a][b] = C[a][b] / std::sqrt(C[a][a] * C[b][b]);
  std::vector<T> in = store<T>(input, QST_SS_MATRIX_FULL);
  int64_t ni = 0;
  for (int m : c.mark) ni += m == 1;
  std::vector<T> out(ni * ni, (T)-7);
  std::vector<int64_t> index(c.mark.begin(), c.mark.end());
  T dummy = 0;
  Task<T> task(p, 1, QST_SS_LAYOUT_BY_VARIABLE, &dummy, nullptr, nullptr, true);
  task.edit(fromCorrelation ? QST_SS_PARAM_CORRELATION : QST_SS_PARAM_COVARIANCE, in.data());
  task.edit_int(fromCorrelation ? QST_SS_PARAM_CORRELATION_LAYOUT : QST_SS_PARAM_COVARIANCE_LAYOUT,
                QST_SS_MATRIX_FULL);
  ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_PARTIAL_INDEX, index.data()), 0);
  task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, out.data());
  task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, QST_SS_MATRIX_LOWER_ROWS);
  const std::string what = std::string(c.what) + (fromCorrelation ? ", from correlations" : "") +
                           (sizeof(T) == 4 ? ", float" : ", double");
  const int32_t status = partial<T>(task, QST_SS_EST_PARTIAL_COVARIANCE, QST_SS_ALG_DIRECT, nullptr);
  if (c.singular) {
    EXPECT_EQ(status, QST_SS_ERR_PARTIAL_FACTOR) << what;
    EXPECT_EQ(out[0], (T)-7) << what;
    return;
  }
  ASSERT_EQ(status, 0) << what;
  const LMatrix P = partial_model(C, c.mark);
  const double tol = sizeof(T) == 4 ? 1e-4 : 1e-12;
  for (int64_t a = 0, at = 0; a < ni; ++a)
    for (int64_t b = 0; b <= a; ++b, ++at)
      EXPECT_NEAR(out[at], P[a][b], tol * std::sqrt(P[a][a] * P[b][b])) << what << " (" << a << ", " << b << ")";
}

// A conditioning block that is singular fails as a factorization would,
// however the rounding leaves its last pivot, whatever the order and the
// units of its variables; a block that is merely far from unit scale or
// correlated is not refused.
TEST(PartialCovariance, SingularConditioningBlocks) {
  using Z = std::vector<std::vector<long double>>;
  auto cols = [](std::initializer_list<std::vector<long double>> list) {
    std::vector<long double> out;
    for (const auto &c : list) out.insert(out.end(), c.begin(), c.end());
    return out;
  };
  auto scaled = [](const std::vector<long double> &v, long double f) {
    std::vector<long double> out(v);
    for (auto &e : out) e *= f;
    return out;
  };
  auto sum = [](const std::vector<long double> &u, const std::vector<long double> &v, long double f) {
    std::vector<long double> out(u);
    for (size_t j = 0; j < out.size(); ++j) out[j] += f * v[j];
    return out;
  };
  const Columns rows[] = {
      {"the fourth variable a copy of the third",
       [&](const Z &z) { return cols({z[0], z[1], z[2], z[2]}); }, {1, 1, -1, -1}, true},
      {"the copy marked first", [&](const Z &z) { return cols({z[2], z[0], z[1], z[2]}); },
       {-1, 1, 1, -1}, true},
      {"a copy in other units", [&](const Z &z) { return cols({z[0], z[1], z[2], scaled(z[2], 1000)}); },
       {1, 1, -1, -1}, true},
      // z2 and z2 + 0.03 z3 are correlated at 0.9995: the third conditioning
      // variable, their difference, leaves its rounding amplified in the
      // last pivot.
      {"the difference of two close variables",
       [&](const Z &z) {
         const auto near = sum(z[2], z[3], 0.03L);
         return cols({z[0], z[2], near, sum(z[2], near, -1), z[1]});
       },
       {1, -1, -1, -1, 1}, true},
      {"units 1e4 and 1e-4", [&](const Z &z) { return cols({z[0], z[1], scaled(z[2], 1e4L), scaled(z[3], 1e-4L)}); },
       {1, 1, -1, -1}, false},
      {"conditioning variables correlated at 0.995",
       [&](const Z &z) { return cols({z[0], z[1], z[2], sum(z[2], z[3], 0.1L)}); }, {1, 1, -1, -1}, false},
  };
  for (const Columns &c : rows)
    for (bool fromCorrelation : {false, true}) {
      conditioning_blocks<double>(c, fromCorrelation);
      conditioning_blocks<float>(c, fromCorrelation);
    }
}

// The partial covariance and correlation of a full input (a covariance, or
// correlations with the variances on the diagonal), both full.
template <class T>
struct Partial {
  int32_t status;
  std::vector<T> cov, cor;
};

template <class T>
Partial<T> partial_of(std::vector<T> input, bool fromCorrelation, const std::vector<int> &mark) {
  int64_t ni = 0;
  for (int m : mark) ni += m == 1;
  Partial<T> out{0, std::vector<T>(ni * ni, (T)-7), std::vector<T>(ni * ni, (T)-7)};
  std::vector<int64_t> index(mark.begin(), mark.end());
  T dummy = 0;
  Task<T> task((int64_t)mark.size(), 1, QST_SS_LAYOUT_BY_VARIABLE, &dummy, nullptr, nullptr, true);
  task.edit(fromCorrelation ? QST_SS_PARAM_CORRELATION : QST_SS_PARAM_COVARIANCE, input.data());
  task.edit_int(fromCorrelation ? QST_SS_PARAM_CORRELATION_LAYOUT : QST_SS_PARAM_COVARIANCE_LAYOUT,
                QST_SS_MATRIX_FULL);
  EXPECT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_PARTIAL_INDEX, index.data()), 0);
  task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, out.cov.data());
  task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
  task.edit(QST_SS_PARAM_PARTIAL_CORRELATION, out.cor.data());
  task.edit_int(QST_SS_PARAM_PARTIAL_CORRELATION_LAYOUT, QST_SS_MATRIX_FULL);
  out.status = partial<T>(task, QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION, QST_SS_ALG_DIRECT,
                          nullptr);
  return out;
}

// The input of a covariance C times 2^k, in T: C 2^k, or the correlations
// with the variances times 2^k on the diagonal; empty where an element does
// not come through exactly.
template <class T>
std::vector<T> input_at(const LMatrix &C, bool fromCorrelation, int k) {
  const size_t p = C.size();
  std::vector<T> out(p * p);
  for (size_t i = 0; i < p; ++i)
    for (size_t j = 0; j < p; ++j) {
      const bool scaled = i == j || !fromCorrelation;
      const T v = (T)(scaled ? C[i][j] : C[i][j] / std::sqrt(C[i][i] * C[j][j]));
      out[i * p + j] = scaled ? std::ldexp(v, k) : v;
      if (scaled && std::ldexp(out[i * p + j], -k) != v) return {};
    }
  return out;
}

// A covariance times 2^k (from a correlation input, its variances times
// 2^k) gives the partial covariance times 2^k and the same partial
// correlation, across the exponent range wherever the partial covariances
// are normal numbers: bit for bit, since even powers of two leave every
// square root and rounding as it is, against the result at 2^0 for even k
// and at 2^1 for odd k.  Those two against the solve in long double.
template <class T>
void scaled_matrices(const LMatrix &C, const std::vector<int> &mark, bool fromCorrelation, const std::string &what) {
  using L = std::numeric_limits<T>;
  const std::string kind =
      what + (fromCorrelation ? ", from correlations" : "") + (sizeof(T) == 4 ? ", float" : ", double");
  const Partial<T> base[2] = {partial_of(input_at<T>(C, fromCorrelation, 0), fromCorrelation, mark),
                              partial_of(input_at<T>(C, fromCorrelation, 1), fromCorrelation, mark)};
  const LMatrix P = partial_model(C, mark);
  const size_t ni = P.size();
  for (int b = 0; b < 2; ++b) {
    ASSERT_EQ(base[b].status, 0) << kind;
    for (size_t i = 0; i < ni; ++i)
      for (size_t j = 0; j < ni; ++j) {
        const long double unit = std::sqrt(P[i][i] * P[j][j]), r = P[i][j] / unit;
        EXPECT_NEAR(std::ldexp((long double)base[b].cov[i * ni + j], -b), P[i][j], 16 * L::epsilon() * unit) << kind;
        if (i != j) {
          EXPECT_NEAR(base[b].cor[i * ni + j], r, 16 * L::epsilon()) << kind << " at 2^" << b;
        }
      }
  }
  for (int k : exponents_across_range<T>(1)) {
    const std::vector<T> input = input_at<T>(C, fromCorrelation, k);
    if (input.empty()) continue;
    const Partial<T> &b = base[k & 1];
    const int power = k - (k & 1);
    bool normal = true;
    for (T v : b.cov) {
      const long double scaled = std::fabs(std::ldexp((long double)v, power));
      normal &= v == 0 || (scaled >= (long double)L::min() && scaled <= (long double)L::max());
    }
    if (!normal) continue;
    const Partial<T> got = partial_of(input, fromCorrelation, mark);
    const std::string at = kind + " times 2^" + std::to_string(k);
    ASSERT_EQ(got.status, 0) << at;
    for (size_t e = 0; e < ni * ni; ++e) {
      expect_scaled(got.cov[e], b.cov[e], power, "partial covariance " + std::to_string(e) + ", " + at);
      const int corPower = e % (ni + 1) == 0 ? power : 0;  // the diagonal holds the partial variances
      expect_scaled(got.cor[e], b.cor[e], corPower, "partial correlation " + std::to_string(e) + ", " + at);
    }
  }
}

TEST(PartialCovariance, ScaledMatricesGiveScaledResults) {
  const LMatrix small = {{4, 1, 1}, {1, 2, 0.5L}, {1, 0.5L, 3}};
  // Variables 1 and 4 in units of 2^30, 2 and 5 in units of 2^-30.
  LMatrix mixed = covariance(7, 31);
  const auto unit = [](size_t i) { return i % 3 == 1 ? 30 : i % 3 == 2 ? -30 : 0; };
  for (size_t i = 0; i < 7; ++i)
    for (size_t j = 0; j < 7; ++j) mixed[i][j] = std::ldexp(mixed[i][j], unit(i) + unit(j));
  for (bool fromCorrelation : {false, true}) {
    scaled_matrices<double>(small, {1, 1, -1}, fromCorrelation, "three variables");
    scaled_matrices<float>(small, {1, 1, -1}, fromCorrelation, "three variables");
    scaled_matrices<double>(mixed, {1, -1, 0, 1, -1, 1, 5}, fromCorrelation, "seven variables in three units");
    scaled_matrices<float>(mixed, {1, -1, 0, 1, -1, 1, 5}, fromCorrelation, "seven variables in three units");
  }
}

// Only the conditioning block is factored, so a matrix that is not positive
// semi-definite is taken as it comes: P = C11 - C12 C22^-1 C21 (to a few
// units of rounding) may have a negative partial variance, and its partial
// correlations are the IEEE quotients, NaN beside a positive partial
// variance.
template <class T>
void not_positive_semidefinite() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Row {
    const char *what;
    LMatrix C;
    std::vector<int> mark;
    std::vector<T> cov, cor;
  } rows[] = {
      {"{2, 3; 3, 2} given the second", {{2, 3}, {3, 2}}, {1, -1}, {(T)-2.5}, {(T)-2.5}},
      {"one negative partial variance",
       {{1, 0.5L, 2}, {0.5L, 1, 0.5L}, {2, 0.5L, 1}},
       {1, 1, -1},
       {-3, (T)-0.5, (T)-0.5, (T)0.75},
       {-3, nan, nan, (T)0.75}},
      {"two negative partial variances",
       {{1, 0.5L, 2}, {0.5L, 1, 2}, {2, 2, 1}},
       {1, 1, -1},
       {-3, (T)-3.5, (T)-3.5, -3},
       {-3, (T)(-3.5 / 3), (T)(-3.5 / 3), -3}},
  };
  const T tol = 4 * std::numeric_limits<T>::epsilon();
  for (const Row &r : rows) {
    const Partial<T> got = partial_of(input_at<T>(r.C, false, 0), false, r.mark);
    ASSERT_EQ(got.status, 0) << r.what;
    for (size_t e = 0; e < r.cov.size(); ++e) {
      EXPECT_NEAR(got.cov[e], r.cov[e], tol * std::fabs(r.cov[e])) << r.what << ", element " << e;
      if (std::isnan(r.cor[e])) {
        EXPECT_TRUE(std::isnan(got.cor[e])) << r.what << ", element " << e;
      } else {
        EXPECT_NEAR(got.cor[e], r.cor[e], tol * std::fabs(r.cor[e])) << r.what << ", element " << e;
      }
    }
  }
}

TEST(PartialCovariance, MatricesThatAreNotPositiveSemidefinite) {
  not_positive_semidefinite<double>();
  not_positive_semidefinite<float>();
}

}  // namespace
}  // namespace cvn::test::stats
