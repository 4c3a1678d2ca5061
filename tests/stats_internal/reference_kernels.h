// Plain long-double kernels that follow the basic-kernel contract, one
// observation at a time: the oracle of the library's kernels, and a table
// of their own on which the driver's roads for every method, layout and
// matrix are tested apart from the library's kernels.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "stats/basic/kernels.h"

namespace cvn::test::stats {

using ld = long double;

// Computes weighted means, raw moments, central sums and cross-products in long double, continuing
// from whatever the caller's arrays and weight cell hold. Each kernel loads that state, folds in
// observations first to end - 1 for variables v0 to v1 - 1, and rounds to T only when storing, so
// a block can be processed in several calls. One family updates running means; the other adds up
// powers and divides at the end. An entry number from 0 to 63 selects family, layout, weighting
// and level at compile time, and the table is built from those numbers.
struct KernelArgs {
  int64_t first, end, varStride, v0, v1, obsStride;
  bool byObs;
  // Here i is the variable and j the observation: with obsStride 5, variable 2 of observation 3 is
  // at 3 * 5 + 2 = 17.
  ld x(const void *data, bool dbl, int64_t i, int64_t j) const {
    const int64_t at = byObs ? j * obsStride + i : i * varStride + j;
    return dbl ? (ld) static_cast<const double *>(data)[at] : (ld) static_cast<const float *>(data)[at];
  }
};

// One-pass: running means, raw moments and central sums, observation by
// observation (levels: 0 s0; 1 s0 s4; 2 s0 s1 s4; 3 s0..s6), and the
// co-deviation sums when crossProducts.
template <class T, bool ByObs, bool Weighted, int Level, bool CrossProducts>
int32_t onepass_reference(int64_t first, int64_t end, int64_t varStride, int64_t v0, int64_t v1,
                          int64_t obsStride, const T *data, const T *weights, int64_t,
                          double *cell, T *s0, T *s1, T *s2, T *s3, T *s4, T *s5, T *s6,
                          T *matrix) {
  // A zero weight while W is still 0 would make Wn 0 and the divisions 0/0. Once W is positive, a
  // zero weight adds nothing. A NaN weight compares unequal to 0 and is not skipped.
  if constexpr (Weighted)
    while (first < end && weights[first] == 0) ++first;
  if (first >= end) return 0;
  T *s[7] = {s0, s1, s2, s3, s4, s5, s6};
  // Slots that are not kept are neither read nor written.
  const bool kept[7] = {true, Level >= 2, Level == 3, Level == 3, Level >= 1, Level == 3, Level == 3};
  const int64_t p = v1;
  std::vector<ld> a[7];
  for (int k = 0; k < 7; ++k)
    if (kept[k])
      for (int64_t i = 0; i < p; ++i) a[k].push_back(i >= v0 ? (ld)s[k][i] : 0);
  std::vector<ld> cp(CrossProducts ? p * p : 0);
  // Only the lower triangle is used. The caller's rows are obsStride apart in both layouts, while
  // cp packs them p apart.
  if (CrossProducts)
    for (int64_t k = v0; k < v1; ++k)
      for (int64_t i = v0; i <= k; ++i) cp[k * p + i] = matrix[k * obsStride + i];
  ld W = cell[0], W2 = cell[1];
  std::vector<ld> d(p);
  for (int64_t j = first; j < end; ++j) {
    const ld w = Weighted ? (ld)weights[j] : 1, Wn = W + w;
    for (int64_t i = v0; i < v1; ++i) {
      const ld x = ByObs ? (ld)data[j * obsStride + i] : (ld)data[i * varStride + j];
      const ld di = d[i] = x - a[0][i];
      // Copies from before this observation, because the higher sums need the old lower ones. For
      // x = 2, 4 with weights 1, 3 the second step has di = 2, W = 1, Wn = 4 and gives S2 = 3, S3
      // = -3, S4 = 5.25, mean 3.5.
      const ld S2 = kept[4] ? a[4][i] : 0, S3 = kept[5] ? a[5][i] : 0;
      if (kept[6])
        a[6][i] += di * di * di * di * w * W * (W * W - W * w + w * w) / (Wn * Wn * Wn) +
                   6 * di * di * w * w * S2 / (Wn * Wn) - 4 * di * w * S3 / Wn;
      if (kept[5]) a[5][i] += di * di * di * w * W * (W - w) / (Wn * Wn) - 3 * di * w * S2 / Wn;
      if (kept[4]) a[4][i] += di * di * w * W / Wn;
      // With W = 0 this replaces the incoming mean by x, but the central sums are added to, so
      // they must start at 0.
      a[0][i] += di * w / Wn;
      ld power = x;
      for (int k = 1; k <= 3; ++k) {
        power *= x;
        if (kept[k]) a[k][i] += (power - a[k][i]) * w / Wn;
      }
    }
    // Uses the deviations from the old means saved in d and the old W, so it must run before W
    // advances. The diagonal grows by the same amount as s4.
    if (CrossProducts)
      for (int64_t k = v0; k < v1; ++k)
        for (int64_t i = v0; i <= k; ++i) cp[k * p + i] += d[k] * d[i] * w * W / Wn;
    W = Wn;
    W2 += w * w;
  }
  for (int k = 0; k < 7; ++k)
    if (kept[k])
      for (int64_t i = v0; i < v1; ++i) s[k][i] = (T)a[k][i];
  if (CrossProducts)
    for (int64_t k = v0; k < v1; ++k)
      for (int64_t i = v0; i <= k; ++i) matrix[k * obsStride + i] = (T)cp[k * p + i];
  cell[0] = (double)W;
  cell[1] = (double)W2;
  return 0;
}

// Direct power sums (s0..s_level: weighted means of x^1..x^(level+1)) and
// given-mean sums (s4.. about the given mean s0, plus the direct slots
// s1..s3 at level 3).
template <class T, bool GivenMean, bool ByObs, bool Weighted, int Level>
int32_t power_reference(int64_t first, int64_t end, int64_t varStride, int64_t v0, int64_t v1,
                        int64_t obsStride, const T *data, const T *weights, int64_t,
                        double *cell, T *s0, T *s1, T *s2, T *s3, T *s4, T *s5, T *s6, T *) {
  T *s[7] = {s0, s1, s2, s3, s4, s5, s6};
  bool means[4] = {}, sums[7] = {};
  if (!GivenMean) {
    for (int k = 0; k <= Level; ++k) means[k] = true;
  } else {
    sums[4] = true;
    sums[5] = Level >= 1;
    sums[6] = Level >= 2;
    // Level 3 adds the raw moments s1 to s3 to the three central sums; s0 is the given mean and is
    // never written in this mode.
    if (Level == 3) means[1] = means[2] = means[3] = sums[6] = sums[5] = true;
  }
  ld W = cell[0], W2 = cell[1];
  const ld W0 = W;
  std::vector<ld> a[7];
  // Turns stored means back into sums: mean 2 at weight 3 becomes 6, and a new x = 6 of weight 1
  // then gives 12 / 4 = 3. At weight 0 the contents are taken as they are, so they must start at
  // 0. Entries below v0 are read as well, but not written back.
  for (int k = 0; k < 7; ++k)
    for (int64_t i = 0; i < v1; ++i)
      a[k].push_back((k < 4 && means[k]) || sums[k] ? (ld)s[k][i] * (k < 4 && W0 > 0 ? W0 : 1) : 0);
  for (int64_t j = first; j < end; ++j) {
    const ld w = Weighted ? (ld)weights[j] : 1;
    for (int64_t i = v0; i < v1; ++i) {
      const ld x = ByObs ? (ld)data[j * obsStride + i] : (ld)data[i * varStride + j];
      ld power = w;
      for (int k = 0; k < 4; ++k) {
        power *= x;
        if (means[k]) a[k][i] += power;
      }
      // s0 is stored to only after the loop, so it stays fixed here. Since power is multiplied by
      // dev before use, s4 receives w * dev^2.
      const ld dev = x - (ld)s0[i];
      power = w * dev;
      for (int k = 4; k < 7; ++k) {
        power *= dev;
        if (sums[k]) a[k][i] += power;
      }
    }
    W += w;
    W2 += w * w;
  }
  for (int64_t i = v0; i < v1; ++i) {
    // Dividing only here means zero weights need no skipping; the test on W avoids 0/0 when
    // nothing has weight.
    for (int k = 0; k < 4; ++k)
      if (means[k]) s[k][i] = (T)(W > 0 ? a[k][i] / W : a[k][i]);
    for (int k = 4; k < 7; ++k)
      if (sums[k]) s[k][i] = (T)a[k][i];
  }
  cell[0] = (double)W;
  cell[1] = (double)W2;
  return 0;
}

// Below 32, bit 4 is the layout, bit 3 weighting, bits 2-1 the level and bit 0 cross-products: 29
// is by observation, weighted, level 2, with cross-products. From 32 on, bit 3 is the layout, bit
// 2 weighting and bits 1-0 the level, with given means from 48: 54 is given-mean, by variable,
// weighted, level 2.
template <class T, int E>
int32_t reference_kernel(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f,
                         const T *data, const T *w, int64_t r, double *cell, T *s0, T *s1, T *s2,
                         T *s3, T *s4, T *s5, T *s6, T *m) {
  if constexpr (E < 32)
    return onepass_reference<T, (E >> 4 & 1) != 0, (E >> 3 & 1) != 0, (E >> 1) & 3, (E & 1) != 0>(
        a, b, c, d, e, f, data, w, r, cell, s0, s1, s2, s3, s4, s5, s6, m);
  else
    return power_reference<T, (E >= 48), (E >> 3 & 1) != 0, (E >> 2 & 1) != 0, E & 3>(
        a, b, c, d, e, f, data, w, r, cell, s0, s1, s2, s3, s4, s5, s6, m);
}

// The sequence must run from 0 to 63 in order for each position to match its entry number; a
// shorter one still compiles and leaves the remaining entries value-initialized.
template <class T, size_t... E>
constexpr std::array<QstSSBasicKernel<T>, 64> reference_table(std::index_sequence<E...>) {
  return {reference_kernel<T, (int)E>...};
}

}  // namespace cvn::test::stats
