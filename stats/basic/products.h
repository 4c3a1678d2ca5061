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

// One block of R rows by C columns (2, or 1 for the last row of an odd p
// against itself) of add_products over observations j0 .. j1 - 1.  A block
// keeps eight vectors of sums, as many as the products in flight need (one
// sum a product would leave each to wait on the one before): the block of
// four rows by two keeps one an entry, a smaller block S = 8 / (R C), vector
// v of the observations from j0 going into sum v mod S.  c holds the R C S
// sums, entry (r, q) from (r C + q) S on; with `last` the S sums of each
// entry are then added pairwise in a fixed order into c[2 r + q], where the
// block of four rows by two keeps its entries.
template <int R, int C, class SA, class SB>
[[gnu::always_inline]] inline void product_block(const SA *const *a, const SB *const *b, int64_t j0, int64_t j1,
                                                 V *c, bool last) {
  constexpr int S = 8 / (R * C);
  V acc[8];
#pragma GCC unroll 8
  for (int e = 0; e < 8; ++e) acc[e] = c[e];
  // Vector j of the observations into sum t of every entry.
  auto step = [&](int t, int64_t j) [[gnu::always_inline]] {
    V y[C];
#pragma GCC unroll 2
    for (int q = 0; q < C; ++q) y[q] = load(b[q] + j);
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      const V x = load(a[r] + j);
#pragma GCC unroll 2
      for (int q = 0; q < C; ++q) acc[(r * C + q) * S + t] = mul_add(x, y[q], acc[(r * C + q) * S + t]);
    }
  };
  int64_t j = j0;
  for (; j + S * kLanes <= j1; j += S * kLanes) {
#pragma GCC unroll 8
    for (int t = 0; t < S; ++t) step(t, j + t * kLanes);
  }
#pragma GCC unroll 8
  for (int t = 0; t < S - 1; ++t)
    if (j < j1) {
      step(t, j);
      j += kLanes;
    }
  if (last && S > 1) {
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
      for (int q = 0; q < C; ++q) {
        const V *e = acc + (r * C + q) * S;
        if constexpr (S == 2) c[2 * r + q] = e[0] + e[1];
        else if constexpr (S == 4) c[2 * r + q] = (e[0] + e[1]) + (e[2] + e[3]);
        else c[2 * r + q] = ((e[0] + e[1]) + (e[2] + e[3])) + ((e[4] + e[5]) + (e[6] + e[7]));
      }
    return;
  }
#pragma GCC unroll 8
  for (int e = 0; e < 8; ++e) c[e] = acc[e];
}

// C[k * ldc + i] += sum over j < len of A[k * lda + j] B[i * ldb + j], for
// every i <= k < p: the lower triangle (row k, column i) of the products of
// the rows of A with the rows of B.  Blocks of four rows (two or one at the
// end) by two columns (a column past the last repeats it and drops the
// result; the last row of an odd p takes its own column alone), in double.
// Each sum of an entry takes its observations in order, and the sums and
// their lanes are added in a fixed order at the end, so the result does not
// depend on how the rows are walked: with few variables (but more than one
// block), the rows are taken kSegment observations at a time (a multiple of
// eight vectors, so that every vector goes into the same sum either way),
// so that the rows of a block stay in the first-level cache while every
// block passes over them.
template <class SA, class SB, class U>
void add_products(int64_t p, int64_t len, const SA *A, int64_t lda, const SB *B, int64_t ldb,
                  U *C, int64_t ldc) {
  constexpr int64_t kSegment = 256, kMaxBlocks = 64;
  static_assert(kSegment % (8 * kLanes) == 0);
  const int64_t vlen = len / kLanes * kLanes;
  // The entry of rows ar and bq, its sum in `lanes`, takes the observations
  // past the last full vector and goes into the matrix element e.
  auto add_entry = [&](const SA *ar, const SB *bq, V lanes, U &e) {
    double s = sum(lanes);
    for (int64_t j = vlen; j < len; ++j) s = mul_add((double)ar[j], (double)bq[j], s);
    e = (U)((double)e + s);
  };
  if (p == 1) {  // one entry, the block of one row and column, in one run
    const SA *a[1] = {A};
    const SB *b[1] = {B};
    V c[8] = {};
    product_block<1, 1>(a, b, 0, vlen, c, true);
    add_entry(A, B, c[0], C[0]);
    return;
  }
  auto height = [&](int64_t k0) -> int64_t { return p - k0 >= 4 ? 4 : p - k0 >= 2 ? 2 : 1; };
  int64_t blocks = 0;
  for (int64_t k0 = 0; k0 < p; k0 += height(k0)) blocks += (std::min(k0 + height(k0) - 1, p - 1) + 2) / 2;
  const int64_t segment = blocks > 1 && blocks <= kMaxBlocks ? kSegment : vlen;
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
        const bool last = j1 == vlen;
        if (R == 4)
          product_block<4, 2>(a, b, j0, j1, c, last);
        else if (R == 2)
          product_block<2, 2>(a, b, j0, j1, c, last);
        else if (i0 < k0)
          product_block<1, 2>(a, b, j0, j1, c, last);
        else
          product_block<1, 1>(a, b, j0, j1, c, last);
        if (!last) continue;
        // Last segment: the entries into the matrix.
        for (int64_t r = 0; r < R; ++r)
          for (int64_t q = 0; q < 2 && i0 + q <= k0 + r && i0 + q < p; ++q)
            add_entry(a[r], b[q], c[2 * r + q], C[(k0 + r) * ldc + i0 + q]);
      }
    }
    if (j1 >= vlen) break;
  }
}

}  // namespace cvn::stats
