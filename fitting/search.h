// The cell of one site by each search method, for the drivers, the thread
// workers and the per-method exports alike.
//
// Every method follows the cell rule on an ascending partition: the number of
// points not greater than the site, nx - 1 for a site equal to x[nx-1], 0 left
// of x[0], nx right of x[nx-1].  On any other partition the cell still lies in
// 0 ... nx and nothing outside x[0] ... x[nx-1] is read.  NaN sites get 0
// (uniform, quasi-uniform, default search), nx (sorted sites) or the likely
// cell (likely-cell search, nx when that is nx).
//
// A method is a small record made once per call (partition, scale, table) with
//   template <typename I> int64_t cell(T s) const
// where I is the integer type of the index arithmetic (int32_t below 2^31 - 1
// points, int64_t from there on); the sorted search, which carries a position
// from site to site, has run() instead.
#pragma once

#include <cstdint>
#include <limits>

#if CVN_XEL_AVX2
#include <immintrin.h>
#endif

#include "cvn_df.h"

namespace cvn::df {

// cvn_xel_cmpt searches with the cell width instead of its reciprocal and
// bisects where the AVX2 build uses the bucket table or the likely cell.
constexpr bool kCompat = !CVN_XEL_AVX2;

// Partitions from this many points on need 64-bit index arithmetic.
constexpr int64_t kWidePartition = 2147483647;

// The default search narrows a range of points to at most this many before
// counting.
constexpr int64_t kWindow = kCompat ? 100 : 40;

// min(trunc(p) + 1, nx) for p, a distance from x[0] in cells: a product too
// large for I (+infinity and NaN included) counts as large and gives nx; a
// product of -1 or less (a negative scale) gives 0.
template <typename T, typename I>
inline int64_t cell_from_product(T p, int64_t nx) {
  constexpr T limit = (T)std::numeric_limits<I>::max();
  if (!(p < limit)) return nx;
  if (!(p > (T)-1)) return 0;
  const int64_t t = (int64_t)(I)p + 1;
  return t < nx ? t : nx;
}

// Number of points at the start of x[0 .. n-1] that are not greater than s.
// The AVX2 build counts all n points that are not greater (the same number on
// an ascending partition, branch-free); cvn_xel_cmpt scans to the first
// greater point.
template <typename T>
inline int64_t leading_count(const T *x, int64_t n, T s) {
  int64_t count = 0, j = 0;
#if CVN_XEL_AVX2
  if constexpr (sizeof(T) == 8) {
    const __m256d vs = _mm256_set1_pd(s);
    for (; j + 4 <= n; j += 4)
      count += __builtin_popcount(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + j), vs, _CMP_LE_OQ)));
  } else {
    const __m256 vs = _mm256_set1_ps(s);
    for (; j + 8 <= n; j += 8)
      count += __builtin_popcount(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(x + j), vs, _CMP_LE_OQ)));
  }
  for (; j < n; ++j) count += x[j] <= s;
#else
  for (; j < n && !(x[j] > s); ++j) ++count;
#endif
  return count;
}

// Narrows lo < hi, with x[lo] <= s < x[hi] (or hi = nx), to a window of at
// most kWindow points, then counts it.  The halving selects without a branch:
// the sites of a search rarely take the same path twice.
template <typename T>
inline int64_t window_cell(const T *x, int64_t lo, int64_t hi, T s) {
  while (hi - lo > kWindow) {
    const int64_t mid = lo + (hi - lo) / 2;
    const bool greater = x[mid] > s;
    hi = greater ? mid : hi;
    lo = greater ? lo : mid;
  }
  return lo + leading_count(x + lo, hi - lo, s);
}

// The default search without its table: the window of the whole partition.
template <typename T>
inline int64_t bisected_cell(const T *x, int64_t nx, T s) {
  if (!(s >= x[0])) return 0;
  if (s > x[nx - 1]) return nx;
  if (s == x[nx - 1]) return nx - 1;
  return window_cell(x, 0, nx, s);
}

// Points of a small partition kept in one padded block: the points, then NaN
// (never counted).  The count of the points not greater than s is then a
// fixed number of vector compares.
template <typename T>
struct SmallPartition {
  static constexpr int64_t kPoints = sizeof(T) == 4 ? 32 : 16;
  alignas(32) T x[kPoints];

  void fill(const T *points, int64_t nx) {
    for (int64_t i = 0; i < kPoints; ++i) x[i] = i < nx ? points[i] : std::numeric_limits<T>::quiet_NaN();
  }
  int64_t count(T s) const {
    int64_t c = 0;
    for (int64_t i = 0; i < kPoints; ++i) c += x[i] <= s;
    return c;
  }
};

// Walks from a start cell g (0 ... nx) to the cell: down while the point
// before is greater than s, up while the point at g is not greater.
template <typename T>
inline int64_t walk_down(const T *x, int64_t g, T s) {
  while (g > 0 && x[g - 1] > s) --g;
  return g;
}
template <typename T>
inline int64_t walk_up(const T *x, int64_t nx, int64_t g, T s) {
  while (g < nx && !(x[g] > s)) ++g;
  return g;
}

// Uniform partition: ends a = x[0] and b = x[1]; c is the scale (nx - 1) /
// (b - a), or in cvn_xel_cmpt the cell width (b - a) / (nx - 1).  No interior
// point is computed: the cell is what the rounded formula gives.
template <typename T>
struct UniformSearch {
  int64_t nx;
  T a, b, c;

  template <typename I>
  int64_t cell(T s) const {
    if (s == b) return nx - 1;
    if (!(s >= a)) return 0;
    const T d = s - a;
    if constexpr (kCompat) return cell_from_product<T, I>(d / c, nx);
    return cell_from_product<T, I>(c * d, nx);
  }
};

// The uniform completion of the user-defined search uses the scale in both
// builds.
template <typename T>
inline int64_t uniform_scale_cell(int64_t nx, T a, T b, T scale, T s) {
  if (s == b) return nx - 1;
  if (!(s >= a)) return 0;
  return cell_from_product<T, int64_t>(scale * (s - a), nx);
}

// Completion of a site the caller's search callback left unsettled, from the
// cell g it wrote: g stays when x[g-1] <= s <= x[g], else the walk finds the
// cell (a negative g counts as 0, one beyond nx as nx).
template <typename T>
inline int64_t user_cell(const T *x, int64_t nx, int64_t g, T s) {
  if (g < 0) g = 0;
  if (g >= nx) return s == x[nx - 1] ? nx - 1 : walk_down(x, nx, s);
  if (s > x[g]) return s == x[nx - 1] ? nx - 1 : walk_up(x, nx, g, s);
  if (g > 0 && s < x[g - 1]) return walk_down(x, g, s);
  return g;
}

// Nearly uniform partition: guess the cell as if the points were evenly
// spaced between x[0] and x[nx-1], then walk to it.  c as for the uniform
// search, from x[nx-1].
template <typename T>
struct QuasiUniformSearch {
  int64_t nx;
  const T *x;
  T c;

  template <typename I>
  int64_t guess(T s) const {
    if (s == x[nx - 1]) return nx - 1;
    const T d = s - x[0];
    if constexpr (kCompat) return cell_from_product<T, I>(d / c, nx);
    return cell_from_product<T, I>(c * d, nx);
  }

  int64_t walk(T s, int64_t g) const {
    if (!(s >= x[0])) return 0;
    if (s == x[nx - 1]) return nx - 1;
    if (g >= nx) return walk_down(x, nx, s);
    if (s >= x[g]) return walk_up(x, nx, g, s);
    return walk_down(x, g, s);
  }

  template <typename I>
  int64_t cell(T s) const { return walk(s, guess<I>(s)); }
};

// Likely cell: walk from the likely cell c (0 ... nx) to each site's cell.
// cvn_xel_cmpt starts the walk from a bisection of the whole partition.
template <typename T>
struct PeakSearch {
  int64_t nx;
  const T *x;
  int64_t c;

  // The likely cell of a floating value, truncated and kept within 0 ... nx.
  static int64_t likely(T v, int64_t nx) {
    if (!(v > (T)0)) return 0;
    if (!(v < (T)nx)) return nx;
    return (int64_t)v;
  }

  static int64_t from(const T *x, int64_t nx, int64_t c, T s) {
    if (s == x[nx - 1]) return nx - 1;
    if (c < nx) {
      if (s >= x[c]) return walk_up(x, nx, c, s);
      if (c > 0 && x[c - 1] > s) return walk_down(x, c, s);
      return c;
    }
    return x[nx - 1] >= s ? walk_down(x, nx - 1, s) : nx;
  }

  template <typename I>
  int64_t cell(T s) const {
    if constexpr (kCompat) {
      if (s != s) return from(x, nx, c, s);
      int64_t lo = 0, hi = nx - 1;
      while (hi - lo > 40) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (x[mid] > s) hi = mid; else lo = mid;
      }
      return from(x, nx, lo, s);
    }
    return from(x, nx, c, s);
  }
};

// The default search: bucket table, bisection of the bucket's range down to
// kWindow points, count.  `plain` marks a partition small enough to count
// whole (its points in `small`); a missing table (see task.h) falls back to
// bisection.
template <typename T>
struct HybridSearch {
  int64_t nx;
  const T *x;
  const DFSearchBuckets *buckets;
  T scale;
  bool plain;
  SmallPartition<T> small;

  template <typename I>
  int64_t cell(T s) const {
    if (plain) return s == x[nx - 1] ? nx - 1 : small.count(s);
    if (kCompat || !buckets) return bisected_cell(x, nx, s);
    if (!(s >= x[0])) return 0;
    if (s > x[nx - 1]) return nx;
    if (s == x[nx - 1]) return nx - 1;
    // x[0] <= s < x[nx-1]: the product is finite and at most m.
    const int64_t k = (int64_t)(scale * (s - x[0]));
    return window_cell(x, buckets[k].first, buckets[k].last, s);
  }
};

// Ascending sites: a position that only moves forward.  run() searches one
// run of sites from *position and leaves the final position there.
template <typename T>
struct SortedSearch {
  int64_t nx;
  const T *x;

  // The position, the partition and `store` (taken by value) live in
  // locals for the run: each store of a cell would otherwise have them read
  // again at the next site.
  void run_position(const T *site, int64_t n, int64_t &position, auto store) const {
    const int64_t points = nx;
    const T *const at = x;
    const T last = at[points - 1];
    int64_t p = position, i = 0;
    if constexpr (!kCompat) {
      for (; i < n && site[i] == last; ++i) store(i, points - 1);
      if (i < n) p = open(site[i], p);
    }
    for (; i < n; ++i) {
      const T s = site[i];
      if (s == last) {
        store(i, points - 1);
        continue;
      }
      if constexpr (kCompat) {
        store(i, compat_step(s, p));
        continue;
      }
      p = walk_up(at, points, p, s);
      store(i, p);
    }
    position = p;
  }

  // The opening of a run, at its first site s that is not the last point,
  // from position p to a point not greater than s next to s's cell: the
  // point the straight line from x[p] to the last point puts s at, steps of
  // 1, 2, 4, ... points from there towards s, and a bisection of the last
  // step.  A run that starts far into the partition (a thread's share of
  // the sites) then reads a few points near its first cell, not the points
  // up to it.  On an ascending partition the walk that follows gives s the
  // larger of its cell and p, as a walk from p alone would.
  int64_t open(T s, int64_t p) const {
    if (p >= nx || x[p] > s) return p;
    const T last = x[nx - 1];
    if (!(s < last)) return nx - 1;
    int64_t lo = p, hi = nx - 1;  // x[lo] <= s < x[hi]
    const T f = (s - x[lo]) / (last - x[lo]), span = (T)(hi - lo);
    int64_t g = lo;
    if (f > (T)0) g = f * span < span ? lo + (int64_t)(f * span) : hi - 1;
    if (g > hi - 1) g = hi - 1;
    if (x[g] > s) {
      hi = g;
      for (int64_t step = 1; hi - step > lo; step *= 2) {
        if (!(x[hi - step] > s)) {
          lo = hi - step;
          break;
        }
        hi -= step;
      }
    } else {
      lo = g;
      for (int64_t step = 1; lo + step < hi; step *= 2) {
        if (x[lo + step] > s) {
          hi = lo + step;
          break;
        }
        lo += step;
      }
    }
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (x[mid] > s) hi = mid; else lo = mid;
    }
    return lo;
  }

  // cvn_xel_cmpt: reset at the ends, keep the position below x[p], bisect
  // between the position and nx - 1 otherwise.
  int64_t compat_step(T s, int64_t &p) const {
    if (s != s) return p = nx;
    if (s < x[0]) return p = 0;
    if (s > x[nx - 1] || p >= nx) return p = nx;
    if (s < x[p]) return p;
    int64_t lo = p, hi = nx - 1;  // x[lo] <= s < x[hi]
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (x[mid] > s) hi = mid; else lo = mid;
    }
    return p = hi;
  }
};

}  // namespace cvn::df
