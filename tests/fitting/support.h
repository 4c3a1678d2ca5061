// Shared helpers of the data-fitting tests: the exports of one precision, a
// reference cell by bisection, partitions and sites.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cvn_df.h"

namespace cvn::test::df {

// Ties a precision to the library's exports and supplies the inputs and answers the tests compare
// against. A test takes points from make_partition, derives sites from them with probe_sites, lets
// the library write cells into a CellBuffer and compares those with reference_cell, which finds
// the cell independently by bisection. Task holds the library's record for the length of a scope.
// Random inputs come from fixed default seeds, so a failing case repeats.
template <typename T>
struct Api;

// The four tables list the searches in one shared order, so an index picks the same search in k32,
// k64, k64Pack and kAny; a new entry must go at the same place in all of them. The element type is
// taken from the uniform search, so an export with a different signature fails to compile.
#define DF_TEST_API(T, p, CB)                                                        \
  template <>                                                                        \
  struct Api<T> {                                                                    \
    using Callback = CB;                                                             \
    static constexpr auto New = cvn_df_kernel_##p##NewTask1D;                        \
    static constexpr auto EditPtr = cvn_df_kernel_##p##EditPtr;                      \
    static constexpr auto QueryPtr = cvn_df_kernel_##p##QueryPtr;                    \
    static constexpr auto EditIdxPtr = cvn_df_kernel_##p##EditIdxPtr;                \
    static constexpr auto QueryIdxPtr = cvn_df_kernel_##p##QueryIdxPtr;              \
    static constexpr auto EditPPSpline = cvn_df_kernel_##p##EditPPSpline1D;          \
    static constexpr auto Search = cvn_df_kernel_##p##DFSearch1D;                    \
    static constexpr decltype(&cvn_df_kernel_##p##DFUniformSearch1D32) k32[7] = {    \
        cvn_df_kernel_##p##DFUniformSearch1D32, cvn_df_kernel_##p##DFQuasiUniformSearch1D32, \
        cvn_df_kernel_##p##DFSortedSearch1D32,  cvn_df_kernel_##p##DFPeakSearch1D32, \
        cvn_df_kernel_##p##DFHybridSearch1D32,  cvn_df_kernel_##p##DFUserDefSearch1D32, \
        cvn_df_kernel_##p##DFUniUserDefSearch1D32};                                  \
    static constexpr decltype(&cvn_df_kernel_##p##DFUniformSearch1D64) k64[7] = {    \
        cvn_df_kernel_##p##DFUniformSearch1D64, cvn_df_kernel_##p##DFQuasiUniformSearch1D64, \
        cvn_df_kernel_##p##DFSortedSearch1D64,  cvn_df_kernel_##p##DFPeakSearch1D64, \
        cvn_df_kernel_##p##DFHybridSearch1D64,  cvn_df_kernel_##p##DFUserDefSearch1D64, \
        cvn_df_kernel_##p##DFUniUserDefSearch1D64};                                  \
    static constexpr decltype(&cvn_df_kernel_##p##DFUniformSearch1D64Pack) k64Pack[7] = { \
        cvn_df_kernel_##p##DFUniformSearch1D64Pack, cvn_df_kernel_##p##DFQuasiUniformSearch1D64Pack, \
        cvn_df_kernel_##p##DFSortedSearch1D64Pack,  cvn_df_kernel_##p##DFPeakSearch1D64Pack, \
        cvn_df_kernel_##p##DFHybridSearch1D64Pack,  cvn_df_kernel_##p##DFUserDefSearch1D64Pack, \
        cvn_df_kernel_##p##DFUniUserDefSearch1D64Pack};                              \
    static constexpr decltype(&cvn_df_kernel_##p##DFUniformSearch1D) kAny[7] = {     \
        cvn_df_kernel_##p##DFUniformSearch1D, cvn_df_kernel_##p##DFQuasiUniformSearch1D, \
        cvn_df_kernel_##p##DFSortedSearch1D,  cvn_df_kernel_##p##DFPeakSearch1D,     \
        cvn_df_kernel_##p##DFHybridSearch1D,  cvn_df_kernel_##p##DFUserDefSearch1D,  \
        cvn_df_kernel_##p##DFUniUserDefSearch1D};                                    \
  };
DF_TEST_API(double, d, DFSearchCallbackD)
DF_TEST_API(float, s, DFSearchCallbackS)
#undef DF_TEST_API

// The cell rule by bisection: the number of points not greater than s, nx - 1
// for s equal to the last point.  Ascending partitions only.
template <typename T>
int64_t reference_cell(const std::vector<T> &x, T s) {
  const int64_t nx = (int64_t)x.size();
  // Without this line a site on the last point would count all nx points: for 0, 1, 2, 3 and s = 3
  // the answer is 3, not 4. The partition must not be empty.
  if (s == x[nx - 1]) return nx - 1;
  int64_t lo = 0, hi = nx;  // first index whose point is greater than s
  // Points before lo are not greater than s and points from hi on are. With 0, 1, 2, 3 and s = 1,
  // mid = 2 brings hi to 2, then mid = 1 brings lo to 2, the answer.
  while (lo < hi) {
    const int64_t mid = (lo + hi) / 2;
    if (x[mid] > s) hi = mid; else lo = mid + 1;
  }
  return lo;
}

enum class Shape { Uniform, QuasiUniform, Irregular, Repeated };

// An ascending partition of nx points on [-3, 5] of the given shape.
template <typename T>
std::vector<T> make_partition(Shape shape, int64_t nx, unsigned seed = 7) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<T> x(nx);
  // Dividing by nx - 1 requires at least two points; five points give a step of 2.
  const double a = -3, b = 5, h = (b - a) / (double)(nx - 1);
  for (int64_t i = 0; i < nx; ++i) {
    double v = a + h * (double)i;
    // An interior point moves by at most 0.45 h, so neighbours stay at least about 0.1 h apart and
    // the order holds without a sort.
    if (shape == Shape::QuasiUniform && i > 0 && i < nx - 1) v += (u(rng) - 0.5) * 0.9 * h;
    // Cubing crowds the points towards the left end: a draw of 0.5 lands on -2, not on the middle
    // 1.
    if (shape == Shape::Irregular) v = a + (b - a) * std::pow(u(rng), 3.0);
    x[i] = (T)v;
  }
  if (shape == Shape::Irregular) {
    // The ends are pinned before the sort; the draws lie between them, so they stay first and
    // last.
    x[0] = (T)a;
    x[nx - 1] = (T)b;
    std::sort(x.begin(), x.end());
  }
  if (shape == Shape::Repeated)
    for (int64_t i = 1; i + 1 < nx; i += 3) x[i + 1] = x[i];
  return x;
}

// Sites that probe every case: random ones inside, every point and its
// neighbours, points outside (near and far) and the infinities.
template <typename T>
std::vector<T> probe_sites(const std::vector<T> &x, int64_t random_count, unsigned seed = 11) {
  std::mt19937_64 rng(seed);
  const T a = x.front(), b = x.back();
  // The draws reach one unit past both ends, so some random sites fall outside the partition.
  std::uniform_real_distribution<double> u((double)a - 1, (double)b + 1);
  std::vector<T> s;
  for (int64_t i = 0; i < random_count; ++i) s.push_back((T)u(rng));
  // Up to 399 points are all probed; 3000 points give a stride of 15 and so 200 probed points.
  const size_t stride = std::max<size_t>(1, x.size() / 200);
  for (size_t i = 0; i < x.size(); i += stride) {
    s.push_back(x[i]);
    s.push_back(std::nextafter(x[i], (T)-INFINITY));
    s.push_back(std::nextafter(x[i], (T)INFINITY));
  }
  for (T v : {x.back(), std::nextafter(b, (T)-INFINITY), (T)(a - 1), (T)(b + 1), (T)1e30,
              (T)-1e30, (T)INFINITY, (T)-INFINITY})
    s.push_back(v);
  // The sites come back unsorted, so a caller that promises sorted sites must sort them first.
  std::shuffle(s.begin(), s.end(), rng);
  return s;
}

// Cells as written by the library, widened, with a check that nothing was
// written past nsite.
struct CellBuffer {
  // The buffer is sized for 64-bit cells plus four more, whichever width is used. For n = 10 that
  // is 112 bytes, leaving 32 guard bytes after wide cells and 72 after narrow ones.
  explicit CellBuffer(int64_t n, bool wide) : n(n), wide(wide), raw((size_t)(n + 4) * 8, 0x5A) {}
  void *data() { return raw.data(); }
  std::vector<int64_t> cells() const {
    std::vector<int64_t> out(n);
    for (int64_t i = 0; i < n; ++i) {
      if (wide) {
        int64_t v;
        std::memcpy(&v, raw.data() + 8 * i, 8);
        out[i] = v;
      } else {
        int32_t v;
        std::memcpy(&v, raw.data() + 4 * i, 4);
        out[i] = v;
      }
    }
    return out;
  }
  bool untouched_past_end() const {
    const size_t used = (size_t)n * (wide ? 8 : 4);
    for (size_t i = used; i < raw.size(); ++i)
      if (raw[i] != 0x5A) return false;
    return true;
  }
  int64_t n;
  bool wide;
  std::vector<unsigned char> raw;
};

// A task that deletes itself.
template <typename T>
struct Task {
  Task(const std::vector<T> &x, int64_t hint, uint32_t width, int64_t nx = -1) {
    // A negative nx stands for the size of x. The record keeps the pointer to x, so x must outlive
    // the task; check status before using the task.
    status = Api<T>::New(&task, nx < 0 ? (int64_t)x.size() : nx, x.data(), hint, 0, nullptr, 0, width);
  }
  ~Task() {
    if (task) cvn_df_kernel_DeleteTask(&task);
  }
  DFTask1D *task = nullptr;
  DFStatus status;
};

}  // namespace cvn::test::df
