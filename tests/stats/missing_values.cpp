// Multiple imputation against a long-double model of the method written from
// the textbook formulas (EM with conditional expectations; a chain of draws
// from the conditional normal and the normal-inverse-Wishart posterior by
// Bartlett's factor), fed with the normals of a replayed MCG59 stream in the
// order of the chain; long calls whose draws never repeat, and whose
// imputations average to the EM estimate; a chain whose parameters stop being
// finite; the checks in their order; the marks by bit pattern; allocation
// failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto missing = std::is_same_v<T, double> ? _qstdSSMissingValues : _qstsSSMissingValues;
template <class T>
constexpr auto editMissing() {
  if constexpr (std::is_same_v<T, double>) return __qstdSSEditMissingVals;
  else return __qstsSSEditMissingVals;
}

using LD = long double;
using LMatrix = std::vector<std::vector<LD>>;

// The words the routine seeds its MCG59 stream with.
const unsigned kSeed[2] = {0x7f4a7c15, 0x9e3779b9};

template <class T>
T mark(uint32_t payload) {
  if constexpr (std::is_same_v<T, double>) return std::bit_cast<double>(0xfff8000000000000ull | payload);
  else return std::bit_cast<float>(0xffc00000u | (payload & 0x3fffff));
}
template <class T>
bool is_mark(T x) {
  if constexpr (std::is_same_v<T, double>) return (std::bit_cast<uint64_t>(x) & 0xfff8000000000000ull) == 0xfff8000000000000ull;
  else return (std::bit_cast<uint32_t>(x) & 0xffc00000u) == 0xffc00000u;
}

// Lower Cholesky factor of a symmetric positive definite matrix.
LMatrix cholesky(const LMatrix &A) {
  const size_t n = A.size();
  LMatrix L(n, std::vector<LD>(n));
  for (size_t j = 0; j < n; ++j) {
    LD d = A[j][j];
    for (size_t k = 0; k < j; ++k) d -= L[j][k] * L[j][k];
    L[j][j] = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      LD s = A[i][j];
      for (size_t k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
      L[i][j] = s / L[j][j];
    }
  }
  return L;
}

LMatrix inverse(LMatrix A) {
  const size_t n = A.size();
  LMatrix I(n, std::vector<LD>(n));
  for (size_t i = 0; i < n; ++i) I[i][i] = 1;
  for (size_t c = 0; c < n; ++c) {
    size_t piv = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
    std::swap(A[c], A[piv]);
    std::swap(I[c], I[piv]);
    const LD d = A[c][c];
    for (size_t k = 0; k < n; ++k) A[c][k] /= d, I[c][k] /= d;
    for (size_t r = 0; r < n; ++r)
      if (r != c) {
        const LD f = A[r][c];
        for (size_t k = 0; k < n; ++k) A[r][k] -= f * A[c][k], I[r][k] -= f * I[c][k];
      }
  }
  return I;
}

LMatrix product(const LMatrix &A, const LMatrix &B) {
  LMatrix C(A.size(), std::vector<LD>(B[0].size()));
  for (size_t i = 0; i < A.size(); ++i)
    for (size_t k = 0; k < B.size(); ++k)
      for (size_t j = 0; j < B[0].size(); ++j) C[i][j] += A[i][k] * B[k][j];
  return C;
}

LMatrix transpose(const LMatrix &A) {
  LMatrix B(A[0].size(), std::vector<LD>(A.size()));
  for (size_t i = 0; i < A.size(); ++i)
    for (size_t j = 0; j < A[0].size(); ++j) B[j][i] = A[i][j];
  return B;
}

struct Problem {
  int64_t p, n;
  std::vector<LD> x;             // n x p, by observation
  std::vector<uint8_t> missing;  // n x p
  int64_t count;
};

// Correlated normal data with about a fifth of the values missing, one
// observation entirely missing, and extra missing runs of `runs` lengths.
Problem make_problem(int64_t p, int64_t n, uint64_t seed, const std::vector<int64_t> &runs = {}) {
  Problem s{p, n, std::vector<LD>(n * p), std::vector<uint8_t>(n * p), 0};
  Random r(seed);
  for (int64_t t = 0; t < n; ++t) {
    double shared = r.normal();
    for (int64_t v = 0; v < p; ++v) s.x[t * p + v] = 1.5 * v - 2 + (0.8 + 0.1 * v) * r.normal() + 0.7 * shared;
    for (int64_t v = 0; v < p; ++v) s.missing[t * p + v] = t >= 4 && r.uniform() < 0.18;
  }
  for (int64_t v = 0; v < p; ++v) s.missing[3 * p + v] = 1;
  for (size_t k = 0; k < runs.size(); ++k) {
    const int64_t t = 4 + (int64_t)k * 2;
    for (int64_t v = 0; v < p; ++v) s.missing[t * p + v] = v < runs[k];
    s.missing[(t + 1) * p + 0] = 0;
  }
  for (uint8_t m : s.missing) s.count += m;
  return s;
}

struct Prior {
  bool used;
  LD weight;
  int64_t dof;
  std::vector<LD> means;
  LMatrix matrix;
};

struct ModelOut {
  std::vector<LD> imputed;    // m blocks
  std::vector<LD> estimates;  // m DA blocks
};

// The observations grouped by missing-data pattern, in order of first
// occurrence, observations ascending.
struct Patterns {
  std::vector<std::vector<uint8_t>> keys;  // 1 = missing
  std::vector<std::vector<int64_t>> members;
};
Patterns patterns_of(const Problem &s) {
  Patterns g;
  for (int64_t t = 0; t < s.n; ++t) {
    std::vector<uint8_t> key(s.missing.begin() + t * s.p, s.missing.begin() + (t + 1) * s.p);
    size_t k = 0;
    while (k < g.keys.size() && g.keys[k] != key) ++k;
    if (k == g.keys.size()) g.keys.push_back(key), g.members.emplace_back();
    g.members[k].push_back(t);
  }
  return g;
}

// The distribution of the variables a key marks missing given the others,
// under mean mu and covariance Sigma.
struct Conditional {
  std::vector<int64_t> mis, obs;
  LMatrix B, C;  // coefficients (M x K), covariance (M x M)
};
Conditional conditional(const LMatrix &Sigma, const std::vector<uint8_t> &key) {
  const int64_t p = (int64_t)key.size();
  Conditional c;
  for (int64_t v = 0; v < p; ++v) (key[v] ? c.mis : c.obs).push_back(v);
  const size_t M = c.mis.size(), K = c.obs.size();
  LMatrix Soo(K, std::vector<LD>(K)), Smo(M, std::vector<LD>(K));
  for (size_t a = 0; a < K; ++a)
    for (size_t b = 0; b < K; ++b) Soo[a][b] = Sigma[c.obs[a]][c.obs[b]];
  for (size_t a = 0; a < M; ++a)
    for (size_t b = 0; b < K; ++b) Smo[a][b] = Sigma[c.mis[a]][c.obs[b]];
  c.B = K ? product(Smo, inverse(Soo)) : LMatrix(M, std::vector<LD>());
  c.C.assign(M, std::vector<LD>(M));
  for (size_t a = 0; a < M; ++a)
    for (size_t b = 0; b < M; ++b) {
      LD v = Sigma[c.mis[a]][c.mis[b]];
      for (size_t k = 0; k < K; ++k) v -= c.B[a][k] * Smo[b][k];
      c.C[a][b] = v;
    }
  return c;
}
// The conditional mean of missing variable c.mis[a] of observation t.
LD conditional_mean(const Problem &s, const std::vector<LD> &mu, const Conditional &c, size_t a, int64_t t) {
  LD v = mu[c.mis[a]];
  for (size_t k = 0; k < c.obs.size(); ++k) v += c.B[a][k] * (s.x[t * s.p + c.obs[k]] - mu[c.obs[k]]);
  return v;
}

// EM from means 0 and the identity, the given number of iterations, or to
// convergence (no change beyond 1e-16 of the scale) when `iterations` is 0;
// the largest change of a mean or covariance in each iteration to `changes`.
void em(const Problem &s, const Patterns &g, int64_t iterations, std::vector<LD> &mu, LMatrix &Sigma,
        std::vector<LD> *changes = nullptr) {
  const int64_t p = s.p, n = s.n;
  mu.assign(p, 0);
  Sigma.assign(p, std::vector<LD>(p));
  for (int64_t v = 0; v < p; ++v) Sigma[v][v] = 1;
  for (int64_t it = 0; iterations == 0 || it < iterations; ++it) {
    std::vector<LD> sum(p);
    LMatrix cross(p, std::vector<LD>(p));
    for (size_t k = 0; k < g.keys.size(); ++k) {
      const Conditional c = conditional(Sigma, g.keys[k]);
      for (int64_t t : g.members[k]) {
        std::vector<LD> y(p);
        for (int64_t v = 0; v < p; ++v) y[v] = s.x[t * p + v];
        for (size_t a = 0; a < c.mis.size(); ++a) y[c.mis[a]] = conditional_mean(s, mu, c, a, t);
        for (int64_t i = 0; i < p; ++i) {
          sum[i] += y[i];
          for (int64_t j = 0; j < p; ++j) cross[i][j] += y[i] * y[j];
        }
        for (size_t a = 0; a < c.mis.size(); ++a)
          for (size_t b = 0; b < c.mis.size(); ++b) cross[c.mis[a]][c.mis[b]] += c.C[a][b];
      }
    }
    LD change = 0;
    for (int64_t i = 0; i < p; ++i) {
      const LD v = sum[i] / n;
      change = std::max(change, std::fabs(v - mu[i]));
      mu[i] = v;
    }
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < p; ++j) {
        const LD v = cross[i][j] / n - mu[i] * mu[j];
        change = std::max(change, std::fabs(v - Sigma[i][j]));
        Sigma[i][j] = v;
      }
    if (changes) changes->push_back(change);
    if (iterations == 0 && change <= 1e-16L * (1 + std::fabs(Sigma[0][0]) + std::fabs(mu[0]))) break;
  }
}

// The method, step by step, in long double.
template <class T>
ModelOut model(const Problem &s, int64_t emIterations, int64_t m, int64_t DA, const Prior &prior) {
  const int64_t p = s.p, n = s.n;
  const Patterns g = patterns_of(s);
  const auto &patterns = g.members;
  const auto &keys = g.keys;
  std::vector<LD> mu;
  LMatrix Sigma;
  em(s, g, emIterations, mu, Sigma);
  auto mean_of = [&](const Conditional &c, size_t a, int64_t t) { return conditional_mean(s, mu, c, a, t); };
  // The stream's normals, in order.
  int64_t needed = 0;
  for (int64_t it = 0; it < m * DA; ++it) needed += s.count + p * (prior.dof + n + 1);
  std::vector<T> z(needed);
  QstStreamState *stream = nullptr;
  EXPECT_EQ(__qstNewStreamEx(&stream, QST_BRNG_MCG59, 2, kSeed), 0);
  for (int64_t done = 0; done < needed;) {
    const int k = (int)std::min<int64_t>(1 << 20, needed - done);
    if constexpr (std::is_same_v<T, double>) EXPECT_GE(_qstdRngGaussian(QST_GAUSSIAN_INVERSE, stream, k, z.data() + done, 0, 1), 0);
    else EXPECT_GE(_qstsRngGaussian(QST_GAUSSIAN_INVERSE, stream, k, z.data() + done, 0, 1), 0);
    done += k;
  }
  __qstDeleteStream(&stream);
  size_t next = 0;
  ModelOut out;
  std::vector<LD> x = s.x, imputed(s.count);
  for (int64_t l = 0; l < m; ++l)
    for (int64_t it = 0; it < DA; ++it) {
      for (size_t k = 0; k < patterns.size(); ++k) {
        const Conditional c = conditional(Sigma, keys[k]);
        if (c.mis.empty()) continue;
        const LMatrix U = cholesky(c.C);
        for (int64_t t : patterns[k]) {
          std::vector<LD> zz(c.mis.size());
          for (auto &v : zz) v = z[next++];
          for (size_t a = 0; a < c.mis.size(); ++a) {
            LD v = mean_of(c, a, t);
            for (size_t b = 0; b <= a; ++b) v += U[a][b] * zz[b];
            x[t * p + c.mis[a]] = v;
          }
        }
      }
      // Imputed values in observation order.
      for (int64_t t = 0, k = 0; t < n; ++t)
        for (int64_t v = 0; v < p; ++v)
          if (s.missing[t * p + v]) imputed[k++] = x[t * p + v];
      std::vector<LD> xbar(p);
      LMatrix S(p, std::vector<LD>(p));
      for (int64_t t = 0; t < n; ++t)
        for (int64_t i = 0; i < p; ++i) xbar[i] += x[t * p + i] / n;
      for (int64_t t = 0; t < n; ++t)
        for (int64_t i = 0; i < p; ++i)
          for (int64_t j = 0; j < p; ++j) S[i][j] += (x[t * p + i] - xbar[i]) * (x[t * p + j] - xbar[j]) / n;
      // Posterior from the prior as set up, whatever earlier iterations drew.
      const LD kappa = prior.weight, nn = n, total = nn + kappa;
      LMatrix Lambda(p, std::vector<LD>(p));
      std::vector<LD> mun(p);
      for (int64_t i = 0; i < p; ++i) {
        mun[i] = (nn * xbar[i] + kappa * prior.means[i]) / total;
        for (int64_t j = 0; j < p; ++j)
          Lambda[i][j] = prior.matrix[i][j] + nn * S[i][j] +
                         nn * kappa / total * (xbar[i] - prior.means[i]) * (xbar[j] - prior.means[j]);
      }
      const int64_t nu = prior.dof + n;
      LMatrix R(p, std::vector<LD>(p));
      for (int64_t i = 0; i < p; ++i) {
        LD chi = 0;
        for (int64_t k = 0; k < nu - i; ++k) chi += (LD)z[next] * z[next], ++next;
        R[i][i] = std::sqrt(chi);
      }
      for (int64_t row = 1; row < p; ++row)
        for (int64_t col = 0; col < row; ++col) R[col][row] = z[next++];  // upper triangle, column by column
      std::vector<LD> zm(p);
      for (auto &v : zm) v = z[next++];
      const LMatrix F = product(cholesky(Lambda), inverse(R));
      const LMatrix drawn = product(F, transpose(F));
      for (int64_t i = 0; i < p; ++i) {
        mu[i] = mun[i];
        for (int64_t k = 0; k < p; ++k) mu[i] += F[i][k] * zm[k] / std::sqrt(total);
      }
      Sigma = drawn;
      for (int64_t i = 0; i < p; ++i) out.estimates.push_back(mu[i]);
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = i; j < p; ++j) out.estimates.push_back(Sigma[i][j]);
      if (it == DA - 1) out.imputed.insert(out.imputed.end(), imputed.begin(), imputed.end());
    }
  return out;
}

// One call of the routine on the problem; returns its status.
template <class T>
struct Outcome {
  std::vector<T> data, imputed, estimates, aux, params;
  int64_t status;
};

template <class T>
Outcome<T> run(const Problem &s, int64_t layout, int64_t emIterations, int64_t m, int64_t DA, const Prior &prior,
           bool wide, int failAt = 0, T accuracy = std::numeric_limits<T>::quiet_NaN(),
           std::vector<T> init = {}) {
  const int64_t p = s.p, n = s.n, block = p * (p + 3) / 2;
  Outcome<T> r;
  r.data.resize(n * p);
  for (int64_t t = 0; t < n; ++t)
    for (int64_t v = 0; v < p; ++v)
      r.data[layout == QST_SS_LAYOUT_BY_VARIABLE ? v * n + t : t * p + v] =
          s.missing[t * p + v] ? mark<T>((uint32_t)(t * p + v)) : (T)s.x[t * p + v];
  r.imputed.assign(m * s.count, -7);
  r.estimates.assign(m * DA * block, -7);
  r.params = {(T)emIterations, (T)DA, accuracy, (T)m, (T)s.count};
  if (prior.used) {
    r.aux.assign(prior.means.begin(), prior.means.end());
    r.aux.push_back((T)prior.weight);
    r.aux.push_back((T)prior.dof + (T)0.9);  // truncated
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i; j < p; ++j) r.aux.push_back((T)prior.matrix[i][j]);
  }
  Task<T> task(p, n, layout, r.data.data(), nullptr, nullptr, wide);
  task.edit_int(QST_SS_PARAM_N_MISSING_PARAMS, 5);
  task.edit(QST_SS_PARAM_MISSING_PARAMS, r.params.data());
  task.edit_int(QST_SS_PARAM_N_IMPUTED, (int64_t)r.imputed.size());
  task.edit(QST_SS_PARAM_IMPUTED, r.imputed.data());
  if (!r.estimates.empty()) {
    task.edit_int(QST_SS_PARAM_N_MISSING_ESTIMATES, (int64_t)r.estimates.size());
    task.edit(QST_SS_PARAM_MISSING_ESTIMATES, r.estimates.data());
  }
  if (prior.used) {
    task.edit_int(QST_SS_PARAM_N_MISSING_AUX, (int64_t)r.aux.size());
    task.edit(QST_SS_PARAM_MISSING_AUX, r.aux.data());
  }
  if (!init.empty()) {
    task.edit_int(QST_SS_PARAM_N_MISSING_INIT, (int64_t)init.size());
    task.edit(QST_SS_PARAM_MISSING_INIT, init.data());
  }
  cvn_core_test_fail_allocation(failAt);
  r.status = missing<T>(task, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, nullptr);
  cvn_core_test_fail_allocation(0);
  return r;
}

template <class T>
void against_model(int64_t p, int64_t n, int64_t m, int64_t DA, uint64_t seed, const std::vector<int64_t> &runs,
                   bool withPrior) {
  const Problem s = make_problem(p, n, seed, runs);
  Prior prior{false, 0, p, std::vector<LD>(p), LMatrix(p, std::vector<LD>(p))};
  if (withPrior) {
    prior.used = true;
    prior.weight = 2.5;
    prior.dof = p + 4;
    for (int64_t i = 0; i < p; ++i) {
      prior.means[i] = 0.25 * i;
      prior.matrix[i][i] = 1.5;
      if (i) prior.matrix[i][i - 1] = prior.matrix[i - 1][i] = 0.25;
    }
  }
  const int64_t em = 4;
  const ModelOut want = model<T>(s, em, m, DA, prior);
  // Long chains in float lose digits to the replayed draws' rounding.
  const double tol = std::is_same_v<T, double> ? 1e-9 : 2e-3;
  for (int64_t layout : {(int64_t)QST_SS_LAYOUT_BY_OBSERVATION, (int64_t)QST_SS_LAYOUT_BY_VARIABLE}) {
    const Outcome<T> got = run<T>(s, layout, em, m, DA, prior, layout == QST_SS_LAYOUT_BY_VARIABLE);
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.imputed.size(), want.imputed.size());
    for (size_t k = 0; k < want.imputed.size(); ++k)
      ASSERT_NEAR(got.imputed[k], (double)want.imputed[k], tol * std::max(1.0, std::fabs((double)want.imputed[k])))
          << "imputed " << k << " p " << p << " layout " << layout;
    for (size_t k = 0; k < want.estimates.size(); ++k)
      ASSERT_NEAR(got.estimates[k], (double)want.estimates[k],
                  tol * std::max(1.0, std::fabs((double)want.estimates[k])))
          << "estimate " << k << " p " << p << " layout " << layout;
    // The data hold the last imputation's values, observed values untouched.
    for (int64_t t = 0, k = (m - 1) * s.count; t < n; ++t)
      for (int64_t v = 0; v < p; ++v) {
        const T x = got.data[layout == QST_SS_LAYOUT_BY_VARIABLE ? v * n + t : t * p + v];
        if (s.missing[t * p + v])
          ASSERT_EQ(x, got.imputed[k++]);
        else
          ASSERT_EQ(x, (T)s.x[t * p + v]);
      }
  }
}

TEST(MissingValues, AgainstTheModelWithTheReplayedStream) {
  against_model<double>(3, 40, 2, 3, 81, {}, true);
  against_model<float>(3, 40, 2, 3, 81, {}, true);
  against_model<double>(3, 30, 1, 2, 82, {}, false);
  // More than 10 variables: the statistics of 4 to 7 missing take the host's
  // products; more than 20: so do the imputation step's.
  against_model<double>(12, 60, 1, 2, 83, {3, 4, 5, 6, 7}, true);
  against_model<float>(12, 60, 1, 2, 83, {3, 4, 5, 6, 7}, true);
  against_model<double>(22, 90, 1, 2, 84, {11, 15, 12}, true);
  // More than 20 observed and more than 20 missing: conditional means by the host's product.
  against_model<double>(44, 120, 1, 1, 87, {22, 21}, true);
}

// EM stops at the first iteration whose largest change is below the
// accuracy: with the accuracy between the changes of iterations k - 1 and k
// (geometric mean) the chain starts from the estimate of k iterations.
template <class T>
void em_stop(const std::vector<int64_t> &stops) {
  const Problem s = make_problem(3, 40, 95);
  const Prior none{false, 0, 3, std::vector<LD>(3), LMatrix(3, std::vector<LD>(3))};
  std::vector<LD> mu, changes;
  LMatrix Sigma;
  em(s, patterns_of(s), 12, mu, Sigma, &changes);
  const double tol = std::is_same_v<T, double> ? 1e-9 : 2e-3;
  for (int64_t k : stops) {
    const LD accuracy = std::sqrt(changes[k - 1] * changes[k - 2]);
    for (int64_t i = 0; i < k - 1; ++i) ASSERT_GE(changes[i], 1.5 * accuracy) << k;  // k is the first
    ASSERT_LE(changes[k - 1], accuracy / 1.5) << k;
    const ModelOut want = model<T>(s, k, 1, 1, none);
    const Outcome<T> got = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 50, 1, 1, none, false, 0, (T)accuracy);
    ASSERT_EQ(got.status, 0);
    for (size_t e = 0; e < want.estimates.size(); ++e)
      EXPECT_NEAR(got.estimates[e], (double)want.estimates[e], tol * std::max(1.0, std::fabs((double)want.estimates[e])))
          << "stop " << k << " estimate " << e;
  }
}

TEST(MissingValues, EmStopsAtTheFirstChangeBelowTheAccuracy) {
  em_stop<double>({2, 4});
  em_stop<float>({3});
}

// The completed-data estimates of every imputation of a call: the means and
// the covariances (divisor n) by rows of the upper triangle, of the observed
// values with the imputation's block of imputed values in the marked places.
template <class T>
std::vector<std::vector<LD>> completed_estimates(const Problem &s, const std::vector<T> &imputed, int64_t m) {
  const int64_t p = s.p, n = s.n;
  std::vector<std::vector<LD>> out;
  for (int64_t l = 0; l < m; ++l) {
    std::vector<LD> x = s.x, row(p);
    for (int64_t e = 0, k = 0; e < n * p; ++e)
      if (s.missing[e]) x[e] = imputed[l * s.count + k++];
    for (int64_t t = 0; t < n; ++t)
      for (int64_t i = 0; i < p; ++i) row[i] += x[t * p + i] / n;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i; j < p; ++j) {
        LD c = 0;
        for (int64_t t = 0; t < n; ++t) c += (x[t * p + i] - row[i]) * (x[t * p + j] - row[j]) / n;
        row.push_back(c);
      }
    out.push_back(row);
  }
  return out;
}

// The size of estimate e (p means, then the covariances i <= j by rows): the
// standard deviation for a mean, sqrt(S(i,i) S(j,j)) for a covariance.
LD scale_of(const LMatrix &S, int64_t p, size_t e) {
  if (e < (size_t)p) return std::sqrt(S[e][e]);
  e -= p;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = i; j < p; ++j)
      if (e-- == 0) return std::sqrt(S[i][i] * S[j][j]);
  return 0;
}

// The imputations' completed-data estimates from imputation `first` on,
// averaged, against the maximum-likelihood estimate (EM in long double, run
// to convergence): within 4 Monte Carlo standard errors (from the means of
// batches of `batch` imputations) plus 1 / n of the estimate's size, for the
// posterior's own distance from the maximum.
template <class T>
void expect_average_near_em(const Problem &s, const Outcome<T> &got, int64_t m, int64_t first, int64_t batch,
                            const std::string &what) {
  const int64_t p = s.p;
  std::vector<LD> mu;
  LMatrix Sigma;
  em(s, patterns_of(s), 0, mu, Sigma);
  std::vector<LD> want = mu;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = i; j < p; ++j) want.push_back(Sigma[i][j]);
  const std::vector<std::vector<LD>> all = completed_estimates(s, got.imputed, m);
  const std::vector<std::vector<LD>> used(all.begin() + first, all.end());
  const size_t batches = used.size() / batch;
  for (size_t e = 0; e < want.size(); ++e) {
    LD average = 0, spread = 0;
    std::vector<LD> means(batches);
    for (size_t b = 0; b < batches; ++b) {
      for (int64_t k = 0; k < batch; ++k) means[b] += used[b * batch + k][e] / batch;
      average += means[b] / batches;
    }
    for (LD v : means) spread += (v - average) * (v - average);
    const LD error = std::sqrt(spread / (batches - 1) / batches);
    EXPECT_NEAR((double)average, (double)want[e], (double)(4 * error + scale_of(Sigma, p, e) / s.n))
        << what << " estimate " << e;
  }
}

// A long call's deviates do not repeat: one variable, 500 of 600 values
// marked, 4 imputations of 2 iterations, each iteration about 1100 normals
// (a stream of period 128 gives every imputed value again 128 places on).
template <class T>
void no_repeats() {
  const int64_t n = 600, m = 4;
  Problem s{1, n, std::vector<LD>(n), std::vector<uint8_t>(n), n - 100};
  Random r(92);
  for (int64_t t = 0; t < n; ++t) s.x[t] = 3 + r.normal(), s.missing[t] = t >= 100;
  const Prior none{false, 0, 1, std::vector<LD>(1), LMatrix(1, std::vector<LD>(1))};
  const Outcome<T> got = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 10, m, 2, none, false);
  ASSERT_EQ(got.status, 0);
  const size_t values = got.imputed.size();
  for (size_t lag = 1; lag <= 1024; ++lag) {
    size_t equal = 0;
    for (size_t k = 0; k + lag < values; ++k) equal += got.imputed[k] == got.imputed[k + lag];
    ASSERT_LE(equal, values / 100) << "lag " << lag;  // float values may meet now and then
  }
}

TEST(MissingValues, LongCallsDrawNoValueTwice) {
  no_repeats<double>();
  no_repeats<float>();
}

// The imputations of a long chain (1900 after 100, one iteration each)
// average to the maximum-likelihood estimate.  A stream of period 128 put
// them up to 30 standard errors away.
template <class T>
void average_of_imputations() {
  const int64_t p = 3, n = 200, m = 2000;
  const Problem s = make_problem(p, n, 93);
  const Prior none{false, 0, p, std::vector<LD>(p), LMatrix(p, std::vector<LD>(p))};
  const Outcome<T> got = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 50, m, 1, none, false, 0, (T)1e-4);
  ASSERT_EQ(got.status, 0);
  expect_average_near_em(s, got, m, 100, 100, "simulated");
}

TEST(MissingValues, ImputationsAverageToTheEmEstimate) {
  average_of_imputations<double>();
  average_of_imputations<float>();
}

// Brownlee's stack-loss data: air flow, cooling water temperature, acid
// concentration and stack loss of 21 days of a plant's operation.
const double kStackLoss[21][4] = {
    {80, 27, 89, 42}, {80, 27, 88, 37}, {75, 25, 90, 37}, {62, 24, 87, 28}, {62, 22, 87, 18}, {62, 23, 87, 18},
    {62, 24, 93, 19}, {62, 24, 93, 20}, {58, 23, 87, 15}, {58, 18, 80, 14}, {58, 18, 89, 14}, {58, 17, 88, 13},
    {58, 18, 82, 11}, {58, 19, 93, 12}, {50, 18, 89, 8},  {50, 18, 86, 7},  {50, 19, 72, 8},  {50, 19, 79, 8},
    {50, 20, 80, 9},  {56, 20, 82, 15}, {70, 20, 91, 15}};

// The stack-loss data with 24 of its 84 values marked (row, column).
Problem stack_loss() {
  const int cells[][2] = {{0, 2},  {2, 1},  {4, 0},  {4, 2},  {4, 3},  {5, 1},  {6, 3},  {7, 0},
                          {7, 3},  {9, 0},  {9, 3},  {10, 3}, {12, 0}, {13, 0}, {13, 2}, {13, 3},
                          {15, 0}, {15, 1}, {16, 1}, {16, 2}, {17, 2}, {18, 3}, {20, 1}, {20, 3}};
  Problem s{4, 21, std::vector<LD>(84), std::vector<uint8_t>(84), 24};
  for (int e = 0; e < 84; ++e) s.x[e] = kStackLoss[e / 4][e % 4];
  for (const auto &c : cells) s.missing[c[0] * 4 + c[1]] = 1;
  return s;
}

// Stack loss with these marks and the default parameters: 200 imputations of
// 30 iterations stay within the data's reach and average to the EM
// estimate.  From a stream of period 128 every iteration drew the same 128
// normals (24 imputed values, 4 (n + p + 1) for the parameters), the chain
// became one map applied over and over, and it drove the acid
// concentration's mean to -1e19 and the imputed values to NaN.
template <class T>
void stack_loss_chain() {
  const Problem s = stack_loss();
  const int64_t m = 200;
  const Prior none{false, 0, 4, std::vector<LD>(4), LMatrix(4, std::vector<LD>(4))};
  const Outcome<T> got = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 0, m, 0, none, false, 0, (T)0);
  ASSERT_EQ(got.status, 0);
  // Every imputed value within ten spreads of its variable's observed range.
  for (int64_t v = 0; v < s.p; ++v) {
    LD low = INFINITY, high = -INFINITY, sum = 0, squares = 0, k = 0;
    for (int64_t t = 0; t < s.n; ++t)
      if (!s.missing[t * s.p + v]) {
        const LD x = s.x[t * s.p + v];
        low = std::min(low, x), high = std::max(high, x), sum += x, squares += x * x, ++k;
      }
    const LD spread = std::sqrt(squares / k - sum * sum / (k * k));
    for (int64_t l = 0; l < m; ++l)
      for (int64_t e = 0, j = 0; e < s.n * s.p; ++e)
        if (s.missing[e]) {
          const T y = got.imputed[l * s.count + j++];
          if (e % s.p == v) {
            ASSERT_TRUE(y >= low - 10 * spread && y <= high + 10 * spread) << "imputation " << l << " value " << j - 1;
          }
        }
  }
  expect_average_near_em(s, got, m, 0, 20, "stack loss");
}

TEST(MissingValues, StackLossChainStaysNearTheData) {
  stack_loss_chain<double>();
  stack_loss_chain<float>();
}

// Parameters that stop being finite fail the call, whatever the host's
// Cholesky factorisation makes of a NaN pivot, and no value that is not a
// finite number reaches the data or the imputed values: an infinite
// observation (EM's estimate is then not finite, and the first imputation
// step fails on it), and a prior scale at the top of the range (the chain
// overflows a few iterations in, in a parameter step).  What the call wrote
// before stays: the estimates of the iterations it completed (or the EM
// estimate in the first block), the imputed values of the imputations it
// reached and, in the data, the latest of them.
template <class T>
void parameters_that_stop_being_finite() {
  const int64_t p = 4, m = 5, DA = 3, block = p * (p + 3) / 2;
  const struct Row {
    const char *what;
    bool infinite;  // an infinite observation, else the huge prior
    int32_t status;
  } rows[] = {{"infinite observation", true, QST_SS_ERR_ISTEP_FACTOR},
              {"prior scale at the top of the range", false, QST_SS_ERR_PSTEP_FACTOR}};
  for (const Row &row : rows) {
    Problem s = stack_loss();
    Prior prior{!row.infinite, 0, p, std::vector<LD>(p), LMatrix(p, std::vector<LD>(p))};
    if (row.infinite) s.x[1] = INFINITY;
    for (int64_t i = 0; i < p; ++i) prior.matrix[i][i] = std::numeric_limits<T>::max() / 2;
    const int64_t live = cvn_core_test_live_allocations();
    const Outcome<T> got = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 10, m, DA, prior, false);
    ASSERT_EQ(got.status, row.status) << row.what;
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << row.what;
    // Estimates: the iterations completed, finite, then nothing.
    int64_t done = 0;
    while (done < m * DA && got.estimates[done * block] != (T)-7) ++done;
    for (int64_t e = 0; e < m * DA * block; ++e) {
      const T v = got.estimates[e];
      if (e >= done * block) {
        ASSERT_EQ(v, (T)-7) << row.what << " estimate " << e;
      } else if (!row.infinite) {
        ASSERT_TRUE(std::isfinite(v)) << row.what << " estimate " << e;
      }
    }
    // Imputed values: whole blocks of finite values (the imputation step of
    // the failing iteration completed when the parameter step failed), then
    // nothing; the data hold the last block written.
    const int64_t reached = row.infinite ? 0 : done / DA + 1;
    if (row.infinite) {
      EXPECT_FALSE(std::all_of(got.estimates.begin(), got.estimates.begin() + block, [](T v) { return std::isfinite(v); }))
          << "the EM estimate, of data with an infinity";
      EXPECT_EQ(done, 1) << row.what;  // the EM estimate alone
    } else {
      EXPECT_GT(done, 1) << row.what;  // iterations completed first
    }
    for (int64_t k = 0; k < m * s.count; ++k) {
      const T v = got.imputed[k];
      if (k < reached * s.count) ASSERT_TRUE(std::isfinite(v)) << row.what << " imputed " << k;
      else ASSERT_EQ(v, (T)-7) << row.what << " imputed " << k;
    }
    for (int64_t e = 0, k = 0; e < s.n * s.p; ++e)
      if (s.missing[e]) {
        const T v = got.data[e];
        if (reached) ASSERT_EQ(v, got.imputed[(reached - 1) * s.count + k]) << row.what << " data " << e;
        else ASSERT_TRUE(is_mark(v)) << row.what << " data " << e;
        ++k;
      }
  }
}

TEST(MissingValues, ParametersThatStopBeingFiniteFailTheCall) {
  parameters_that_stop_being_finite<double>();
  parameters_that_stop_being_finite<float>();
}

// A prior and start about c for the tests of moved data: means 0.25 i + c
// of deviation sqrt(1.5), a start of means 1.5 i - 2 + c, unit variances and
// covariances 0.25; with `given` false, none (the default start).
template <class T>
void prior_and_start(int64_t p, double c, bool given, Prior &prior, std::vector<T> &init) {
  prior = {given, 2.5, p + 4, std::vector<LD>(p), LMatrix(p, std::vector<LD>(p))};
  init.clear();
  if (!given) return;
  for (int64_t i = 0; i < p; ++i) {
    prior.means[i] = 0.25 * i + c;
    prior.matrix[i][i] = 1.5;
    init.push_back((T)(1.5 * i - 2 + c));
  }
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = i; j < p; ++j) init.push_back(i == j ? (T)1 : (T)0.25);
}

// Data moved by c: the means of every estimate and every imputed value moved
// by c, the covariances the same, in both layouts and precisions (float:
// within the rounding of values near c); from a given start and prior both
// moved by c, and from the default start with EM run to convergence.
template <class T>
void translated() {
  using Far = FarOffsets<T>;
  const double tol = std::is_same_v<T, double> ? 1e-5 : 2e-3;
  const int64_t p = 3, n = 60, m = 2, DA = 3;
  Problem s = make_problem(p, n, 91);
  for (LD &v : s.x) v = Far::on_grid((double)v);
  struct Row {
    const char *what;
    bool given;  // start and prior
    int64_t em;
    T accuracy;
  };
  const Row rows[] = {
      {"given start", true, 5, std::numeric_limits<T>::quiet_NaN()},
      {"default start", false, 400, std::is_same_v<T, double> ? (T)1e-13 : (T)1e-6},
  };
  for (const Row &row : rows) {
    const auto inputs = [&](double c, Prior &prior, std::vector<T> &init) {
      prior_and_start(p, c, row.given, prior, init);
    };
    Prior prior;
    std::vector<T> init;
    inputs(0, prior, init);
    const Outcome<T> want = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, row.em, m, DA, prior, false, 0, row.accuracy, init);
    ASSERT_EQ(want.status, 0) << row.what;
    for (double c : Far::offsets())
      for (int64_t layout : {(int64_t)QST_SS_LAYOUT_BY_OBSERVATION, (int64_t)QST_SS_LAYOUT_BY_VARIABLE}) {
        Problem moved = s;
        for (LD &v : moved.x) v += c;
        inputs(c, prior, init);
        const Outcome<T> got = run<T>(moved, layout, row.em, m, DA, prior, false, 0, row.accuracy, init);
        const std::string what = std::string(row.what) + " offset " + std::to_string(c) + " layout " +
                                 std::to_string(layout);
        ASSERT_EQ(got.status, 0) << what;
        const auto near = [&](double value, double reference, const std::string &which) {
          EXPECT_NEAR(value, reference, tol * (1 + std::fabs(reference)) + std::fabs(c) * std::numeric_limits<T>::epsilon())
              << what << " " << which;
        };
        for (size_t k = 0; k < want.imputed.size(); ++k)
          near(got.imputed[k] - c, want.imputed[k], "imputed " + std::to_string(k));
        const int64_t block = p * (p + 3) / 2;
        for (size_t k = 0; k < want.estimates.size(); ++k)
          near(got.estimates[k] - (k % block < (size_t)p ? c : 0), want.estimates[k], "estimate " + std::to_string(k));
      }
  }
}

TEST(MissingValues, TranslatedData) {
  translated<double>();
  translated<float>();
}

// Data on a grid moved by a few spreads (float 3 to 10, double 30 to 60), as
// near zero as data that need no shift of their own, give every estimate
// and imputed value of the data as given moved by c, to within 5e-14 of the
// spread in double and 2e-6 in float (plus two units in the last place of
// values near c), in 200 observations and in 4099 (float):
// the statistics are raw sums of products of the data less their mean, so
// nothing cancels at any distance from zero (of the data as given they lost
// up to 4e-12 in double and 3e-5 in float).
template <class T>
void moved_by_a_few_spreads() {
  const bool single = std::is_same_v<T, float>;
  const double tol = single ? 2e-6 : 5e-14;
  const int64_t p = 3, m = 2, DA = 3;
  for (int64_t n : single ? std::vector<int64_t>{200, 4099} : std::vector<int64_t>{200}) {
    Problem s = make_problem(p, n, 93);
    for (LD &v : s.x) v = FarOffsets<T>::on_grid((double)v);
    Prior prior;
    const auto inputs = [&](double c, std::vector<T> &init) { prior_and_start(p, c, true, prior, init); };
    std::vector<T> init;
    inputs(0, init);
    const Outcome<T> want = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 5, m, DA, prior, false, 0,
                                   std::numeric_limits<T>::quiet_NaN(), init);
    ASSERT_EQ(want.status, 0);
    for (double spreads : single ? std::vector<double>{3, 4, 5, 7, 10} : std::vector<double>{30, 60}) {
      Problem moved = s;
      for (LD &v : moved.x) v += spreads;
      inputs(spreads, init);
      const Outcome<T> got = run<T>(moved, QST_SS_LAYOUT_BY_OBSERVATION, 5, m, DA, prior, false, 0,
                                    std::numeric_limits<T>::quiet_NaN(), init);
      ASSERT_EQ(got.status, 0);
      const double last = 2 * spreads * std::numeric_limits<T>::epsilon();
      for (size_t k = 0; k < want.imputed.size(); ++k)
        EXPECT_NEAR(got.imputed[k] - spreads, want.imputed[k], tol + last)
            << n << " moved by " << spreads << ", imputed " << k;
      const int64_t block = p * (p + 3) / 2;
      for (size_t k = 0; k < want.estimates.size(); ++k)
        EXPECT_NEAR(got.estimates[k] - (k % block < (size_t)p ? spreads : 0), want.estimates[k], tol + last)
            << n << " moved by " << spreads << ", estimate " << k;
    }
  }
}

TEST(MissingValues, MovedByAFewSpreads) {
  moved_by_a_few_spreads<double>();
  moved_by_a_few_spreads<float>();
}

// Equal inputs give equal outputs; the second call on the data as the first
// left them finds no marks.
TEST(MissingValues, EqualInputsEqualOutputs) {
  const Problem s = make_problem(4, 25, 85);
  const Prior prior{false, 0, 4, std::vector<LD>(4), LMatrix(4, std::vector<LD>(4))};
  const Outcome<double> a = run<double>(s, QST_SS_LAYOUT_BY_OBSERVATION, 3, 2, 2, prior, false);
  const Outcome<double> b = run<double>(s, QST_SS_LAYOUT_BY_OBSERVATION, 3, 2, 2, prior, false);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(std::memcmp(a.imputed.data(), b.imputed.data(), a.imputed.size() * 8), 0);
  EXPECT_EQ(std::memcmp(a.estimates.data(), b.estimates.data(), a.estimates.size() * 8), 0);
  std::vector<double> data = a.data, params = {3, 2, 0, 1, (double)s.count}, imputed(s.count);
  Task<double> task(4, 25, QST_SS_LAYOUT_BY_OBSERVATION, data.data());
  task.edit_int(QST_SS_PARAM_N_MISSING_PARAMS, 5);
  task.edit(QST_SS_PARAM_MISSING_PARAMS, params.data());
  task.edit_int(QST_SS_PARAM_N_IMPUTED, s.count);
  task.edit(QST_SS_PARAM_IMPUTED, imputed.data());
  EXPECT_EQ(_qstdSSMissingValues(task, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, nullptr), QST_SS_ERR_MISSING_COUNT_MISMATCH);
}

// The prior weight of the mean is used as max(0, weight): -3 draws what 0
// draws; a NaN weight makes every parameter NaN, which fails the first
// parameter step.
template <class T>
void prior_weights() {
  const Problem s = make_problem(3, 30, 94);
  const auto with_weight = [&](LD weight) {
    Prior prior{true, weight, 3, {0.5, -1, 2}, LMatrix(3, std::vector<LD>(3))};
    for (int i = 0; i < 3; ++i) prior.matrix[i][i] = 2;
    return run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 5, 2, 2, prior, false);
  };
  const Outcome<T> zero = with_weight(0), negative = with_weight(-3), nan = with_weight(NAN);
  ASSERT_EQ(zero.status, 0);
  ASSERT_EQ(negative.status, 0);
  EXPECT_EQ(std::memcmp(zero.imputed.data(), negative.imputed.data(), zero.imputed.size() * sizeof(T)), 0);
  EXPECT_EQ(std::memcmp(zero.estimates.data(), negative.estimates.data(), zero.estimates.size() * sizeof(T)), 0);
  EXPECT_EQ(nan.status, QST_SS_ERR_PSTEP_FACTOR);
}

TEST(MissingValues, NegativePriorWeightCountsAsZero) {
  prior_weights<double>();
  prior_weights<float>();
}

// What counts as a mark: every bit of the negative quiet NaN pattern.
template <class T>
void marks() {
  using Bits = std::conditional_t<std::is_same_v<T, double>, uint64_t, uint32_t>;
  const Bits sign = (Bits)1 << (sizeof(T) * 8 - 1);
  const Bits quiet = std::bit_cast<Bits>(std::numeric_limits<T>::quiet_NaN());
  struct Row {
    Bits bits;
    bool missing;
  } rows[] = {
      {sign | quiet, true},
      {(Bits)~(Bits)0, true},
      {sign | quiet | 5, true},
      {quiet, false},                        // positive quiet NaN: the runtime's own quiet NaN
      {sign | (quiet & ~(quiet >> 1)) | 1, false},  // negative signalling NaN
      {std::bit_cast<Bits>(-std::numeric_limits<T>::infinity()), false},
  };
  for (const Row &r : rows) {
    // Five observations of two variables, one of them the value under test;
    // one further mark so that a count of 1 or 2 decides.
    std::vector<T> data = {1, 2, 3, 1, 2, 5, 4, 4, 5, 7}, params = {2, 1, 0, 1, 2}, imputed(2);
    data[3] = std::bit_cast<T>(r.bits);
    data[6] = mark<T>(9);
    Task<T> task(2, 5, QST_SS_LAYOUT_BY_OBSERVATION, data.data());
    task.edit_int(QST_SS_PARAM_N_MISSING_PARAMS, 5);
    task.edit(QST_SS_PARAM_MISSING_PARAMS, params.data());
    task.edit_int(QST_SS_PARAM_N_IMPUTED, 2);
    task.edit(QST_SS_PARAM_IMPUTED, imputed.data());
    EXPECT_EQ(missing<T>(task, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, nullptr),
              r.missing ? 0 : QST_SS_ERR_MISSING_COUNT_MISMATCH)
        << std::hex << (uint64_t)r.bits;
  }
}

TEST(MissingValues, MarksByBitPattern) {
  marks<double>();
  marks<float>();
}

template <class T>
void validation() {
  const int64_t p = 2, n = 4;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Fields {
    int64_t p = 2, layout = QST_SS_LAYOUT_BY_OBSERVATION, nParams = 5, nImputed = 2, nEstimates = 10;
    std::vector<T> params = {2, 2, 0, 1, 2};
    bool noParams = false, noNParams = false, noImputed = false, noNImputed = false;
    bool noEstimates = true, noNEstimates = true, noData = false, noCount = false;
    uint64_t method = QST_SS_ALG_MULTIPLE_IMPUTATION;
  };
  struct Row {
    const char *what;
    int32_t status;
    std::function<void(Fields &)> change;
  } rows[] = {
      {"dimension 0", QST_SS_ERR_DIMENSION, [](Fields &f) { f.p = 0; f.layout = 0; f.method = 1; }},
      {"no count", QST_SS_ERR_NOBS, [](Fields &f) { f.noCount = f.noData = true; f.layout = 0; }},
      {"no data", QST_SS_ERR_NULL_DATA, [](Fields &f) { f.noData = true; f.layout = 0; }},
      {"layout with both bits", QST_SS_ERR_LAYOUT, [](Fields &f) { f.layout = 0x30000; f.noParams = true; }},
      {"no parameters", QST_SS_ERR_NULL_MISSING_PARAMS, [](Fields &f) { f.noParams = true; f.noNParams = true; }},
      {"no parameter count", QST_SS_ERR_NULL_MISSING_PARAM_COUNT, [](Fields &f) { f.noNParams = true; f.noNImputed = true; }},
      {"four parameters", QST_SS_ERR_MISSING_PARAM_COUNT, [](Fields &f) { f.nParams = 4; f.noNImputed = true; }},
      {"imputed without length", QST_SS_ERR_NULL_IMPUTED_COUNT, [](Fields &f) { f.noNImputed = true; f.method = 1; }},
      {"imputed length without array", QST_SS_ERR_NULL_IMPUTED, [](Fields &f) { f.noImputed = true; f.method = 1; }},
      {"estimates beside an imputed length without array", QST_SS_ERR_NULL_IMPUTED, [](Fields &f) { f.noImputed = true; f.noEstimates = f.noNEstimates = false; }},
      {"imputed length 0, no estimates", QST_SS_ERR_NO_MISSING_OUTPUT, [](Fields &f) { f.nImputed = 0; f.method = 1; }},
      {"nothing asked for", QST_SS_ERR_NO_MISSING_OUTPUT, [](Fields &f) { f.noImputed = f.noNImputed = true; f.noNEstimates = false; f.method = 1; }},
      {"method", QST_SS_ERR_UNSUPPORTED, [](Fields &f) { f.method = 0x1; f.params[4] = 7; }},
      {"method 0x30 accepted", 0, [](Fields &f) { f.method = 0x30; }},
      {"declared count differs", QST_SS_ERR_MISSING_COUNT_MISMATCH, [](Fields &f) { f.params[4] = 3; f.params[3] = 0; }},
      {"m 0.5", QST_SS_ERR_MISSING_PARAMS, [](Fields &f) { f.params[3] = (T)0.5; }},
      {"m NaN", QST_SS_ERR_MISSING_PARAMS, [nan](Fields &f) { f.params[3] = nan; }},
      {"imputed length", QST_SS_ERR_IMPUTED_COUNT, [](Fields &f) { f.nImputed = 3; f.nEstimates = 7; f.noEstimates = f.noNEstimates = false; }},
      {"estimates length", QST_SS_ERR_MISSING_ESTIMATES_COUNT, [](Fields &f) { f.nEstimates = 9; f.noEstimates = f.noNEstimates = false; }},
      // Products beyond 64 bits match no length.
      {"m times count beyond 64 bits", QST_SS_ERR_IMPUTED_COUNT, [](Fields &f) { f.params[3] = (T)0x1p62; }},
      {"estimates length beyond 64 bits", QST_SS_ERR_MISSING_ESTIMATES_COUNT, [](Fields &f) { f.params[1] = (T)0x1p61; f.noEstimates = f.noNEstimates = false; }},
      {"estimates only, length 0", QST_SS_ERR_NO_MISSING_OUTPUT, [](Fields &f) { f.noImputed = f.noNImputed = true; f.noEstimates = f.noNEstimates = false; f.nEstimates = 0; }},
      {"estimates only", 0, [](Fields &f) { f.noImputed = f.noNImputed = true; f.noEstimates = f.noNEstimates = false; }},
      {"NaN limits take the defaults, 2.9 iterations count 2", 0, [nan](Fields &f) { f.params[0] = nan; f.params[1] = (T)2.9; f.noEstimates = f.noNEstimates = false; }},
      {"lone estimates array ignored", 0, [](Fields &f) { f.noEstimates = false; }},
  };
  for (const Row &r : rows) {
    Fields f;
    r.change(f);
    std::vector<T> data = {1, 2, mark<T>(1), 4, 3, mark<T>(2), 5, 7}, imputed(8, -7), estimates(24, -7);
    int64_t pv = 2, nv = n, layout = QST_SS_LAYOUT_BY_OBSERVATION;
    QstSSTask *task = nullptr;
    ASSERT_EQ(Routines<T>::newTask(&task, &pv, f.noCount ? nullptr : &nv, &layout, f.noData ? nullptr : data.data(),
                                   nullptr, nullptr, 1),
              0);
    pv = f.p;
    layout = f.layout;
    const int64_t nParams = f.nParams, nImputed = f.nImputed, nEstimates = f.nEstimates;
    ASSERT_EQ(editMissing<T>()(task, f.noNParams ? nullptr : &nParams, f.noParams ? nullptr : f.params.data(), nullptr,
                             nullptr, nullptr, nullptr, f.noNImputed ? nullptr : &nImputed,
                             f.noImputed ? nullptr : imputed.data(), f.noNEstimates ? nullptr : &nEstimates,
                             f.noEstimates ? nullptr : estimates.data()),
              0);
    EXPECT_EQ(missing<T>(task, 0, f.method, nullptr), r.status) << r.what;
    if (r.status != 0) {
      for (T v : imputed) ASSERT_EQ(v, (T)-7) << r.what;
      for (T v : estimates) ASSERT_EQ(v, (T)-7) << r.what;
    }
    if (std::string(r.what) == "lone estimates array ignored") {
      EXPECT_EQ(estimates[0], (T)-7);
    }
    __qstSSDeleteTask(&task);
  }
  EXPECT_EQ(missing<T>(nullptr, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, nullptr), QST_SS_ERR_NULL_TASK);
  (void)p;
}

TEST(MissingValues, ValidationOrder) {
  validation<double>();
  validation<float>();
}

// A prior matrix that no data can make positive definite: the first parameter
// step fails, after the first imputation step has written its values; the EM
// estimate stays in the first estimates block; nothing is kept.
template <class T>
void failing_parameter_step() {
  const Problem s = make_problem(3, 20, 88);
  Prior prior{true, 1, 3, std::vector<LD>(3), LMatrix(3, std::vector<LD>(3))};
  for (int i = 0; i < 3; ++i) prior.matrix[i][i] = -1e6;
  const int64_t live = cvn_core_test_live_allocations();
  const Outcome<T> r = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 3, 2, 2, prior, false);
  EXPECT_EQ(r.status, QST_SS_ERR_PSTEP_FACTOR);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  for (int64_t k = 0; k < s.count; ++k) EXPECT_FALSE(is_mark(r.imputed[k])) << k;
  EXPECT_EQ(r.imputed[s.count], (T)-7);
  for (int k = 0; k < 9; ++k) EXPECT_NE(r.estimates[k], (T)-7) << k;
  EXPECT_EQ(r.estimates[9], (T)-7);
}

TEST(MissingValues, FailingParameterStep) {
  failing_parameter_step<double>();
  failing_parameter_step<float>();
}

// A prior of D degrees of freedom and weight D that puts the covariance at
// S0 and the mean at m0 outweighs the observations: every drawn covariance
// lies within 6 standard errors, sqrt(2 / D) of the scale, of S0 (plus what
// the data pull it by, about n / D), every mean within 6 of sqrt(S0 / D) of
// m0, however large D is.  Above n + p + 65536 degrees of freedom the
// Bartlett diagonal is no longer a sum of squared normals (a float sum of
// 2^26 of them falls short by a fifth, and one of 10^15 never ends); the
// double nearest 2^63 and 1100 observations take the posterior's degrees of
// freedom past the 64-bit range.
template <class T>
void strong_prior() {
  const LD S0[2][2] = {{1.13L, 0.49L}, {0.49L, 1.3L}}, m0[2] = {-2, -0.5};
  const struct {
    LD D;
    int64_t n;
  } rows[] = {{3e4L, 30}, {0x1p26L, 30}, {1e15L, 30}, {0x1p63L - 1024, 1100}};
  for (const auto &row : rows) {
    const LD D = row.D;
    if ((LD)(T)D >= 0x1p63L) continue;  // a float rounds it past the 64-bit range
    const Problem s = make_problem(2, row.n, 89);
    Prior prior{true, D, (int64_t)D, {m0[0], m0[1]}, LMatrix(2, std::vector<LD>(2))};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) prior.matrix[i][j] = D * S0[i][j];
    const int64_t live = cvn_core_test_live_allocations();
    const Outcome<T> r = run<T>(s, QST_SS_LAYOUT_BY_OBSERVATION, 3, 1, 3, prior, false);
    ASSERT_EQ(r.status, 0) << (double)D;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
    const LD rounding = std::is_same_v<T, double> ? 1e-9L : 1e-4L;
    const LD spread = 6 * std::sqrt(2 / D) + 40 * s.n / D + rounding;
    for (int64_t b = 0; b < 3; ++b) {
      const T *e = r.estimates.data() + 5 * b;  // m0, m1, S00, S01, S11
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(e[i], (double)m0[i], (double)(6 * std::sqrt(S0[i][i] / D) + 4 * s.n / D + rounding))
            << "mean " << i << " block " << b << " D " << (double)D;
      const int at[3][2] = {{0, 0}, {0, 1}, {1, 1}};
      for (int k = 0; k < 3; ++k) {
        const int i = at[k][0], j = at[k][1];
        EXPECT_NEAR(e[2 + k], (double)S0[i][j], (double)(spread * std::sqrt(S0[i][i] * S0[j][j])))
            << "covariance " << i << j << " block " << b << " D " << (double)D;
      }
    }
    for (T v : r.imputed) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(MissingValues, StrongPriorOfAnyDegreesOfFreedom) {
  strong_prior<double>();
  strong_prior<float>();
}

// Every allocation of a call failed in turn: the call says so and keeps
// nothing.
TEST(MissingValues, AllocationFailureLeaksNothing) {
  const Problem s = make_problem(3, 12, 86);
  const Prior prior{false, 0, 3, std::vector<LD>(3), LMatrix(3, std::vector<LD>(3))};
  int failures = 0;
  for (int k = 1; k < 40; ++k) {
    const int64_t live = cvn_core_test_live_allocations();
    const Outcome<double> r = run<double>(s, QST_SS_LAYOUT_BY_OBSERVATION, 2, 1, 2, prior, false, k);
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << k;
    if (r.status == 0) break;
    EXPECT_TRUE(r.status == QST_SS_ERR_NO_MEMORY || r.status == QST_RC_NO_MEMORY) << k << " " << r.status;
    ++failures;
  }
  EXPECT_GE(failures, 6);
  // No room for the factors' buffer: the call says so too.
  const int64_t live = cvn_core_test_live_allocations();
  {
    const cvn::test::RefuseBlasBuffers refuse;
    EXPECT_EQ(run<double>(s, QST_SS_LAYOUT_BY_OBSERVATION, 2, 1, 2, prior, false).status, QST_SS_ERR_NO_MEMORY);
  }
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

}  // namespace
}  // namespace cvn::test::stats
