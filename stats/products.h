// Two blocks of data movement and arithmetic shared by the kernels and the
// worker of the basic estimates: observations stored by observation turned
// into rows by variable, and the sums of products of rows that make the
// cross-product matrices.  Both work in double whatever the data's type.
#pragma once

#include <algorithm>
#include <cstdint>

#include "stats/lanes.h"

namespace cvn::stats {

// Variables g0 .. g1 - 1 of observations a .. a + len - 1 of data stored by
// observation (stride elements apart) into rows of X, ld apart, widened to
// double: X[(i - g0) * ld + j] is variable i of observation a + j.  Square
// blocks of lanes are turned over in registers.
template <class T>
void gather_rows(const T *data, int64_t stride, int64_t a, int64_t len, int64_t g0, int64_t g1,
                 double *X, int64_t ld) {
  constexpr int64_t L = kLanes;
  const int64_t m = g1 - g0;
  const T *base = data + a * stride + g0;
  int64_t j = 0;
  for (; j + L <= len; j += L) {
    int64_t i = 0;
    for (; i + L <= m; i += L) {
      const T *r = base + j * stride + i;
#if CVN_XEL_AVX2
      const __m256d r0 = load(r).v, r1 = load(r + stride).v, r2 = load(r + 2 * stride).v,
                    r3 = load(r + 3 * stride).v;
      const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1),
                    t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
      _mm256_storeu_pd(X + i * ld + j, _mm256_permute2f128_pd(t0, t2, 0x20));
      _mm256_storeu_pd(X + (i + 1) * ld + j, _mm256_permute2f128_pd(t1, t3, 0x20));
      _mm256_storeu_pd(X + (i + 2) * ld + j, _mm256_permute2f128_pd(t0, t2, 0x31));
      _mm256_storeu_pd(X + (i + 3) * ld + j, _mm256_permute2f128_pd(t1, t3, 0x31));
#else
      const __m128d r0 = load(r).v, r1 = load(r + stride).v;
      _mm_storeu_pd(X + i * ld + j, _mm_unpacklo_pd(r0, r1));
      _mm_storeu_pd(X + (i + 1) * ld + j, _mm_unpackhi_pd(r0, r1));
#endif
    }
    for (; i < m; ++i)
      for (int64_t q = 0; q < L; ++q) X[i * ld + j + q] = (double)base[(j + q) * stride + i];
  }
  for (; j < len; ++j)
    for (int64_t i = 0; i < m; ++i) X[i * ld + j] = (double)base[j * stride + i];
}

// sums[i] += the sum of A[i * lda + j] over j < len, i < p, in double.
template <class SA>
void add_row_sums(int64_t p, int64_t len, const SA *A, int64_t lda, double *sums) {
  const int64_t vlen = len / kLanes * kLanes;
  for (int64_t i = 0; i < p; ++i) {
    const SA *a = A + i * lda;
    V v = V(0.0);
    for (int64_t j = 0; j < vlen; j += kLanes) v = v + load(a + j);
    double s = sum(v);
    for (int64_t j = vlen; j < len; ++j) s += (double)a[j];
    sums[i] += s;
  }
}

// One block of R rows by two columns of add_products over observations
// j0 .. j1 - 1: c holds its 2 R lane sums.
template <int R, class SA, class SB>
inline void product_block(const SA *const *a, const SB *const *b, int64_t j0, int64_t j1, V *c) {
  V acc[R][2];
  for (int r = 0; r < R; ++r) acc[r][0] = c[2 * r], acc[r][1] = c[2 * r + 1];
  for (int64_t j = j0; j < j1; j += kLanes) {
    const V y0 = load(b[0] + j), y1 = load(b[1] + j);
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      const V x = load(a[r] + j);
      acc[r][0] = mul_add(x, y0, acc[r][0]);
      acc[r][1] = mul_add(x, y1, acc[r][1]);
    }
  }
  for (int r = 0; r < R; ++r) c[2 * r] = acc[r][0], c[2 * r + 1] = acc[r][1];
}

// C[k * ldc + i] += sum over j < len of A[k * lda + j] B[i * ldb + j], for
// every i <= k < p: the lower triangle (row k, column i) of the products of
// the rows of A with the rows of B.  Blocks of four rows (two or one at the
// end) by two columns (a column past the last repeats it and drops the
// result), in double.  Each lane of an entry's sum takes its observations in
// order, and the lanes are added in a fixed order at the end, so the result
// does not depend on how the rows are walked: with few variables, the rows
// are taken kSegment observations at a time, so that the rows of a block
// stay in the first-level cache while every block passes over them.
template <class SA, class SB, class U>
void add_products(int64_t p, int64_t len, const SA *A, int64_t lda, const SB *B, int64_t ldb,
                  U *C, int64_t ldc) {
  constexpr int64_t kSegment = 256, kMaxBlocks = 64;
  const int64_t vlen = len / kLanes * kLanes;
  auto height = [&](int64_t k0) -> int64_t { return p - k0 >= 4 ? 4 : p - k0 >= 2 ? 2 : 1; };
  int64_t blocks = 0;
  for (int64_t k0 = 0; k0 < p; k0 += height(k0)) blocks += (std::min(k0 + height(k0) - 1, p - 1) + 2) / 2;
  const int64_t segment = blocks <= kMaxBlocks ? kSegment : vlen;
  V keep[kMaxBlocks * 8];
  for (int64_t j0 = 0; j0 < vlen || j0 == 0; j0 += segment) {
    const int64_t j1 = std::min(j0 + segment, vlen);
    int64_t blk = 0;
    for (int64_t k0 = 0; k0 < p; k0 += height(k0)) {
      const int64_t R = height(k0);
      const SA *a[4];
      for (int64_t r = 0; r < R; ++r) a[r] = A + (k0 + r) * lda;
      for (int64_t i0 = 0; i0 < k0 + R && i0 < p; i0 += 2, ++blk) {
        const SB *b[2] = {B + i0 * ldb, B + std::min(i0 + 1, p - 1) * ldb};
        V *c = keep + (segment == vlen ? 0 : 8 * blk);
        if (j0 == 0) std::fill(c, c + 8, V(0.0));
        if (R == 4)
          product_block<4>(a, b, j0, j1, c);
        else if (R == 2)
          product_block<2>(a, b, j0, j1, c);
        else
          product_block<1>(a, b, j0, j1, c);
        if (j1 < vlen) continue;
        // Last segment: the lanes, the observations past the last full
        // vector, and into the matrix.
        for (int64_t r = 0; r < R; ++r)
          for (int64_t q = 0; q < 2 && i0 + q <= k0 + r && i0 + q < p; ++q) {
            double s = sum(c[2 * r + q]);
            for (int64_t j = vlen; j < len; ++j) s = mul_add((double)a[r][j], (double)b[q][j], s);
            U &e = C[(k0 + r) * ldc + i0 + q];
            e = (U)((double)e + s);
          }
      }
    }
    if (j1 >= vlen) break;
  }
}

}  // namespace cvn::stats
