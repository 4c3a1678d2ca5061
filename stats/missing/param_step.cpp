// The parameter step of the data-augmentation chain: mean and covariance
// drawn from their normal-inverse-Wishart posterior given the completed data.
//
// Posterior: Lambda_n = Lambda + n S + c (xbar - mu)(xbar - mu)^T with
// c = n kappa / (n + kappa), mu_n = a xbar + b mu with a = n / (n + kappa),
// b = kappa / (n + kappa), kappa_n = kappa + n, nu_n = nu + n.
// Sigma = L (R^T R)^-1 L^T with Lambda_n = L L^T and R the Bartlett factor
// (R(i,i)^2 a chi-square of nu_n - i degrees of freedom, normals left of the
// diagonal), so that Sigma is inverse Wishart
// with nu_n degrees of freedom and scale Lambda_n; mu = mu_n + F z / sqrt
// kappa_n with F = L R^-1, so that mu is normal with covariance
// Sigma / kappa_n.  Matrices are row after row; BLAS sees their transposes.
//
// Parameters drawn with a value that is not a finite number fail as a
// posterior scale that cannot be factored: the host's factorisation may pass
// a NaN pivot, and a scale at the top of the range overflows in the products.
#include <algorithm>

#include "stats/missing/host_blas.h"
#include "stats/missing/missing.h"
#include "cvn_stats.h"

namespace cvn::stats::missing {
namespace {

int gaussian(int method, QstStreamState *stream, int n, double *r) {
  return _qstdRngGaussian(method, stream, n, r, 0.0, 1.0);
}
int gaussian(int method, QstStreamState *stream, int n, float *r) {
  return _qstsRngGaussian(method, stream, n, r, 0.0f, 1.0f);
}
int chi_square(QstStreamState *stream, int64_t k, double *r) {
  return _qstdRngGamma(0, stream, 1, r, 0.5 * (double)k, 0.0, 2.0);
}
int chi_square(QstStreamState *stream, int64_t k, float *r) {
  return _qstsRngGamma(0, stream, 1, r, 0.5f * (float)k, 0.0f, 2.0f);
}

constexpr int64_t kBatch = 1024;

// A chi-square of k degrees of freedom on the Bartlett diagonal is the sum
// of k squared normals while k is at most n + p + kSummedBeyond: every
// posterior of the default prior (nu_n = n + p) and of priors up to that
// many degrees of freedom beyond p.  A larger k comes only from the prior's
// degrees of freedom, a number the caller may make as large as it likes, so
// it is drawn as one gamma variate of shape k / 2 and scale 2 instead: the
// step's cost then stays within what its sizes justify.
constexpr int64_t kSummedBeyond = 65536;

}  // namespace

template <class T>
int32_t param_step(int64_t p, int64_t n, int64_t *nu, T *kappa, T *mu, T *lambda, const T *estimates, T *theta,
                   QstStreamState *stream, int32_t method) {
  const int64_t q = p + 1;
  const T nr = (T)n, total = nr + *kappa;
  const T a = nr / total, b = *kappa / total, c = (nr * *kappa) / total;
  const T *xbar = estimates + 1;
  for (int64_t i = 0; i < p; ++i) {
    const T ci = c * (xbar[i] - mu[i]);
    for (int64_t j = i; j < p; ++j) {
      T v = fused(estimates[(i + 1) * q + j + 1], nr, lambda[i * p + j]);
      v = fused(xbar[j] - mu[j], ci, v);
      lambda[i * p + j] = lambda[j * p + i] = v;
    }
  }
  for (int64_t i = 0; i < p; ++i) mu[i] = fused(a, xbar[i], b * mu[i]);
  *kappa = total;
  if (__builtin_add_overflow(*nu, n, nu)) *nu = INT64_MAX;

  const int64_t pp = p * p;
  T *work = static_cast<T *>(cvn_serv_allocate((size_t)((3 * pp + (p > kBatch ? p : 0)) * (int64_t)sizeof(T)), 128));
  if (!work) return QST_SS_ERR_NO_MEMORY;
  T *F = work, *G = work + pp, *R = work + 2 * pp;
  alignas(64) T buffer[kBatch];
  T *z = p > kBatch ? work + 3 * pp : buffer;
  int32_t status = 0;
  auto draw = [&](int64_t count, auto &&use) {
    for (int64_t done = 0; done < count && status >= 0;) {
      const int64_t k = std::min(kBatch, count - done);
      if (gaussian(method, stream, (int)k, buffer) < 0) {
        status = QST_SS_ERR_PSTEP_DRAW;
        return;
      }
      use(buffer, k);
      done += k;
    }
  };
  const int64_t summed = n + p + kSummedBeyond;
  for (int64_t i = 0; i < p && status >= 0; ++i) {
    T sum = 0;
    const int64_t k = *nu - i;
    if (k <= summed) {
      draw(k, [&](const T *v, int64_t count) {
        for (int64_t j = 0; j < count; ++j) sum = fused(v[j], v[j], sum);
      });
    } else if (chi_square(stream, k, &sum) < 0) {
      status = QST_SS_ERR_PSTEP_DRAW;
    }
    R[i * p + i] = (T)__qstdSqrt((double)sum);
  }
  if (p > 1 && status >= 0) {
    int64_t row = 1, col = 0;
    draw(p * (p - 1) / 2, [&](const T *v, int64_t k) {
      for (int64_t j = 0; j < k; ++j) {
        R[row * p + col] = v[j];
        if (++col == row) ++row, col = 0;
      }
    });
  }
  if (status >= 0) {
    status = gaussian(method, stream, (int)p, z);
    if (status < 0) status = QST_SS_ERR_PSTEP_DRAW;
  }
  if (status >= 0) {
    std::copy(lambda, lambda + pp, F);
    if (const int32_t s = lapack_status(HostBlas<T>::potrf("L", (int)p, F, (int)p), QST_SS_ERR_PSTEP_FACTOR)) {
      status = s;
    } else {
      for (int64_t i = 1; i < p; ++i)
        for (int64_t j = 0; j < i; ++j) F[i * p + j] = 0;
      if (const int32_t t = lapack_status(HostBlas<T>::trtri("U", "N", (int)p, R, (int)p), QST_SS_ERR_PSTEP_INVERT))
        status = t;
    }
  }
  if (status >= 0) {
    HostBlas<T>::trmm("R", "U", "N", "N", (int)p, (int)p, T(1), R, (int)p, F, (int)p);
    for (int64_t j = 0; j < p; ++j) theta[j + 1] = mu[j];
    const T s = (T)(1.0 / __qstdSqrt((double)*kappa));
    HostBlas<T>::gemv("N", (int)p, (int)p, s, F, (int)p, z, T(1), theta + 1);
    HostBlas<T>::syrk("U", "N", (int)p, (int)p, T(1), F, (int)p, T(0), G, (int)p);
    // syrk wrote G[i p + j] for j <= i alone.
    bool finite = all_finite(theta + 1, p);
    for (int64_t i = 0; i < p && finite; ++i) finite = all_finite(G + i * p, i + 1);
    if (!finite) status = QST_SS_ERR_PSTEP_FACTOR;
  }
  if (status >= 0) {
    theta[0] = T(-1);
    for (int64_t j = 0; j < p; ++j) theta[(j + 1) * q] = theta[j + 1];
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j <= i; ++j) theta[(i + 1) * q + j + 1] = theta[(j + 1) * q + i + 1] = G[i * p + j];
  }
  cvn_serv_deallocate(work);
  return status;
}

template int32_t param_step<double>(int64_t, int64_t, int64_t *, double *, double *, double *, const double *,
                                    double *, QstStreamState *, int32_t);
template int32_t param_step<float>(int64_t, int64_t, int64_t *, float *, float *, float *, const float *, float *,
                                   QstStreamState *, int32_t);

}  // namespace cvn::stats::missing
