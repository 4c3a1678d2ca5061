// Streaming quantiles: each block of observations is folded into a summary
// that the task keeps, and the quantile orders are answered from it.
//
// The stream of each variable is cut into pieces whose lengths roughly
// double.  A piece keeps a sorted level-0 block of b values and levels of
// h = b/2 entries, each entry a value with bounds on its rank.  A full
// level-0 block is halved (entries 0, 2, 4, ... kept) and carried up the
// levels like a binary counter, merging with each occupied level on the
// way.  An estimate merges everything into one list and takes, per order,
// the entry whose rank interval is centred nearest the wanted rank.
//
// A variable whose stream has brought a NaN answers NaN to every order from
// then on (ascending.h): its record remembers it, its pieces still count
// the observations (every tracked variable stays in step) but keep no more
// values.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "stats/order/ascending.h"
#include "stats/order/common.h"
#include "stats/stream_summary.h"

namespace cvn::stats {
namespace {

constexpr double kLog2e = 1.4426950408889634;

// A list of summary entries: values with lower and upper rank bounds.
template <class T>
struct Entries {
  T *value;
  int64_t *rmin, *rmax;
  int64_t count;
};

// Merges ascending A and B into out.  Ties and unordered pairs emit A first.
// An entry's rank bounds grow by what the other side certainly (rmin) and
// possibly (rmax) holds below it.
template <class T>
void merge(const Entries<T> &a, const Entries<T> &b, Entries<T> &out) {
  int64_t i = 0, j = 0, k = 0, lastA = 0, lastB = 0;
  while (i < a.count && j < b.count) {
    if (!(b.value[j] < a.value[i])) {
      out.value[k] = a.value[i];
      out.rmin[k] = a.rmin[i] + lastB;
      out.rmax[k] = a.rmax[i] + b.rmax[j] - 1;
      lastA = a.rmin[i++];
    } else {
      out.value[k] = b.value[j];
      out.rmin[k] = b.rmin[j] + lastA;
      out.rmax[k] = b.rmax[j] + a.rmax[i] - 1;
      lastB = b.rmin[j++];
    }
    ++k;
  }
  // One side is used up: the rest of the other lies above all of it.
  const Entries<T> &rest = i < a.count ? a : b;
  const Entries<T> &done = i < a.count ? b : a;
  int64_t r = i < a.count ? i : j;
  const int64_t addMin = done.count ? done.rmin[done.count - 1] : 0;
  const int64_t addMax = done.count ? done.rmax[done.count - 1] : 0;
  for (; r < rest.count; ++r, ++k) {
    out.value[k] = rest.value[r];
    out.rmin[k] = rest.rmin[r] + addMin;
    out.rmax[k] = rest.rmax[r] + addMax;
  }
  out.count = k;
}

// Entries 0, 2, 4, ... of n into h = n / 2 (the last of an odd n dropped).
template <class T>
void halve(const Entries<T> &in, int64_t h, Entries<T> &out) {
  for (int64_t j = 0; j < h; ++j) {
    out.value[j] = in.value[2 * j];
    out.rmin[j] = in.rmin[2 * j];
    out.rmax[j] = in.rmax[2 * j];
  }
  out.count = h;
}

// A piece's levels inside its storage: flags, then rows of b + 1 slots.
template <class T>
struct Levels {
  int64_t *flags;
  T *values;
  int64_t *rmin, *rmax;
  int64_t stride;  // b + 1

  static int64_t bytes(int64_t b, int64_t lv) {
    const int64_t slots = checked_bytes(lv + 1, b + 1);
    const int64_t v = checked_bytes(slots, sizeof(T)), r = checked_bytes(slots, 8);
    if (slots < 0 || v < 0 || r < 0) return -1;
    const int64_t vAligned = (v + 7) & ~int64_t(7);
    if (vAligned > INT64_MAX / 4 || r > INT64_MAX / 4) return -1;
    return 8 * (lv + 1) + vAligned + 2 * r;
  }
  static Levels of(const QstSQuantilesPiece &piece) {
    Levels l;
    l.flags = static_cast<int64_t *>(piece.storage);
    l.values = static_cast<T *>(piece.values);
    l.rmin = piece.rmin;
    l.rmax = piece.rmax;
    l.stride = piece.b + 1;
    return l;
  }
  Entries<T> row(int64_t level, int64_t count) const {
    const int64_t at = level * stride;
    return {values + at, rmin + at, rmax + at, count};
  }
};

// Piece sizes: F(j) = T((2^j - 1) r) in the element type, with 2^j formed in
// 64 bits; piece K takes F(K + 2) - F(K + 1) observations.
template <class T>
int64_t piece_length(int64_t K, T eps) {
  const T r = (T)1 / eps;
  auto F = [&](int64_t j) {
    const int64_t jj = j > 62 ? 62 : j;
    const T x = (T)((int64_t(1) << jj) - 1) * r;
    return x >= (T)9.2e18 ? INT64_MAX / 2 : (int64_t)x;
  };
  return F(K + 2) - F(K + 1);
}

// Block size b ~ log2(eps N) / eps (at least 2, so that halving keeps an
// entry and every block makes progress) and top level Lv ~ log2(eps N) + 2.
template <class T>
void piece_shape(int64_t N, T eps, int64_t &b, int64_t &lv) {
  const T r = (T)1 / eps;
  if constexpr (sizeof(T) == 8) {
    const double lambda = __qstdLn(eps * (double)N);
    const double g = lambda * kLog2e;
    b = (int64_t)(r * g);
#if CVN_XEL_AVX2
    lv = (int64_t)std::fma(lambda, kLog2e, 2.0);
#else
    lv = (int64_t)(g + 2.0);
#endif
  } else {
    const double lambda = __qstdLn((double)eps * (double)N);
    const float g = (float)(lambda * kLog2e);
    b = (int64_t)(r * g);
    lv = (int64_t)(g + 2.0f);
  }
  if (b < 2) b = 2;
  if (lv < 1) lv = 1;
}

template <class T>
void sort_values(T *values, T *work, int64_t n) {
  if (n < 2) return;
  if (n <= 0x7fffffff) {
    if constexpr (sizeof(T) == 4)
      __qstsRadixSort(values, work, (int32_t)n);
    else
      __qstdRadixSort(values, work, (int32_t)n);
  } else {
    quicksort(StridedKeys<T>{values, 1}, n);
  }
}

template <class T>
struct StreamContext {
  int64_t p, n;
  const T *data;
  int64_t offset;
  QstSQuantilesVar *vars;
  int64_t c;  // chunk length
  bool byVariable;
  std::atomic<int32_t> status;
};

// Adds the chunk to variable v's current piece.  The sort scratch and the
// carry are allocated before anything changes, so a failure leaves the
// variable as it was.
template <class T>
int64_t stream_worker(int64_t v, int64_t, int64_t, void *context) {
  auto &c = *static_cast<StreamContext<T> *>(context);
  QstSQuantilesVar &var = c.vars[v];
  if (!var.tracked) return 0;
  QstSQuantilesPiece &piece = var.pieces[var.pieceIndex];
  const int64_t b = piece.b, h = b / 2, lv = piece.levels;
  auto x = [&](int64_t i) {
    const int64_t obs = c.offset + i;
    return c.byVariable ? c.data[v * c.n + obs] : c.data[obs * c.p + v];
  };
  if (!var.sawNaN)
    for (int64_t i = 0; i < c.c; ++i)
      if (__builtin_isnan(x(i))) {
        var.sawNaN = 1;
        break;
      }
  if (var.sawNaN) {
    piece.consumed += c.c;
    return 0;
  }
  const int64_t u = std::min(b - piece.fill, c.c);
  const bool fills = piece.fill + u >= b;
  const int64_t scratchBytes = checked_bytes(b, sizeof(T));
  const int64_t carryBytes = fills ? checked_bytes(h, sizeof(T) + 16) : 0;
  void *block = scratchBytes < 0 || carryBytes < 0
                    ? nullptr
                    : cvn_serv_allocate((size_t)(scratchBytes + carryBytes + 8), 128);
  if (!block) {
    c.status.store(QST_SS_ERR_NO_MEMORY);
    return 0;
  }
  T *scratch = static_cast<T *>(block);
  const Levels<T> L = Levels<T>::of(piece);
  Entries<T> level0 = L.row(0, 0);
  auto load = [&](int64_t slot, int64_t from, int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
      level0.value[slot + k] = x(from + k);
      level0.rmin[slot + k] = level0.rmax[slot + k] = slot + k + 1;
    }
  };
  load(piece.fill, 0, u);
  sort_values(level0.value, scratch, piece.fill + u);
  if (!fills) {
    piece.fill += u;
    piece.consumed += c.c;
    cvn_serv_deallocate(block);
    return 0;
  }
  char *carryAt = reinterpret_cast<char *>(block) + ((scratchBytes + 7) & ~int64_t(7));
  Entries<T> carry{reinterpret_cast<T *>(carryAt + 16 * h), reinterpret_cast<int64_t *>(carryAt),
                   reinterpret_cast<int64_t *>(carryAt + 8 * h), 0};
  int64_t used = u;
  for (;;) {
    level0.count = b;
    halve(level0, h, carry);
    int64_t l = 1;
    for (; l <= lv && L.flags[l]; ++l) {
      Entries<T> merged = L.row(0, 0);
      merge(L.row(l, h), carry, merged);
      halve(merged, h, carry);
      L.flags[l] = 0;
    }
    // Every level was occupied: the carry, which now summarises all of
    // them, stays on the top level rather than writing past the storage.
    if (l > lv) l = lv;
    Entries<T> dst = L.row(l, h);
    std::memcpy(dst.value, carry.value, h * sizeof(T));
    std::memcpy(dst.rmin, carry.rmin, h * 8);
    std::memcpy(dst.rmax, carry.rmax, h * 8);
    L.flags[l] = 1;
    piece.top = std::max(piece.top, l);
    const int64_t next = std::min(c.c - used, b);
    load(0, used, next);
    sort_values(level0.value, scratch, next);
    used += next;
    if (next < b) {
      piece.fill = next;
      break;
    }
  }
  piece.consumed += c.c;
  cvn_serv_deallocate(block);
  return 0;
}

// Opens piece pieceIndex + 1 of every tracked variable; the room it gives.
template <class T>
int32_t open_pieces(QstSQuantilesVar *vars, int64_t p, T eps, int64_t &room) {
  room = 0;
  for (int64_t v = 0; v < p; ++v) {
    QstSQuantilesVar &var = vars[v];
    if (!var.tracked) continue;
    const int64_t N = piece_length(var.pieceIndex + 1, eps);
    int64_t b, lv;
    piece_shape(N, eps, b, lv);
    const int64_t arrayBytes = checked_bytes(var.pieceCount + 1, sizeof(QstSQuantilesPiece));
    auto *pieces = arrayBytes < 0 ? nullptr
                                  : static_cast<QstSQuantilesPiece *>(cvn_serv_allocate((size_t)arrayBytes, 128));
    if (!pieces) return QST_SS_ERR_NO_MEMORY;
    const int64_t storageBytes = Levels<T>::bytes(b, lv);
    void *storage = storageBytes < 0 ? nullptr : cvn_serv_allocate((size_t)storageBytes, 128);
    if (!storage) {
      cvn_serv_deallocate(pieces);
      return QST_SS_ERR_NO_MEMORY;
    }
    if (var.pieceCount) std::memcpy(pieces, var.pieces, var.pieceCount * sizeof(QstSQuantilesPiece));
    QstSQuantilesPiece &piece = pieces[var.pieceCount];
    std::memset(&piece, 0, sizeof piece);
    piece.b = b;
    piece.levels = lv;
    piece.storage = storage;
    std::memset(storage, 0, 8 * (lv + 1));  // every level free
    const int64_t slots = (lv + 1) * (b + 1);
    char *at = static_cast<char *>(storage) + 8 * (lv + 1);
    piece.values = at;
    at += (slots * (int64_t)sizeof(T) + 7) & ~int64_t(7);
    piece.rmin = reinterpret_cast<int64_t *>(at);
    piece.rmax = piece.rmin + slots;
    cvn_serv_deallocate(var.pieces);
    var.pieces = pieces;
    ++var.pieceCount;
    ++var.pieceIndex;
    room = N;
  }
  return 0;
}

// The distance of an entry's rank interval centre from the wanted rank,
// truncated.
template <class T>
int64_t rank_distance(int64_t rmin, int64_t rmax, T wanted) {
#if CVN_XEL_AVX2
  return (int64_t)std::fabs(std::fma((T)(rmin + rmax), (T)0.5, -wanted));
#else
  return (int64_t)std::fabs((T)((T)(rmin + rmax) * (T)0.5) - wanted);
#endif
}

template <class T>
int32_t estimate(QstSQuantilesVar *vars, int64_t p, const T *orders, int64_t m, T *out) {
  int64_t row = 0;
  for (int64_t v = 0; v < p; ++v) {
    const QstSQuantilesVar &var = vars[v];
    if (!var.tracked) continue;
    if (var.sawNaN) {
      std::fill(out + row * m, out + row * m + m, kSelectionNaN<T>);
      ++row;
      continue;
    }
    int64_t N = 0, S = 0;
    for (int64_t k = 0; k < var.pieceCount; ++k) {
      const QstSQuantilesPiece &piece = var.pieces[k];
      N += piece.consumed;
      S += piece.fill;
      const Levels<T> L = Levels<T>::of(piece);
      for (int64_t l = 1; l <= piece.top; ++l)
        if (L.flags[l]) S += piece.b / 2;
    }
    T *dst = out + row * m;
    ++row;
    if (S == 0) continue;
    const int64_t bytes = checked_bytes(2 * S, sizeof(T) + 16);
    void *work = bytes < 0 ? nullptr : cvn_serv_allocate((size_t)bytes, 128);
    if (!work) return QST_SS_ERR_NO_MEMORY;
    int64_t *ranks = static_cast<int64_t *>(work);
    T *values = reinterpret_cast<T *>(ranks + 4 * S);
    Entries<T> R{values, ranks, ranks + S, 0}, prev{values + S, ranks + 2 * S, ranks + 3 * S, 0};
    for (int64_t k = 0; k < var.pieceCount; ++k) {
      const QstSQuantilesPiece &piece = var.pieces[k];
      const Levels<T> L = Levels<T>::of(piece);
      std::swap(R, prev);
      merge(L.row(0, piece.fill), prev, R);
      for (int64_t l = 1; l <= piece.top; ++l) {
        if (!L.flags[l]) continue;
        std::swap(R, prev);
        merge(L.row(l, piece.b / 2), prev, R);
      }
    }
    for (int64_t i = 0; i < m; ++i) {
      const T wanted = (T)N * orders[i];
      int64_t best = 2 * N;
      T value = R.value[0];
      for (int64_t e = 0; e < R.count; ++e) {
        const int64_t d = rank_distance(R.rmin[e], R.rmax[e], wanted);
        if (d < best) {
          best = d;
          value = R.value[e];
        }
      }
      dst[i] = value;
    }
    cvn_serv_deallocate(work);
  }
  return 0;
}

template <class T>
int32_t stream_quantiles(QstSSTask *task, int64_t method, const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t n = read_int(iw, task->nObservations);
  if (n < 0) return QST_SS_ERR_NOBS;
  uint32_t code = 0;
  if (n > 0) {
    if (!task->data) return QST_SS_ERR_NULL_DATA;
    if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
    code = read_code(iw, task->dataLayout);
    if (!(code & (QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION))) return QST_SS_ERR_LAYOUT;
  }
  if (!task->streamQuantiles) return QST_SS_ERR_NULL_STREAM_QUANTILES;
  const T *orders = static_cast<const T *>(task->streamOrders);
  if (!orders) return QST_SS_ERR_NULL_STREAM_ORDERS;
  if (!task->nStreamOrders) return QST_SS_ERR_STREAM_ORDERS;
  const int64_t m = read_int(iw, task->nStreamOrders);
  if (m < 0) return QST_SS_ERR_STREAM_ORDERS;
  if (!task->nStreamParams) return QST_SS_ERR_NULL_STREAM_PARAM_COUNT;
  if (read_int(iw, task->nStreamParams) != 1) return QST_SS_ERR_STREAM_PARAM_COUNT;
  // A NaN order is refused like one outside [0, 1].
  for (int64_t i = 0; i < m; ++i)
    if (!(orders[i] >= 0 && orders[i] <= 1)) return QST_SS_ERR_STREAM_ORDERS;
  if (!task->streamParams) return QST_SS_ERR_NULL_STREAM_PARAMS;
  if (!(method & (QST_SS_ALG_STREAM_QUANTILES | QST_SS_ALG_STREAM_QUANTILES_UPDATE)))
    return QST_SS_ERR_UNSUPPORTED;
  const T eps = *static_cast<const T *>(task->streamParams);
  if (!(eps > 0 && eps <= 1)) return QST_SS_ERR_STREAM_ACCURACY;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  const void *mask = task->variableMask;

  auto *summary = static_cast<QstSQuantilesSummary *>(task->streamSummary);
  if (summary) {
    // The records are sized by the first call's dimension and the pieces
    // follow from its accuracy: a summary cannot change either.
    if (p != summary->dimension) return QST_SS_ERR_DIMENSION;
    if ((double)eps != summary->accuracy) return QST_SS_ERR_STREAM_ACCURACY;
    if (mask) {
      QstSQuantilesVar *vars = summary->vars();
      bool any = false;
      for (int64_t v = 0; v < p; ++v) {
        if (selected(mask, iw, v) && !vars[v].tracked) return QST_SS_ERR_VARIABLE_MASK;
        any = any || vars[v].tracked;
      }
      if (!any) return QST_SS_ERR_VARIABLE_MASK;
    }
  } else {
    if (p < 1) return QST_SS_ERR_DIMENSION;
  }
  if (data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  if (!summary) {
    const int64_t varBytes = checked_bytes(p, sizeof(QstSQuantilesVar));
    if (varBytes < 0 || varBytes > INT64_MAX - (int64_t)sizeof(QstSQuantilesSummary))
      return QST_SS_ERR_NO_MEMORY;
    summary = static_cast<QstSQuantilesSummary *>(
        cvn_serv_allocate(sizeof(QstSQuantilesSummary) + (size_t)varBytes, 128));
    if (!summary) return QST_SS_ERR_NO_MEMORY;
    summary->dimension = p;
    summary->accuracy = (double)eps;
    QstSQuantilesVar *vars = summary->vars();
    for (int64_t v = 0; v < p; ++v) vars[v] = {0, -1, selected(mask, iw, v) ? 1 : 0, nullptr, 0};
    task->streamSummary = summary;
    if (task->cleanupCount == 0) {
      task->cleanup = __qstSQuantilesFreeBuffers;
      task->cleanupCount = 1;
    }
  }
  QstSQuantilesVar *vars = summary->vars();

  if (n > 0) {
    int64_t room = 0;
    int64_t first = -1;
    for (int64_t v = 0; v < p && first < 0; ++v)
      if (vars[v].tracked) first = v;
    if (first < 0) return 0;
    if (vars[first].pieceCount > 0) {
      const QstSQuantilesPiece &cur = vars[first].pieces[vars[first].pieceIndex];
      room = piece_length(vars[first].pieceIndex, eps) - cur.consumed;
    }
    StreamContext<T> c;
    c.p = p;
    c.n = n;
    c.data = static_cast<const T *>(task->data);
    c.vars = vars;
    c.byVariable = (code & QST_SS_LAYOUT_BY_VARIABLE) != 0;
    for (int64_t remaining = n; remaining > 0;) {
      if (room <= 0)
        if (const int32_t st = open_pieces(vars, p, eps, room)) return st;
      c.c = std::min(remaining, room);
      c.offset = n - remaining;
      c.status.store(0);
      thread_table(threads).parallelFor(p, 0, &c, stream_worker<T>);
      remaining -= c.c;
      room -= c.c;
      if (const int32_t st = c.status.load()) return st;
    }
  }
  if (!(method & QST_SS_ALG_STREAM_QUANTILES)) return 0;
  return estimate(vars, p, orders, m, static_cast<T *>(task->streamQuantiles));
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstsSSStreamQuantiles(QstSSTask *task, uint64_t, int64_t method,
                                          const CvnThreadServices *threads) {
  return cvn::stats::stream_quantiles<float>(task, method, threads);
}
CVN_EXPORT int32_t _qstdSSStreamQuantiles(QstSSTask *task, uint64_t, int64_t method,
                                          const CvnThreadServices *threads) {
  return cvn::stats::stream_quantiles<double>(task, method, threads);
}
