// Correlation-matrix repair against a long double model (Jacobi rotations,
// floor, rebuild, unit diagonal), in every input and output layout, with the
// validation order and the in-place rules as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {
namespace {

template <class T>
struct Cor;
template <>
struct Cor<double> {
  static constexpr auto repair = _qstdSSCorParametrization;
  static constexpr long double floor = 1e-14L;
};
template <>
struct Cor<float> {
  static constexpr auto repair = _qstsSSCorParametrization;
  static constexpr long double floor = (long double)1e-6f;
};

using LMatrix = std::vector<long double>;  // full, row-major

// The repaired matrix of a symmetric R (row-major, p x p) in long double:
// eigen-decomposition by cyclic Jacobi rotations, eigenvalues below the
// floor raised to it, rebuilt and scaled to unit diagonal.  `raised` counts
// the eigenvalues raised.
LMatrix model(LMatrix a, int64_t p, long double floor, int &raised) {
  LMatrix v(p * p, 0);
  for (int64_t i = 0; i < p; ++i) v[i * p + i] = 1;
  for (int sweep = 0; sweep < 100; ++sweep) {
    long double off = 0;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i + 1; j < p; ++j) off += a[i * p + j] * a[i * p + j];
    if (off < 1e-40L) break;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i + 1; j < p; ++j) {
        if (a[i * p + j] == 0) continue;
        const long double theta = (a[j * p + j] - a[i * p + i]) / (2 * a[i * p + j]);
        const long double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const long double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int64_t k = 0; k < p; ++k) {
          const long double aki = a[k * p + i], akj = a[k * p + j];
          a[k * p + i] = c * aki - s * akj;
          a[k * p + j] = s * aki + c * akj;
        }
        for (int64_t k = 0; k < p; ++k) {
          const long double aik = a[i * p + k], ajk = a[j * p + k];
          a[i * p + k] = c * aik - s * ajk;
          a[j * p + k] = s * aik + c * ajk;
        }
        for (int64_t k = 0; k < p; ++k) {
          const long double vki = v[k * p + i], vkj = v[k * p + j];
          v[k * p + i] = c * vki - s * vkj;
          v[k * p + j] = s * vki + c * vkj;
        }
      }
  }
  raised = 0;
  std::vector<long double> l(p);
  for (int64_t k = 0; k < p; ++k) {
    l[k] = a[k * p + k];
    if (l[k] < floor) l[k] = floor, ++raised;
  }
  LMatrix m(p * p);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      long double s = 0;
      for (int64_t k = 0; k < p; ++k) s += v[i * p + k] * l[k] * v[j * p + k];
      m[i * p + j] = s;
    }
  LMatrix r(p * p);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) r[i * p + j] = m[i * p + j] / std::sqrt(m[i * p + i] * m[j * p + j]);
  return r;
}

// Element (i, j) of a matrix stored in layout `code`.
template <class T>
T at(const std::vector<T> &m, int64_t p, int code, int64_t i, int64_t j) {
  if (code == QST_SS_MATRIX_FULL) return m[i * p + j];
  if (code == QST_SS_MATRIX_LOWER_ROWS) {
    if (j > i) std::swap(i, j);
    return m[i * (i + 1) / 2 + j];
  }
  if (j < i) std::swap(i, j);
  return m[i * p - i * (i - 1) / 2 + (j - i)];
}

// The symmetric matrix r (row-major) stored in layout `code`; the full
// layout's upper triangle gets junk, which must not be read.
template <class T>
std::vector<T> store(const LMatrix &r, int64_t p, int code) {
  std::vector<T> m;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      if (code == QST_SS_MATRIX_FULL) m.push_back(j > i ? (T)0.123 : (T)r[i * p + j]);
      if (code == QST_SS_MATRIX_LOWER_ROWS && j <= i) m.push_back((T)r[i * p + j]);
      if (code == QST_SS_MATRIX_UPPER_ROWS && j >= i) m.push_back((T)r[i * p + j]);
    }
  return m;
}

int64_t size_of(int64_t p, int code) { return code == QST_SS_MATRIX_FULL ? p * p : p * (p + 1) / 2; }

// A task of p variables with the input and output matrices set; a failed
// allocation `failAt` allocations into the call when it is not 0.
template <class T>
int32_t run(int64_t p, std::vector<T> &in, int inCode, T *out, int outCode, int64_t failAt = 0) {
  Task<T> task(p, 1, QST_SS_LAYOUT_BY_VARIABLE, in.data());
  task.edit(QST_SS_PARAM_CORRELATION, in.data());
  task.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, inCode);
  task.edit(QST_SS_PARAM_REPAIRED_CORRELATION, out);
  task.edit_int(QST_SS_PARAM_REPAIRED_CORRELATION_LAYOUT, outCode);
  cvn_core_test_fail_allocation(failAt);
  const int32_t status = Cor<T>::repair(task, 0, QST_SS_ALG_EIGEN_REPAIR, cvn_core_thread_services());
  cvn_core_test_fail_allocation(0);
  return status;
}

// Matrices that need repair and some that do not, through every pair of
// layouts, against the model.
template <class T>
void repairs() {
  const double tolerance = sizeof(T) == 8 ? 1e-12 : 1e-4;
  Random rnd(7);
  std::vector<LMatrix> cases = {
      {1, 0.9L, 0.9L, 0.9L, 1, -0.9L, 0.9L, -0.9L, 1},  // one negative eigenvalue
      {1, 0.2L, 0.1L, 0.2L, 1, 0.3L, 0.1L, 0.3L, 1},     // already positive
      {1, 0, 0, 1},                                      // identity
  };
  LMatrix pairwise(6 * 6);  // pairwise estimates that do not fit together
  for (int64_t i = 0; i < 6; ++i)
    for (int64_t j = 0; j <= i; ++j)
      pairwise[i * 6 + j] = pairwise[j * 6 + i] = i == j ? 1 : (long double)(rnd.uniform() * 1.9 - 0.95);
  cases.push_back(pairwise);
  for (const auto &r : cases) {
    const int64_t p = (int64_t)std::lround(std::sqrt((double)r.size()));
    for (int inCode : {0, 1, 2})
      for (int outCode : {0, 1, 2}) {
        std::vector<T> in = store<T>(r, p, inCode);
        LMatrix given(p * p);
        for (int64_t i = 0; i < p; ++i)
          for (int64_t j = 0; j < p; ++j) given[i * p + j] = i == j ? 1 : at(in, p, inCode, std::max(i, j), std::min(i, j));
        int raised = 0;
        const LMatrix want = model(given, p, Cor<T>::floor, raised);
        std::vector<T> out(size_of(p, outCode), (T)-9);
        const int32_t status = run(p, in, inCode, out.data(), outCode);
        EXPECT_EQ(status, raised ? 0 : QST_SS_WARN_ALREADY_POSITIVE) << p << " " << inCode << outCode;
        for (int64_t i = 0; i < p; ++i)
          for (int64_t j = 0; j < p; ++j) {
            const T got = at(out, p, outCode, i, j);
            if (i == j)
              EXPECT_EQ(got, (T)1);
            else
              EXPECT_NEAR(got, (double)(raised ? want[i * p + j] : given[i * p + j]), tolerance)
                  << p << " " << inCode << outCode << " (" << i << ", " << j << ")";
          }
        if (raised && outCode == QST_SS_MATRIX_FULL) {
          // Symmetric and positive definite: a Cholesky factor exists.
          std::vector<long double> c(out.begin(), out.end());
          for (int64_t j = 0; j < p; ++j) {
            for (int64_t i = 0; i < j; ++i) EXPECT_EQ(out[i * p + j], out[j * p + i]);
            long double s = c[j * p + j];
            for (int64_t k = 0; k < j; ++k) s -= c[j * p + k] * c[j * p + k];
            ASSERT_GT(s, 0) << p;
            c[j * p + j] = std::sqrt(s);
            for (int64_t i = j + 1; i < p; ++i) {
              long double t = c[i * p + j];
              for (int64_t k = 0; k < j; ++k) t -= c[i * p + k] * c[j * p + k];
              c[i * p + j] = t / c[j * p + j];
            }
          }
        }
      }
  }
}

TEST(CorrelationRepair, AgreesWithLongDoubleModel) {
  repairs<double>();
  repairs<float>();
}

// Eigenvalues at the floor, a diagonal given only by the upper-rows layout,
// p = 1, and a NaN that the decomposition passes through.
template <class T>
void edges() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  const T below = sizeof(T) == 8 ? (T)1e-15 : (T)5e-7, above = sizeof(T) == 8 ? (T)1e-13 : (T)2e-6;
  const struct {
    int64_t p;
    std::vector<T> upperRows;
    int32_t status;
  } cases[] = {
      {1, {1}, QST_SS_WARN_ALREADY_POSITIVE},
      {1, {0.5}, QST_SS_WARN_ALREADY_POSITIVE},
      {1, {0}, QST_SS_ERR_CORRELATION_NOT_REPAIRABLE},
      {2, {below, 0, 1}, 0},
      {2, {above, 0, 1}, QST_SS_WARN_ALREADY_POSITIVE},
      {3, {0, 0, 0, 0, 0, 0}, QST_SS_ERR_CORRELATION_NOT_REPAIRABLE},
      {2, {1, nan, 1}, QST_SS_ERR_REPAIR_EIGEN},
  };
  for (const auto &c : cases) {
    std::vector<T> in = c.upperRows, out(c.p * c.p, (T)-9);
    EXPECT_EQ(run(c.p, in, QST_SS_MATRIX_UPPER_ROWS, out.data(), QST_SS_MATRIX_FULL), c.status) << c.p << " " << in[0];
    for (int64_t i = 0; i < c.p; ++i)
      for (int64_t j = 0; j < c.p; ++j) {
        if (c.status < 0) {
          EXPECT_EQ(out[i * c.p + j], (T)-9);  // nothing written
        } else if (i == j) {
          EXPECT_EQ(out[i * c.p + j], (T)1);
        }
      }
  }
}

TEST(CorrelationRepair, FloorAndFailures) {
  edges<double>();
  edges<float>();
}

// In place: full to full with nothing to repair leaves the array as it is
// (non-unit diagonal and asymmetric upper triangle included); full to a
// packed layout converts; a packed input cannot grow into a full output.
template <class T>
void in_place() {
  std::vector<T> m = {2, 7, 7, 0.5, 3, 7, 0.25, 0.5, 4};
  const std::vector<T> kept = m;
  EXPECT_EQ(run(3, m, 0, m.data(), 0), QST_SS_WARN_ALREADY_POSITIVE);
  EXPECT_EQ(m, kept);
  std::vector<T> copy(9);
  std::vector<T> src = kept;
  EXPECT_EQ(run(3, src, 0, copy.data(), 0), QST_SS_WARN_ALREADY_POSITIVE);
  EXPECT_EQ(copy, (std::vector<T>{1, 0.5, 0.25, 0.5, 1, 0.5, 0.25, 0.5, 1}));
  m = kept;
  EXPECT_EQ(run(3, m, 0, m.data(), QST_SS_MATRIX_LOWER_ROWS), QST_SS_WARN_ALREADY_POSITIVE);
  EXPECT_EQ(std::vector<T>(m.begin(), m.begin() + 6), (std::vector<T>{1, 0.5, 1, 0.25, 0.5, 1}));
  for (int code : {1, 2}) {
    std::vector<T> packed = {1, 0.5, 1, 0.25, 0.5, 1, 0, 0, 0};
    const std::vector<T> before = packed;
    EXPECT_EQ(run(3, packed, code, packed.data(), 0), QST_SS_ERR_LAYOUT);
    EXPECT_EQ(packed, before);
  }
}

TEST(CorrelationRepair, InPlace) {
  in_place<double>();
  in_place<float>();
}

// Each check in its turn, every earlier one passed; nothing written.
template <class T>
void validation_order() {
  std::vector<T> in = {1, 0.5, 0.5, 1}, out(4, (T)-9);
  const auto threads = cvn_core_thread_services();
  auto fresh = [&](int64_t p) {
    auto t = std::make_unique<Task<T>>(2, 1, QST_SS_LAYOUT_BY_VARIABLE, in.data());
    t->set_p(p);
    return t;
  };
  struct Case {
    const char *what;
    int32_t status;
    std::function<void(Task<T> &)> set;
    int64_t p = 2, method = QST_SS_ALG_EIGEN_REPAIR;
  };
  const std::vector<Case> cases = {
      {"p 0", QST_SS_ERR_DIMENSION, [](Task<T> &) {}, 0},
      {"no input", QST_SS_ERR_NULL_CORRELATION, [](Task<T> &) {}},
      {"no input layout", QST_SS_ERR_NULL_LAYOUT, [&](Task<T> &t) { t.edit(QST_SS_PARAM_CORRELATION, in.data()); }},
      {"input layout 3", QST_SS_ERR_LAYOUT,
       [&](Task<T> &t) {
         t.edit(QST_SS_PARAM_CORRELATION, in.data());
         t.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, 3);
       }},
      {"no output", QST_SS_ERR_NULL_REPAIRED_CORRELATION,
       [&](Task<T> &t) {
         t.edit(QST_SS_PARAM_CORRELATION, in.data());
         t.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, 0);
       }},
      {"no output layout", QST_SS_ERR_NULL_LAYOUT,
       [&](Task<T> &t) {
         t.edit(QST_SS_PARAM_CORRELATION, in.data());
         t.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, 0);
         t.edit(QST_SS_PARAM_REPAIRED_CORRELATION, out.data());
       }},
      {"output layout 7", QST_SS_ERR_LAYOUT,
       [&](Task<T> &t) {
         t.edit(QST_SS_PARAM_CORRELATION, in.data());
         t.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, 0);
         t.edit(QST_SS_PARAM_REPAIRED_CORRELATION, out.data());
         t.edit_int(QST_SS_PARAM_REPAIRED_CORRELATION_LAYOUT, 7);
       }},
      {"method", QST_SS_ERR_UNSUPPORTED,
       [&](Task<T> &t) {
         t.edit(QST_SS_PARAM_CORRELATION, in.data());
         t.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, 0);
         t.edit(QST_SS_PARAM_REPAIRED_CORRELATION, out.data());
         t.edit_int(QST_SS_PARAM_REPAIRED_CORRELATION_LAYOUT, 0);
       },
       2, QST_SS_ALG_DIRECT},
  };
  for (const auto &c : cases) {
    auto task = fresh(c.p);
    c.set(*task);
    EXPECT_EQ(Cor<T>::repair(*task, 0, c.method, threads), c.status) << c.what;
    EXPECT_EQ(out, std::vector<T>(4, (T)-9)) << c.what;
  }
  // No work area: refused, nothing kept or written.
  const int64_t live = cvn_core_test_live_allocations();
  EXPECT_EQ(run(2, in, 0, out.data(), 0, 1), QST_SS_ERR_NO_MEMORY);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  EXPECT_EQ(out, std::vector<T>(4, (T)-9));
  // No room for the eigenvalues' buffer: the same.
  {
    const cvn::test::RefuseBlasBuffers refuse;
    EXPECT_EQ(run(2, in, 0, out.data(), 0, 0), QST_SS_ERR_NO_MEMORY);
  }
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  EXPECT_EQ(out, std::vector<T>(4, (T)-9));
}

TEST(CorrelationRepair, ValidationOrder) {
  validation_order<double>();
  validation_order<float>();
}

}  // namespace
}  // namespace cvn::test::stats
