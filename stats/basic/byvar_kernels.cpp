// Basic-estimate kernels for data stored by variable without cross-products,
// every method: one-pass (table entries 0, 2, 4, 6, 8, 10, 12, 14), direct
// (32 to 39) and given-mean (48 to 55), double and float.
//
// Each variable's observations are contiguous, so the kernel takes the
// variables one at a time and folds each one's part of the block in tiles of
// kTile observations (fold.h): a stretch of the block at a time, one
// variable after the other, so that each variable's values are read as one
// long run while the tile weights of the stretch are summed once for all.
// A variable's results therefore do not depend on the other variables.
//
// Every accumulator, the running weight included, is held in double in both
// precisions while the block is folded; the float kernels round to float
// only when they store their results.  Counts are therefore exact up to 2^53
// and the float means do not stall after 2^24 observations.
//
// Rather than folding one observation at a time in the element type, the
// kernels fold tiles (fold.h) in double; the running means of the
// direct and given-mean methods move by a shift, never passing through a
// sum times W and back (so a call that adds nothing leaves them as they
// were); and every observation of weight zero is left out, wherever it
// stands (so a zero weight beside an infinite value gives no NaN, and
// where a thread's block begins changes nothing).
#include <algorithm>

#include "stats/basic/fold.h"
#include "stats/basic/kernels.h"

namespace cvn::stats {
namespace {

constexpr int64_t kTile = 512;        // observations per tile
constexpr int64_t kStretch = 16384;   // observations read per variable in one run
constexpr int64_t kChunk = 64;        // variables whose accumulators live on the stack

template <class T, bool Weighted, Keeps K>
int32_t byvar_kernel(const Block<T> &b, int64_t first, int64_t end, int64_t v0, int64_t v1,
                     double *cell, T *const *s, const SlotLows *lows) {
  if (!begin_block<T, Weighted>(b, first, end, v0, v1, cell)) return 0;
  double W = cell[0], W2 = cell[1];
  for (int64_t c0 = v0; c0 < v1; c0 += kChunk) {
    const int64_t c1 = std::min(c0 + kChunk, v1);
    Acc acc[kChunk];
    for (int64_t i = c0; i < c1; ++i) acc[i - c0] = load_acc<T, K>(s, i, lows);
    W = cell[0];
    W2 = cell[1];
    for (int64_t a0 = first; a0 < end; a0 += kStretch) {
      const int64_t a1 = std::min(a0 + kStretch, end);
      double Wt[kStretch / kTile], W2t[kStretch / kTile];
      for (int64_t a = a0, t = 0; a < a1; a += kTile, ++t)
        tile_weight<T, Weighted>(b, a, std::min(kTile, a1 - a), Wt[t], W2t[t]);
      for (int64_t i = c0; i < c1; ++i) {
        const double g = K.given ? (double)s[0][i] : 0.0;
        const T *x = b.data + i * b.n + a0;
        double Wi = W;
        // The variable's running means go from tile to tile in registers.
        PowerLanes<K> R, Lo;
        if constexpr (K.raw != 0) means_before<Weighted, K>(acc[i - c0], x, b.weights_from(a0), Wi, R, Lo);
        for (int64_t a = a0, t = 0; a < a1; a += kTile, ++t) {
          // A variable alone is read as one run from the start of the
          // block to its end, and fetched far ahead; beside others, each
          // stretch is a run of its own.
          const int64_t ahead = c1 - c0 == 1 ? std::min(kPrefetchFar, end - a) : kPrefetchNear;
          fold_carried<Weighted, K, false>(acc[i - c0], R, Lo, b.data + i * b.n + a, b.weights_from(a),
                                           std::min(kTile, a1 - a), Wi, Wt[t], W2t[t], g, a == first, nullptr,
                                           nullptr, ahead);
          Wi += Wt[t];
        }
      }
      for (int64_t t = 0; t * kTile < a1 - a0; ++t) {
        W += Wt[t];
        W2 += W2t[t];
      }
    }
    for (int64_t i = c0; i < c1; ++i) store_acc<T, K>(s, i, acc[i - c0], lows);
  }
  cell[0] = W;
  cell[1] = W2;
  return 0;
}

}  // namespace
}  // namespace cvn::stats

#define BYVAR_KERNEL(t, T, name, Wname, weighted, keeps, level)                              \
  extern "C" int32_t __qst##t##SSBasicKernel_##name##_ByVar_##Wname##_M##level(                \
      int64_t first, int64_t end, int64_t n, int64_t v0, int64_t v1, int64_t stride,           \
      const T *data, const T *weights, int64_t reserved, double *cell, T *s0, T *s1, T *s2,    \
      T *s3, T *s4, T *s5, T *s6, T *) {                                                       \
    T *const s[7] = {s0, s1, s2, s3, s4, s5, s6};                                              \
    return cvn::stats::byvar_kernel<T, weighted, cvn::stats::keeps(level - 1)>(                \
        cvn::stats::Block<T>{data, weights, n, stride}, first, end, v0, v1, cell, s,           \
        cvn::stats::kernel_lows(reserved));                                                    \
  }
#define BYVAR_LEVELS(t, T, name, keeps)                                                            \
  BYVAR_KERNEL(t, T, name, Unw, false, keeps, 1)                                                   \
  BYVAR_KERNEL(t, T, name, Unw, false, keeps, 2)                                                   \
  BYVAR_KERNEL(t, T, name, Unw, false, keeps, 3)                                                   \
  BYVAR_KERNEL(t, T, name, Unw, false, keeps, 4)                                                   \
  BYVAR_KERNEL(t, T, name, Wtd, true, keeps, 1)                                                    \
  BYVAR_KERNEL(t, T, name, Wtd, true, keeps, 2)                                                    \
  BYVAR_KERNEL(t, T, name, Wtd, true, keeps, 3)                                                    \
  BYVAR_KERNEL(t, T, name, Wtd, true, keeps, 4)
#define BYVAR_METHODS(t, T)                                                                        \
  BYVAR_LEVELS(t, T, OnePass, onepass_keeps)                                                       \
  BYVAR_LEVELS(t, T, Direct, direct_keeps) BYVAR_LEVELS(t, T, GivenMean, given_mean_keeps)
BYVAR_METHODS(d, double)
BYVAR_METHODS(s, float)
