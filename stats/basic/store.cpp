// The matrix outputs of the basic estimates: cross-product, covariance and
// correlation, written from the work matrix in the caller's matrix layout.
//
// Only the maintained triangle of the work matrix is read: the value of the
// pair (a, b), b <= a, at acc[a * p + b].  Every position of `out` that the
// layout and the variable mask exclude keeps its content; positions are
// always those of the p-variable matrix.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>

#include "cvn_xel.h"
#include "stats/basic/basic.h"
#include "stats/power_of_two.h"

namespace cvn::stats {
namespace {

// Writes value(row, column, c) for every position of the layout, where c is
// the stored value of the pair, row by row and column by column in ascending
// order.  With diagonalLast the full layout writes its diagonal after every
// off-diagonal entry (the correlation reads the diagonal of an in-place
// `acc` until then).
template <class T, class Value>
void write_matrix(int64_t p, const void *mask, int32_t intWidth, T *out, const T *acc,
                  MatrixLayout layout, Value value, bool diagonalLast = false) {
  auto c = [&](int64_t a, int64_t b) { return acc[a * p + b]; };
  auto sel = [&](int64_t i) { return selected(mask, intWidth, i); };
  if (layout.full) {
    for (int64_t i = 0; i < p; ++i) {
      if (!sel(i)) continue;
      for (int64_t j = 0; j <= i; ++j) {
        if (!sel(j) || (j == i && diagonalLast)) continue;
        const T v = value(i, j, c(i, j));
        out[i * p + j] = v;
        out[j * p + i] = v;
      }
    }
    if (diagonalLast)
      for (int64_t i = 0; i < p; ++i)
        if (sel(i)) out[i * (p + 1)] = value(i, i, c(i, i));
  } else if (!layout.upperRows) {
    for (int64_t i = 0; i < p; ++i) {
      if (!sel(i)) continue;
      for (int64_t j = 0; j <= i; ++j)
        if (sel(j)) out[i * (i + 1) / 2 + j] = value(i, j, c(i, j));
    }
  } else {
    for (int64_t i = 0; i < p; ++i) {
      if (!sel(i)) continue;
      const int64_t row = i * p - i * (i - 1) / 2;
      for (int64_t j = i; j < p; ++j)
        if (sel(j)) out[row + (j - i)] = value(i, j, c(j, i));
    }
  }
}

// 1/sqrt in place through the LA slot of the InvSqrt table, with denormals
// kept whatever the thread's mode says; the mode is put back afterwards.
template <class T>
void inv_sqrt_in_place(int64_t p, T *r) {
  using Kernel = void (*)(int, const T *, T *);
  const cvn_xel_kernel *table;
  if constexpr (sizeof(T) == 8)
    table = cvn_xel_kernel_dInvSqrt_ttab;
  else
    table = cvn_xel_kernel_sInvSqrt_ttab;
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  const Kernel kernel = reinterpret_cast<Kernel>(table[XEL_SLOT_LA]);
  for (int64_t i = 0; i < p; i += INT_MAX) kernel((int)std::min<int64_t>(INT_MAX, p - i), r + i, r + i);
  _xelSetMode(saved);
}

}  // namespace

template <class T>
void unpack_matrix(const T *packed, MatrixLayout layout, int64_t p, T *work) {
  if (layout.full) {
    std::copy(packed, packed + p * p, work);
    return;
  }
  for (int64_t i = 0; i < p; ++i) {
    for (int64_t j = 0; j <= i; ++j) {
      // pair (i, j), j <= i: lower rows by row i, upper rows by row j
      const T v = layout.upperRows ? packed[j * p - j * (j - 1) / 2 + (i - j)]
                                   : packed[i * (i + 1) / 2 + j];
      work[i * p + j] = v;
      work[j * p + i] = v;
    }
  }
}

template <class T>
void store_cross_product(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc,
                         MatrixLayout layout, const OutputScale &scale) {
  write_matrix(p, mask, intWidth, out, acc, layout, [&](int64_t a, int64_t b, T c) {
    const int32_t k = scale.of(a, 1, true) + scale.of(b, 1, false);
    return k == 0 ? c : scaled_back(c, (long double)c, k, scale.terms(a, b, true));
  });
}

// f c, the covariance of a pair from its sum of products (f rounded to T),
// formed again in long double where that is not a normal number.
template <class T>
T covariance_of(int64_t a, int64_t b, T c, T f, double factor, const OutputScale &scale) {
  const int32_t k = scale.of(a, 1, false) + scale.of(b, 1, false);
  return scaled_back(f * c, (long double)factor * c, k, scale.terms(a, b, false));
}

template <class T>
void store_covariance(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc, double W,
                      double W2, MatrixLayout layout, const OutputScale &scale) {
  const double factor = covariance_factor(W, W2);
  const T f = (T)factor;
  write_matrix(p, mask, intWidth, out, acc, layout,
               [&](int64_t a, int64_t b, T c) { return covariance_of(a, b, c, f, factor, scale); });
}

template <class T>
void store_correlation(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc, double W,
                       double W2, MatrixLayout layout, T *r, const OutputScale &scale) {
  if (p < 1) return;
  const double factor = covariance_factor(W, W2);
  const T f = (T)factor;
  // Nothing has weight: no correlation at all (and no division by zero to
  // report for it).
  if (W == 0) {
    const T none = std::numeric_limits<T>::quiet_NaN();
    write_matrix(p, mask, intWidth, out, acc, layout, [&](int64_t, int64_t, T) { return none; });
    return;
  }
  // Under negative weights every sum of products has the sign of W: the
  // correlation is that of the sums times the sign (an exact negation).
  const T sign = W < 0 ? T(-1) : T(1);
  // Every variable's diagonal d goes to the kernel, selected or not, as
  // d 2^-w 4^-j in [1/4, 1), and a pair's sum of products c as c 2^-w
  // 2^-(j(a) + j(b)), where 2^w is the weights' own scale (that of their
  // total, under weights; none without): the roundings of
  // (c / sqrt(d(a))) / sqrt(d(b)) where its intermediates are normal
  // numbers (and 2^w an even power), none beyond the range where they
  // would not be, and for data in any units and weights of any common
  // scale the same correlations, bit for bit.  (The diagonal is read until
  // it is written, last.)
  // (Where every d 2^-w lies within 2^+-kPlainScale, j is 0.)
  const int w = scale.weighted && W != 0 && std::isfinite(W) ? binary_exponent(W) : 0;
  // W is a normal number: 2^-w is a double (normal but for w = 1023).
  const double unit = w >= -1023 && w <= 1022 ? normal_power_of_two(-w) : std::ldexp(1.0, -w);
  auto diagonal = [&](int64_t k) { return (double)(sign * acc[k * (p + 1)]) * unit; };
  bool plain = true;
  for (int64_t k = 0; k < p; ++k) plain &= plain_magnitude<T>(diagonal(k));
  auto j = [&](int64_t k) { return plain ? 0 : quarter_exponent(diagonal(k)); };
  for (int64_t k = 0; k < p; ++k) r[k] = plain ? (T)diagonal(k) : (T)std::ldexp(diagonal(k), -2 * j(k));
  inv_sqrt_in_place(p, r);
  // (The plain scale, the common one, in a loop of its own, free of the
  // exponents.)
  auto correlations = [&](auto plainScale) {
    write_matrix(
        p, mask, intWidth, out, acc, layout,
        [&](int64_t a, int64_t b, T c) {
          if (a == b) return covariance_of(a, a, c, f, factor, scale);
          const double scaled = (double)(sign * c) * unit;
          return (r[a] * (T)(plainScale ? scaled : std::ldexp(scaled, -(j(a) + j(b))))) * r[b];
        },
        /*diagonalLast=*/true);
  };
  if (plain)
    correlations(std::true_type{});
  else
    correlations(std::false_type{});
}

#define INSTANTIATE(T)                                                                         \
  template void unpack_matrix<T>(const T *, MatrixLayout, int64_t, T *);                       \
  template void store_cross_product<T>(int64_t, const void *, int32_t, T *, T *, MatrixLayout, \
                                       const OutputScale &);                                   \
  template void store_covariance<T>(int64_t, const void *, int32_t, T *, T *, double, double,  \
                                    MatrixLayout, const OutputScale &);                        \
  template void store_correlation<T>(int64_t, const void *, int32_t, T *, T *, double, double, \
                                     MatrixLayout, T *, const OutputScale &);
INSTANTIATE(double)
INSTANTIATE(float)
#undef INSTANTIATE

}  // namespace cvn::stats
