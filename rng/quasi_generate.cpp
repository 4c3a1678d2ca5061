// Generation of the quasi-random generators: the drivers of the three output
// types, the per-dimension kernels (1 to 15 dimensions), the wide routine
// and, in the AVX2 build, the parallel path through the host's parallel-for.
//
// A call delivers the rest of a partly delivered point, then whole points in
// increasing index, then the head of the next point; splitting a request into
// several calls gives the same values.  Every routine writes the point of
// index k and then steps it: x[d] ^= v[d][j], j the lowest zero bit of k.
// The caller's check keeps every stepped index below 2^32 - 1, so j < 32.
//
// Every path converts with the build's one form (quasi_output.h), so a
// stream gives the same values whichever path a call takes.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "cvn_core.h"
#include "rng/quasi.h"
#include "rng/quasi_output.h"

namespace cvn::rng::quasi {
namespace {

template <class Out>
using Value = typename Out::T;

// The mapping is taken by value in the loops below: a copy of its own cannot
// be changed by the stores to r, so its constants stay in registers.

// With N > 0 the count is N, known when compiling (see for_lanes).
template <int64_t N, class F>
__attribute__((always_inline)) inline void over(int64_t count, F &&f) {
  if constexpr (N > 0)
    for_lanes<N>(f);
  else
    for_lanes(count, f);
}

// r[c] = x[c] for c < count.
template <class Out, int64_t N = 0>
__attribute__((always_inline)) inline void put_run(const Out out, Value<Out> *r, const uint32_t *x, int64_t count) {
  over<N>(count, [&](int64_t c, auto lanes) { out.put(r + c, load_words(x + c, lanes)); });
}

// x[c] ^= row[c] for c < count.
template <int64_t N = 0>
inline void xor_run(uint32_t *x, const uint32_t *row, int64_t count) {
  over<N>(count, [&](int64_t c, auto lanes) {
    store_words(x + c, load_words(x + c, lanes) ^ load_words(row + c, lanes));
  });
}

// m points of index k, k + 1, ...: coordinates 0 .. width - 1 of x (which
// holds the point of index k) go to r, r + pitch, ...; row j of the
// direction numbers starts at rows + j * stride.  Each point is written and
// then stepped.
template <class Out, int64_t N = 0>
__attribute__((always_inline)) inline void columns(const Out out, Value<Out> *r, int64_t pitch, uint32_t *x,
                                                   int64_t width, const uint32_t *rows, int64_t stride, uint32_t k,
                                                   int64_t m) {
  for (int64_t i = 0; i < m; ++i, ++k) {
    const uint32_t *row = rows + step_bit(k) * stride;
    over<N>(width, [&](int64_t c, auto lanes) {
      const auto w = load_words(x + c, lanes);
      out.put(r + i * pitch + c, w);
      store_words(x + c, w ^ load_words(row + c, lanes));
    });
  }
}

// ---------------------------------------------------------------------------
// Per-dimension kernels: m whole points of D dimensions from index k, the
// point at `point` (advanced by m steps), written to r.

template <class Out>
using Kernel = void (*)(const Out &out, Value<Out> *r, uint32_t *point, const uint32_t *rows, int64_t stride,
                        uint32_t k, int64_t m);

// One point at a time, the point held in a local copy.
template <int D, class Out>
void per_point(const Out &out, Value<Out> *r, uint32_t *point, const uint32_t *rows, int64_t stride, uint32_t k,
               int64_t m) {
  alignas(32) uint32_t x[D];
  std::memcpy(x, point, sizeof x);
  columns<Out, D>(out, r, D, x, D, rows, stride, k, m);
  std::memcpy(point, x, sizeof x);
}

// Groups of G = 16 points.  Over the indices 16q .. 16q + 15 the step bits
// are 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0 and 4 + t, t the lowest
// zero bit of q, and the first fifteen steps XOR to row 3 alone; so the
// points of indices 16q + 16 .. 16q + 31 are those of 16q .. 16q + 15 XOR
// (row 3 XOR row 4 + t), coordinate by coordinate.
template <int D, class Out>
void groups(const Out &out, Value<Out> *r, uint32_t *point, const uint32_t *rows, int64_t stride, uint32_t k,
            int64_t m) {
  constexpr int G = 16, kWords = G * D;
  alignas(32) uint32_t x[D];
  std::memcpy(x, point, sizeof x);
  auto single_steps = [&](int64_t count) {
    columns<Out, D>(out, r, D, x, D, rows, stride, k, count);
    r += count * D;
    k += uint32_t(count);
    m -= count;
  };
  single_steps(std::min<int64_t>(m, (G - k % G) % G));
  if (m >= G) {
    // The first whole group by single steps, kept.
    alignas(32) uint32_t block[kWords];
    for (int p = 0; p < G; ++p, ++k) {
      std::memcpy(block + p * D, x, sizeof x);
      xor_run<D>(x, rows + step_bit(k) * stride, D);
    }
    put_run<Out, kWords>(out, r, block, kWords);
    r += kWords;
    m -= G;
    uint32_t q = k / G - 1;  // the group in block
    auto pattern_of = [&](uint32_t group, uint32_t *pattern, int words) {
      const uint32_t *low = rows + 3 * stride, *high = rows + (4 + step_bit(group)) * stride;
      for (int i = 0; i < words; ++i) pattern[i] = low[i % D] ^ high[i % D];
    };
    alignas(32) uint32_t pattern[kWords];
    for (; m >= G; m -= G, r += kWords, ++q) {
      pattern_of(q, pattern, kWords);
      xor_run<kWords>(block, pattern, kWords);
      put_run<Out, kWords>(out, r, block, kWords);
    }
    // The point after the last group: its first point stepped by a group.
    pattern_of(q, x, D);
    xor_run<D>(x, block, D);
    k = (q + 1) * G;
  }
  single_steps(m);
  std::memcpy(point, x, sizeof x);
}

template <int D, class Out>
constexpr Kernel<Out> kernel_for() {
  if constexpr (D <= 3)
    return groups<D, Out>;
  else
    return per_point<D, Out>;
}

template <class Out, int... I>
constexpr std::array<Kernel<Out>, sizeof...(I)> make_kernels(std::integer_sequence<int, I...>) {
  return {kernel_for<I + 1, Out>()...};
}

// Entry D - 1 serves D dimensions, for both generators and every storage
// mode that has a by-bit copy.
constexpr int QST_QRNG_KERNEL_DIMS = 15;
template <class Out>
constexpr auto kKernels = make_kernels<Out>(std::make_integer_sequence<int, QST_QRNG_KERNEL_DIMS>{});

// ---------------------------------------------------------------------------
// Wide routine: whole points of 16 dimensions and more, and of every stream
// without a by-bit copy (Niederreiter chunk mode).

// One request for whole points (the parallel path's context).
template <class Out>
struct QstQrngParContext {
  int64_t dims;
  int64_t start;  // index in r of the first whole point's coordinate 0
  int64_t points;
  uint32_t pointIndex;
  Out out;
  Tables tables;
  Value<Out> *r;
};

constexpr int QST_QRNG_PAR_BLOCK_DIMS = 32;

int64_t block_count(int64_t dims) { return (dims + QST_QRNG_PAR_BLOCK_DIMS - 1) / QST_QRNG_PAR_BLOCK_DIMS; }

// N coordinates of count points, held in registers meanwhile.
template <int64_t N, class Out>
void held_columns(const Out out, Value<Out> *r, int64_t pitch, uint32_t *x, const uint32_t *rows, int64_t stride,
                  uint32_t k, int64_t count) {
  alignas(32) uint32_t held[N];
  std::memcpy(held, x, sizeof held);
  columns<Out, N>(out, r, pitch, held, N, rows, stride, k, count);
  std::memcpy(x, held, sizeof held);
}

// Points i0 .. i0 + count - 1 of the request, coordinates c0 .. c0 + width
// - 1, width at most 32: x holds those coordinates of point pointIndex + i0
// and is stepped to the point after the last.  Pieces of 32, 16 and 8
// coordinates are held in registers, the last few are not.
template <class Out>
void block_points(const QstQrngParContext<Out> &q, uint32_t *x, int64_t c0, int64_t width, const uint32_t *rows,
                  int64_t stride, int64_t i0, int64_t count) {
  Value<Out> *r = q.r + q.start + i0 * q.dims + c0;
  const uint32_t k = q.pointIndex + uint32_t(i0);
  int64_t c = 0;
  if (width == 32) {
    held_columns<32>(q.out, r, q.dims, x, rows, stride, k, count);
    return;
  }
  if (width - c >= 16) {
    held_columns<16>(q.out, r, q.dims, x, rows, stride, k, count);
    c += 16;
  }
  if (width - c >= 8) {
    held_columns<8>(q.out, r + c, q.dims, x + c, rows + c, stride, k, count);
    c += 8;
  }
  if (width > c) columns(q.out, r + c, q.dims, x + c, width - c, rows + c, stride, k, count);
}

// Coordinates 32 b .. 32 b + 31 of every point of the request (the task of
// the parallel path).  Without a by-bit copy the block's rows are gathered
// from the dimension-major table: only those of the step bits the request
// reaches, 0 to the highest bit in which the first index and the one after
// the last differ.
template <class Out>
void run_block(const QstQrngParContext<Out> &q, int64_t b) {
  const Tables &t = q.tables;
  const int64_t c0 = b * QST_QRNG_PAR_BLOCK_DIMS, width = std::min<int64_t>(QST_QRNG_PAR_BLOCK_DIMS, q.dims - c0);
  const uint32_t *rows = t.by_bit + c0;
  int64_t stride = t.by_bit_stride;
  alignas(32) uint32_t gathered[kBits * QST_QRNG_PAR_BLOCK_DIMS];
  if (!t.by_bit) {
    const uint64_t first = q.pointIndex, end = first + uint64_t(q.points);
    const int last = 63 - std::countl_zero(first ^ end);
    for (int j = 0; j <= last; ++j)
      for (int64_t c = 0; c < width; ++c) gathered[j * QST_QRNG_PAR_BLOCK_DIMS + c] = t.v(c0 + c, j);
    rows = gathered;
    stride = QST_QRNG_PAR_BLOCK_DIMS;
  }
  block_points(q, t.point + c0, c0, width, rows, stride, 0, q.points);
}

#if CVN_XEL_AVX2

// (dims at least, whole points at least): one pair must hold for a request
// to go to the host's threads.
constexpr struct {
  int64_t dims, points;
} QST_QRNG_PAR_LADDER[] = {{64, 131072}, {250, 8192}, {500, 256},  {1000, 64},
                           {2000, 32},   {4000, 8},   {16000, 2}, {32000, 1}};

bool large_enough(int64_t dims, int64_t points) {
  for (const auto &rung : QST_QRNG_PAR_LADDER)
    if (dims >= rung.dims && points >= rung.points) return true;
  return false;
}

using ThreadsLimit = int32_t (*)(void);
using ThreaderFor = int64_t (*)(int32_t count, int64_t zero, void *context, CvnQstThreaderBody body);

// The host's thread limit; a host without the function allows one thread.
int32_t __qstQrngThreadsLimit() {
  auto limit =
      reinterpret_cast<ThreadsLimit>(cvn_serv_load_thread_fun("cvn_qst_serv_threader_get_num_threads_limit"));
  return limit ? limit() : 1;
}

// The host's parallel-for, or null.
ThreaderFor __qstQrngThreaderFor() {
  return reinterpret_cast<ThreaderFor>(cvn_serv_load_thread_fun("cvn_qst_serv_threader_for"));
}

template <class Out>
void thread_body(int64_t task, int64_t, int64_t, void *context) {
  run_block(*static_cast<const QstQrngParContext<Out> *>(context), task);
}

// Hands the request to the host's parallel-for, one task per block of 32
// dimensions, when it is large enough and the host offers more than one
// thread; false when the caller is to run it.
template <class Out>
bool run_in_parallel(const QstQrngParContext<Out> &q) {
  if (!large_enough(q.dims, q.points) || __qstQrngThreadsLimit() <= 1) return false;
  const ThreaderFor threader_for = __qstQrngThreaderFor();
  if (!threader_for) return false;
  threader_for(int32_t(block_count(q.dims)), 0, const_cast<QstQrngParContext<Out> *>(&q), thread_body<Out>);
  return true;
}

#endif

template <class Out>
void wide(const QstQrngParContext<Out> &q) {
#if CVN_XEL_AVX2
  if (run_in_parallel(q)) return;
#endif
  const Tables &t = q.tables;
  if (!t.by_bit) {
    for (int64_t b = 0; b < block_count(q.dims); ++b) run_block(q, b);
    return;
  }
  // Batches of points small enough for their output to stay in the cache
  // while every block of coordinates is written.
  constexpr int64_t kBatch = 64;
  for (int64_t i0 = 0; i0 < q.points; i0 += kBatch) {
    const int64_t count = std::min(kBatch, q.points - i0);
    for (int64_t c0 = 0; c0 < q.dims; c0 += QST_QRNG_PAR_BLOCK_DIMS)
      block_points(q, t.point + c0, c0, std::min<int64_t>(QST_QRNG_PAR_BLOCK_DIMS, q.dims - c0),
                   t.by_bit + c0, t.by_bit_stride, i0, count);
  }
}

// ---------------------------------------------------------------------------
// Drivers.

// The stored point stepped at index k.
void step_point(const Tables &t, int64_t dims, uint32_t k) {
  const int j = step_bit(k);
  if (t.by_bit) {
    xor_run(t.point, t.by_bit + j * t.by_bit_stride, dims);
  } else {
    for (int64_t d = 0; d < dims; ++d) t.point[d] ^= t.v(d, j);
  }
}

template <class Out>
void whole_points(const Out &out, Value<Out> *r, int64_t n, QstQrngState *st, const Tables &t) {
  const int64_t dims = st->dims;
  int64_t c = 0;
  if (const int64_t p = st->pendingCoords) {
    const uint32_t *rest = t.point + (dims - p);
    if (n < p) {
      put_run(out, r, rest, n);
      st->pendingCoords = uint32_t(p - n);
      return;
    }
    put_run(out, r, rest, p);
    step_point(t, dims, st->pointIndex++);
    st->pendingCoords = 0;
    c = p;
    n -= p;
  }
  const int64_t m = n / dims;
  if (m > 0) {
    if (dims <= QST_QRNG_KERNEL_DIMS && t.by_bit)
      kKernels<Out>[dims - 1](out, r + c, t.point, t.by_bit, t.by_bit_stride, st->pointIndex, m);
    else
      wide(QstQrngParContext<Out>{dims, c, m, st->pointIndex, out, t, r});
    st->pointIndex += uint32_t(m);
  }
  if (const int64_t tail = n - m * dims) {
    put_run(out, r + c + m * dims, t.point, tail);
    st->pendingCoords = uint32_t(dims - tail);
  }
}

// Coordinate d of consecutive points, one value per point: the
// one-dimensional kernel on that coordinate and its own direction numbers.
template <class Out>
void picked_coordinate(const Out &out, Value<Out> *r, int64_t n, QstQrngState *st, const Tables &t) {
  const int d = st->pickedDim;
  uint32_t v[kBits];
  for (int j = 0; j < kBits; ++j) v[j] = t.v(d, j);
  kKernels<Out>[0](out, r, t.point + d, v, 1, st->pointIndex, n);
  st->pointIndex += uint32_t(n);
}

template <class Out>
int run(Family f, QstStreamState *s, int n, Value<Out> *r, const Out &out) {
  if (n <= 0) return 0;
  QstQrngState *st = qrng_state(s);
  // Counted in values in both modes: the last index stepped stays below
  // 2^32 - 1.
  if (uint64_t(st->pointIndex) + uint64_t(n) > UINT32_MAX) return QST_RC_QRNG_COUNTER_EXHAUSTED;
  const Tables t = tables_of(f, s);
  if (st->pickedDim >= 0)
    picked_coordinate(out, r, n, st, t);
  else
    whole_points(out, r, n, st, t);
  return 0;
}

}  // namespace

int generate(Family f, QstStreamState *s, int n, unsigned *r) { return run(f, s, n, r, WordOutput{}); }

int generate(Family f, QstStreamState *s, int n, float *r, float a, float b) {
  return run(f, s, n, r, FloatOutput(a, b));
}

int generate(Family f, QstStreamState *s, int n, double *r, double a, double b) {
  return run(f, s, n, r, DoubleOutput(a, b));
}

}  // namespace cvn::rng::quasi
