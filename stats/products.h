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

// C[k * ldc + i] += sum over j < len of A[k * lda + j] B[i * ldb + j], for
// every i <= k < p: the lower triangle (row k, column i) of the products of
// the rows of A with the rows of B.  Four rows by two columns at a time
// (a block past the last row or column repeats it and drops the result),
// in double.  Each lane of an entry's sum takes its observations in order,
// and the lanes are added in a fixed order at the end, so the result does
// not depend on how the rows are walked: with few variables, the rows are
// taken kSegment observations at a time, so that the rows of a block stay
// in the first-level cache while every block passes over them.
template <class SA, class SB, class U>
void add_products(int64_t p, int64_t len, const SA *A, int64_t lda, const SB *B, int64_t ldb,
                  U *C, int64_t ldc) {
  constexpr int64_t kSegment = 256, kMaxBlocks = 64;
  const int64_t vlen = len / kLanes * kLanes;
  int64_t blocks = 0;
  for (int64_t k0 = 0; k0 < p; k0 += 4) blocks += (std::min(k0 + 3, p - 1) + 2) / 2;
  const int64_t segment = blocks <= kMaxBlocks ? kSegment : vlen;
  V keep[kMaxBlocks * 8];
  auto rows = [&](int64_t k0, int64_t i0, const SA **a, const SB **b) {
    for (int64_t r = 0; r < 4; ++r) a[r] = A + std::min(k0 + r, p - 1) * lda;
    b[0] = B + i0 * ldb;
    b[1] = B + std::min(i0 + 1, p - 1) * ldb;
  };
  for (int64_t j0 = 0; j0 < vlen || j0 == 0; j0 += segment) {
    const int64_t j1 = std::min(j0 + segment, vlen);
    int64_t blk = 0;
    for (int64_t k0 = 0; k0 < p; k0 += 4)
      for (int64_t i0 = 0; i0 <= k0 + 3 && i0 < p; i0 += 2, ++blk) {
        const SA *a[4];
        const SB *b[2];
        rows(k0, i0, a, b);
        V *c = keep + (segment == vlen ? 0 : 8 * blk);
        if (j0 == 0) std::fill(c, c + 8, V(0.0));
        V c00 = c[0], c01 = c[1], c10 = c[2], c11 = c[3], c20 = c[4], c21 = c[5], c30 = c[6],
          c31 = c[7];
        for (int64_t j = j0; j < j1; j += kLanes) {
          const V y0 = load(b[0] + j), y1 = load(b[1] + j);
          V x = load(a[0] + j);
          c00 = mul_add(x, y0, c00);
          c01 = mul_add(x, y1, c01);
          x = load(a[1] + j);
          c10 = mul_add(x, y0, c10);
          c11 = mul_add(x, y1, c11);
          x = load(a[2] + j);
          c20 = mul_add(x, y0, c20);
          c21 = mul_add(x, y1, c21);
          x = load(a[3] + j);
          c30 = mul_add(x, y0, c30);
          c31 = mul_add(x, y1, c31);
        }
        c[0] = c00, c[1] = c01, c[2] = c10, c[3] = c11, c[4] = c20, c[5] = c21, c[6] = c30,
        c[7] = c31;
        if (j1 < vlen) continue;
        // Last segment: the lanes, the observations past the last full
        // vector, and into the matrix.
        double s[4][2];
        for (int64_t r = 0; r < 4; ++r)
          for (int64_t q = 0; q < 2; ++q) {
            s[r][q] = sum(c[2 * r + q]);
            for (int64_t j = vlen; j < len; ++j) s[r][q] = mul_add((double)a[r][j], (double)b[q][j], s[r][q]);
          }
        for (int64_t r = 0; r < 4 && k0 + r < p; ++r)
          for (int64_t q = 0; q < 2 && i0 + q <= k0 + r && i0 + q < p; ++q) {
            U &e = C[(k0 + r) * ldc + i0 + q];
            e = (U)((double)e + s[r][q]);
          }
      }
    if (j1 >= vlen) break;
  }
}

}  // namespace cvn::stats
