// Basic-estimate kernels that take the observations tile by tile across all
// variables: data stored by observation, every method (one-pass entries 16
// to 31, direct 40 to 47, given-mean 56 to 63), and the one-pass kernels
// with cross-products for data stored by variable (entries 1, 3, 5, 7, 9,
// 11, 13, 15), double and float.
//
// A tile is a run of observations short enough that its values, widened to
// double, fit in a scratch buffer on the stack.  Data stored by observation
// are first copied into the buffer variable by variable; then every
// variable's part of the tile is folded into its accumulators with the
// arithmetic of the by-variable kernels (fold.h).  Only the tile
// lengths differ, so the two layouts agree up to rounding (with
// cross-products, where the tiles are the same, to the bit).
//
// Cross-products.  The second pass of the fold leaves the tile centred on
// the new exact means, y = x - m' (and w y); the matrix of co-deviation
// sums, kept about the exact means, then moves to the new means and takes
// the tile:
//   C' = C + W d d^T + sum w y y^T        (d = m' - m, W the weight before)
// the shift term riding along as one more column of the centred tile
// (d with weight W).  Both terms are sums of products of small centred
// numbers: nothing cancels.  The matrix entries are the products of the
// centred rows (add_products); only entries (k, i) with i <= k are written.
//
// Precision, as in the by-variable kernels: everything is summed in double,
// the weight cell included.  Without cross-products the variables are taken
// in groups of kStateVars whose accumulators stay in double for the whole
// call (each group reads the block once).  With cross-products, which need
// every variable of a tile at once, the kernels keep the accumulators of up
// to kStateVars variables in double for the whole call (with the low parts
// of their means), and in float the matrix of up to kMatrixVars variables,
// and round them once at the end; beyond that they store them in the
// slots once per tile, what the slots leave of them kept in the caller's
// `lows` where it gives them, and in float sum the matrix in double into
// the low parts of its entries that the caller keeps (matrix_in_double).
// With more variables than a tile can hold (kScratch), the kernels with
// cross-products fold one observation at a time, about the same exact
// means and with the same accumulators.  Observations of weight zero are left out
// wherever they stand, as in byvar_kernels.cpp.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "stats/basic/fold.h"
#include "stats/basic/kernels.h"
#include "stats/basic/products.h"

namespace cvn::stats {
namespace {

constexpr int64_t kScratch = 8192;       // doubles of tile data on the stack (64 KB) at most
constexpr int64_t kTileDoubles = 1024;   // tile data by observation: stays in the L1 cache
constexpr int64_t kTileProducts = 2048;  // tile data of the kernels with cross-products
constexpr int64_t kTileMax = 512;        // observations per tile at most,
constexpr int64_t kTileLeast = 16;       // at least when there is room (cross-products),
constexpr int64_t kFoldLeast = 32;       // at least without them (see byobs_kernel),
constexpr int64_t kTileStep = 2 * kLanes;  // a multiple of this (no scalar tail)
constexpr int64_t kStateVars = 256;      // variables whose accumulators stay in double
static_assert(kFoldLeast * kStateVars <= kScratch, "a tile of a group of variables fits the scratch");

// Data stored by observation, no cross-products: groups of up to kStateVars
// variables, each group's accumulators in double for the whole block.  The
// fold of a tile goes step by step across the group's variables (every
// variable's sums, then every variable's means, then the central sums), so
// that the end of one variable's pass 1, a short chain of dependent steps,
// overlaps the others'.  A tile is at least kFoldLeast observations long:
// each variable's end of pass 1 is a fixed cost a tile (a division, a
// two-sum, the finiteness tests); with 100 variables, tiles of 16 made the
// one-pass variance of 1,000 observations a quarter slower than tiles of 32.
template <class T, bool Weighted, Keeps K>
int32_t byobs_kernel(const Block<T> &b, int64_t first, int64_t end, int64_t v0, int64_t v1,
                     double *cell, T *const *s, const SlotLows *lows) {
  if (!begin_block<T, Weighted>(b, first, end, v0, v1, cell)) return 0;
  constexpr bool second = kSecondPass<K, false>;
  alignas(64) double X[kScratch];
  double W = cell[0], W2 = cell[1];
  for (int64_t g0 = v0; g0 < v1; g0 += kStateVars) {
    const int64_t g1 = std::min(g0 + kStateVars, v1), m = g1 - g0;
    const int64_t len = std::min(kTileMax, std::max(kFoldLeast, kTileDoubles / m / kTileStep * kTileStep));
    Acc acc[kStateVars];
    // Pass 1 of the tile: each variable's sums, the move of its mean and
    // its sum of w (x - R'), for pass 2.
    PowerSums sums[K.raw != 0 ? kStateVars : 1];
    double move[K.raw != 0 ? kStateVars : 1], E1[K.raw != 0 ? kStateVars : 1];
    for (int64_t i = g0; i < g1; ++i) acc[i - g0] = load_acc<T, K>(s, i, lows);
    W = cell[0];
    W2 = cell[1];
    for (int64_t a = first; a < end; a += len) {
      const int64_t l = std::min(len, end - a);
      double Wt, W2t;
      tile_weight<T, Weighted>(b, a, l, Wt, W2t);
      gather_rows(b.data, b.stride, a, l, g0, g1, X, len);
      const T *w = b.weights_from(a);
      if constexpr (K.raw != 0) {
        using L = PowerLanes<K>;
        if (W == 0)
          for (int64_t i = 0; i < m; ++i) {
            first_powers<Weighted>(X + i * len, w, acc[i].raw);
            std::fill(acc[i].low, acc[i].low + 4, 0.0);
          }
        // (The tile is in the cache: nothing to fetch ahead.)
        for (int64_t i = 0; i < m; ++i) sums[i] = tile_sums<Weighted, K, false>(X + i * len, w, l, powers_at<L>(acc[i].raw));
        const bool outweighing = outweighs(W, Wt);
        for (int64_t i = 0; i < m; ++i) {
          L R = powers_at<L>(acc[i].raw), Lo = powers_at<L>(acc[i].low);
          move[i] = move_means<Weighted, K, second>(acc[i], X + i * len, w, l, W, Wt, W2t, outweighing, R, Lo,
                                                    sums[i], E1[i]);
        }
      }
      if constexpr (second)
        for (int64_t i = 0; i < m; ++i)
          central_sums<Weighted, K, false>(acc[i], X + i * len, w, l, W, Wt,
                                           K.given ? (double)s[0][g0 + i] : acc[i].raw[0], acc[i].low[0],
                                           K.raw != 0 ? move[i] : 0.0, K.raw != 0 ? E1[i] : 0.0, a == first,
                                           nullptr, nullptr);
      W += Wt;
      W2 += W2t;
    }
    for (int64_t i = g0; i < g1; ++i) store_acc<T, K>(s, i, acc[i - g0], lows);
  }
  cell[0] = W;
  cell[1] = W2;
  return 0;
}

// The float matrix of a kernel with cross-products in double: where the
// caller keeps what its entries leave below their rounding to float
// (lows->matrix), the kernel sums its products into those, each entry
// first made whole (the float plus its part below), and at the end rounds
// every entry once, its remainder kept below it; a matrix of many
// variables then carries no rounding to float from tile to tile (or from
// observation to observation), as the matrix summed on the stack does not.
// Null where the caller keeps none (double: the matrix itself).
template <class T>
double *matrix_in_double(T *C, int64_t p, int64_t stride, const SlotLows *lows, int64_t v0) {
  if (sizeof(T) == 8 || !lows || !lows->matrix) return nullptr;
  double *M = lows->matrix + v0 * stride + v0;
  for (int64_t k = 0; k < p; ++k)
    for (int64_t i = 0; i <= k; ++i) M[k * stride + i] += (double)C[k * stride + i];
  return M;
}
template <class T>
void matrix_rounded(T *C, int64_t p, int64_t stride, double *M) {
  for (int64_t k = 0; k < p; ++k)
    for (int64_t i = 0; i <= k; ++i) {
      const T v = (T)M[k * stride + i];
      C[k * stride + i] = v;
      M[k * stride + i] = std::isfinite(v) ? M[k * stride + i] - (double)v : 0.0;
    }
}

// Too many variables for a tile: one observation at a time.  With d the
// observation's deviations from the exact means before it (each mean's
// rounded value in the slot and its part below in `lows`), the matrix
// takes
//   C += (w W / W') d d^T
// (the tile update of one observation: the tile's y is (W / W') d and the
// shift W (w / W') d), row by row; then each variable takes the
// observation (a tile of one), its accumulators through the slots and
// `lows` as on the tiled path.  The deviations are formed once an
// observation, for up to kScratch columns at a time.  Where the caller
// keeps no low parts of the means, those of up to kScratch / 2 variables
// stay in double for the call beside the deviations (a float slot would
// round them once an observation).  A float matrix is summed in double
// where the caller keeps its low parts (matrix_in_double), else rounded
// once an observation.
template <class T, bool ByObs, bool Weighted, Keeps K>
[[gnu::noinline]] void cross_products_by_observation(const Block<T> &b, int64_t first, int64_t end, int64_t v0,
                                   int64_t v1, double *cell, T *const *s, T *matrix, const SlotLows *lows) {
  auto value = [&](int64_t i, int64_t j) {
    return (double)(ByObs ? b.data[j * b.stride + i] : b.data[i * b.n + j]);
  };
  const int64_t p = v1 - v0;
  alignas(64) double buffer[kScratch];
  const double *meanLow = lows && lows->low[0] ? lows->low[0] : nullptr;
  double *const means = !meanLow && p <= kScratch / 2 ? buffer + kScratch / 2 : nullptr;
  double *const dev = buffer;
  const int64_t columns = means ? kScratch / 2 : kScratch;
  if (means)
    for (int64_t i = 0; i < p; ++i) means[i] = (double)s[0][v0 + i];
  // Deviations from a mean that is not finite are NaN (as in the fold).
  auto deviation = [&](int64_t i, int64_t j) {
    const double m = means ? means[i] : (double)s[0][v0 + i];
    if (!std::isfinite(m)) return std::numeric_limits<double>::quiet_NaN();
    return (value(v0 + i, j) - m) - (meanLow ? meanLow[v0 + i] : 0.0);
  };
  T *const C = matrix + v0 * b.stride + v0;
  double *const M = matrix_in_double(C, p, b.stride, lows, v0);
  // Row k of the columns i0 .. i1 - 1 takes ck d_i, d_i in dev.
  auto add_row = [&](auto *row, int64_t i0, int64_t i1, double ck) {
    using U = std::remove_pointer_t<decltype(row)>;
    for (int64_t i = i0; i < i1; ++i) row[i] = (U)mul_add(ck, dev[i - i0], (double)row[i]);
  };
  double W = cell[0], W2 = cell[1];
  for (int64_t j = first; j < end; ++j) {
    const double w = Weighted ? (double)b.weights[j] : 1.0;
    if (Weighted && w == 0) continue;
    const double Wn = W + w, c = w * W / Wn;
    for (int64_t i0 = 0; i0 < p; i0 += columns) {
      const int64_t i1 = std::min(i0 + columns, p);
      for (int64_t i = i0; i < i1; ++i) dev[i - i0] = deviation(i, j);
      for (int64_t k = i0; k < p; ++k) {
        const double ck = c * (k < i1 ? dev[k - i0] : deviation(k, j));
        const int64_t last = std::min(k + 1, i1);
        if (M) add_row(M + k * b.stride, i0, last, ck);
        else add_row(C + k * b.stride, i0, last, ck);
      }
    }
    for (int64_t i = 0; i < p; ++i) {
      const double xi = value(v0 + i, j);
      Acc a = load_acc<T, K>(s, v0 + i, lows);
      if (means) a.raw[0] = means[i];
      fold<Weighted, K, false>(a, &xi, &w, 1, W, w, 0.0, true, nullptr, nullptr, w * w);
      store_acc<T, K>(s, v0 + i, a, lows);
      if (means) means[i] = a.raw[0];
    }
    W = Wn;
    W2 = mul_add(w, w, W2);
  }
  if (M) matrix_rounded(C, p, b.stride, M);
  cell[0] = W;
  cell[1] = W2;
}

// Cross-products tile by tile, len observations at a time.  (Neither this
// nor the one-at-a-time form is inlined, so that only one of their stack
// buffers is ever taken.)
template <class T, bool ByObs, bool Weighted, Keeps K>
[[gnu::noinline]] void cross_products_by_tile(const Block<T> &b, int64_t first, int64_t end, int64_t v0, int64_t v1,
                            int64_t len, double *cell, T *const *s, T *matrix, const SlotLows *lows) {
  const int64_t p = v1 - v0;
  const int64_t columns = len + 1;
  alignas(64) double scratch[kScratch];
  double *const Y = scratch, *const Yw = Weighted ? scratch + p * columns : scratch;

  const bool stateInDouble = p <= kStateVars;
  Acc acc[kStateVars];
  if (stateInDouble)
    for (int64_t i = 0; i < p; ++i) acc[i] = load_acc<T, K>(s, v0 + i, lows);
  const bool matrixInDouble = sizeof(T) == 4 && p <= kMatrixVars;
  double sums[kMatrixVars * kMatrixVars];
  if (matrixInDouble) std::fill(sums, sums + p * p, 0.0);
  T *const C = matrix + v0 * b.stride + v0;
  double *const M = matrixInDouble ? nullptr : matrix_in_double(C, p, b.stride, lows, v0);

  // Data by variable: p runs of data read side by side share the distance
  // the data are fetched ahead at.
  const int64_t ahead = std::max(kPrefetchNear, kPrefetchFar / p);
  double W = cell[0], W2 = cell[1];
  for (int64_t a = first; a < end; a += len) {
    const int64_t l = std::min(len, end - a);
    double Wt, W2t;
    tile_weight<T, Weighted>(b, a, l, Wt, W2t);
    if constexpr (ByObs) gather_rows(b.data, b.stride, a, l, v0, v1, Y, columns);
    const double rootW = std::sqrt(W);
    for (int64_t i = 0; i < p; ++i) {
      double *y = Y + i * columns, *yw = Yw + i * columns;
      Acc local;
      Acc &ac = stateInDouble ? acc[i] : (local = load_acc<T, K>(s, v0 + i, lows));
      const bool carried = a == first || !stateInDouble;
      double delta;
      if constexpr (ByObs)
        delta = fold<Weighted, K, true>(ac, static_cast<const double *>(y), b.weights_from(a), l,
                                        W, Wt, 0.0, carried, y, yw, W2t);
      else
        delta = fold<Weighted, K, true>(ac, b.data + (v0 + i) * b.n + a, b.weights_from(a), l, W,
                                        Wt, 0.0, carried, y, yw, W2t, ahead);
      if (!stateInDouble) store_acc<T, K>(s, v0 + i, ac, lows);
      // The shift column: W d d^T as d times W d (weighted) or as the
      // square of sqrt(W) d (unweighted, where y is its own weighted copy).
      if constexpr (Weighted) {
        y[l] = delta;
        yw[l] = W * delta;
      } else {
        y[l] = rootW * delta;
      }
    }
    if (matrixInDouble)
      add_products(p, l + 1, Yw, columns, Y, columns, sums, p);
    else if (M)
      add_products(p, l + 1, Yw, columns, Y, columns, M, b.stride);
    else
      add_products(p, l + 1, Yw, columns, Y, columns, C, b.stride);
    W += Wt;
    W2 += W2t;
  }
  if (stateInDouble)
    for (int64_t i = 0; i < p; ++i) store_acc<T, K>(s, v0 + i, acc[i], lows);
  if (matrixInDouble)
    for (int64_t k = 0; k < p; ++k)
      for (int64_t i = 0; i <= k; ++i)
        C[k * b.stride + i] = (T)((double)C[k * b.stride + i] + sums[k * p + i]);
  if (M) matrix_rounded(C, p, b.stride, M);
  cell[0] = W;
  cell[1] = W2;
}

// One-pass kernels with cross-products, both layouts.
template <class T, bool ByObs, bool Weighted, Keeps K>
int32_t cross_product_kernel(const Block<T> &b, int64_t first, int64_t end, int64_t v0,
                             int64_t v1, double *cell, T *const *s, T *matrix, const SlotLows *lows) {
  if (!begin_block<T, Weighted>(b, first, end, v0, v1, cell)) return 0;
  const int64_t p = v1 - v0, buffers = Weighted ? 2 : 1;
  // A tile: its observations and the shift column, for every variable.
  const int64_t room = kScratch / (p * buffers);
  const int64_t len =
      std::min({kTileMax, (room - 1) / kTileStep * kTileStep,
                std::max(kTileLeast, kTileProducts / (p * buffers) / kTileStep * kTileStep)});
  if (len < kTileStep)
    cross_products_by_observation<T, ByObs, Weighted, K>(b, first, end, v0, v1, cell, s, matrix, lows);
  else
    cross_products_by_tile<T, ByObs, Weighted, K>(b, first, end, v0, v1, len, cell, s, matrix, lows);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

#define TILE_ARGS(T)                                                                             \
  int64_t first, int64_t end, int64_t n, int64_t v0, int64_t v1, int64_t stride, const T *data,  \
      const T *weights, int64_t reserved, double *cell, T *s0, T *s1, T *s2, T *s3, T *s4, T *s5, \
      T *s6, T *matrix
#define TILE_SETUP(T)                                          \
  (void)matrix;                                                \
  T *const s[7] = {s0, s1, s2, s3, s4, s5, s6};                \
  const cvn::stats::Block<T> b{data, weights, n, stride};

#define BYOBS_KERNEL(t, T, name, Wname, weighted, keeps, level)                                  \
  extern "C" int32_t __qst##t##SSBasicKernel_##name##_ByObs_##Wname##_M##level(TILE_ARGS(T)) { \
    TILE_SETUP(T)                                                                               \
    return cvn::stats::byobs_kernel<T, weighted, cvn::stats::keeps(level - 1)>(                 \
        b, first, end, v0, v1, cell, s, cvn::stats::kernel_lows(reserved));                     \
  }
#define CP_KERNEL(t, T, L, byObs, Wname, weighted, level)                                          \
  extern "C" int32_t __qst##t##SSBasicKernel_OnePass_##L##_##Wname##_M##level##_CP(TILE_ARGS(T)) { \
    TILE_SETUP(T)                                                                                 \
    return cvn::stats::cross_product_kernel<T, byObs, weighted,                                   \
                                            cvn::stats::onepass_keeps(level - 1)>(                \
        b, first, end, v0, v1, cell, s, matrix, cvn::stats::kernel_lows(reserved));               \
  }

#define TILE_LEVELS(X, ...) X(__VA_ARGS__, 1) X(__VA_ARGS__, 2) X(__VA_ARGS__, 3) X(__VA_ARGS__, 4)
#define TILE_KERNELS(t, T)                                                        \
  TILE_LEVELS(BYOBS_KERNEL, t, T, OnePass, Unw, false, onepass_keeps)             \
  TILE_LEVELS(BYOBS_KERNEL, t, T, OnePass, Wtd, true, onepass_keeps)              \
  TILE_LEVELS(BYOBS_KERNEL, t, T, Direct, Unw, false, direct_keeps)               \
  TILE_LEVELS(BYOBS_KERNEL, t, T, Direct, Wtd, true, direct_keeps)                \
  TILE_LEVELS(BYOBS_KERNEL, t, T, GivenMean, Unw, false, given_mean_keeps)        \
  TILE_LEVELS(BYOBS_KERNEL, t, T, GivenMean, Wtd, true, given_mean_keeps)         \
  TILE_LEVELS(CP_KERNEL, t, T, ByVar, false, Unw, false)                          \
  TILE_LEVELS(CP_KERNEL, t, T, ByVar, false, Wtd, true)                           \
  TILE_LEVELS(CP_KERNEL, t, T, ByObs, true, Unw, false)                           \
  TILE_LEVELS(CP_KERNEL, t, T, ByObs, true, Wtd, true)
TILE_KERNELS(d, double)
TILE_KERNELS(s, float)
