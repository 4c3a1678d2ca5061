// Abstract streams: numbers from the caller's ring buffer, refilled by the
// caller's callback when a request needs more than are left unread.  Three
// kinds, each of one output type: 32-bit words, doubles and floats; the
// double and float kinds map a buffer value v from their [lower, upper) to
// the call's [a, b) as (v - lower) g + a, g = (b - a) / (upper - lower).
//
// State (after the stream header): i32 size at 0, next at 4 (the next unread
// index), consumed at 8 (slots delivered, free for refilling; the unread
// ones are the size - consumed from next on, cyclically); then lower and
// upper (doubles at 16 and 24, floats at 12 and 16), and the addresses of
// the buffer and the callback (integer kind 16, 24; double 32, 40; float 24,
// 32).
//
// The callback receives the size, nmin (what the request still needs, at
// most nmax), nmax (the slots it may fill: the whole buffer) and idx (where
// to write) by address; what it writes back to them is not used: a count is
// judged against the stream's own nmax, and the stream keeps its own size
// and position.
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/service.h"
#include "vecmath/simd.h"

namespace cvn::rng {
namespace {

struct IntegerKind {
  using Value = uint32_t;
  using Out = unsigned;
  using Callback = QstiRefillCallback;
  struct State {
    int32_t size, next, consumed, pad;
    uint32_t *buffer;
    Callback refill;
  };
  static constexpr int kId = QST_BRNG_IABSTRACT;
  struct Map {
    Out operator()(Value v) const { return v; }
  };
};

template <class T, int Id>
struct RealKind {
  using Value = T;
  using Out = T;
  using Callback = std::conditional_t<sizeof(T) == 8, QstdRefillCallback, QstsRefillCallback>;
  struct DoubleState {
    int32_t size, next, consumed, pad;
    double lower, upper;
    double *buffer;
    Callback refill;
  };
  struct FloatState {
    int32_t size, next, consumed;
    float lower, upper;
    int32_t pad;
    float *buffer;
    Callback refill;
  };
  using State = std::conditional_t<sizeof(T) == 8, DoubleState, FloatState>;
  static constexpr int kId = Id;
  // (v - lower) g + a: the difference rounded, then the build's multiply-add.
  struct Map {
    T lower, g, a;
    Out operator()(Value v) const {
      using One = typename simd::lanes_of<T>::one;
      return simd::mul_add(One(v - lower), One(g), One(a)).v;
    }
  };
};
using DoubleKind = RealKind<double, QST_BRNG_DABSTRACT>;
using FloatKind = RealKind<float, QST_BRNG_SABSTRACT>;

static_assert(sizeof(IntegerKind::State) == 32 && sizeof(DoubleKind::State) == 48 &&
              sizeof(FloatKind::State) == 40);

template <class K>
typename K::State *state(QstStreamState *s) {
  return reinterpret_cast<typename K::State *>(state_of(s));
}

// Copies count values from index `from` of the ring, wrapping at size.
template <class K, class Map>
void copy_ring(const typename K::Value *buffer, int size, int from, int count, typename K::Out *r, const Map &map) {
  for (int i = 0; i < count; ++i) {
    r[i] = map(buffer[from]);
    if (++from == size) from = 0;
  }
}

template <class K, class Map>
int deliver(QstStreamState *s, int n, typename K::Out *r, const Map &map) {
  if (const int refused = null_output(s, n, r)) return refused;
  typename K::State &st = *state<K>(s);
  if (!st.buffer) return QST_RC_NULL_POINTER;
  if (n <= 0) return 0;
  const int size = st.size;
  int next = st.next, consumed = st.consumed;
  const int avail = size - consumed;
  if (n <= avail) {
    copy_ring<K>(st.buffer, size, next, n, r, map);
    st.consumed = consumed + n;
    st.next = int((int64_t(next) + n) % size);
    return 0;
  }
  copy_ring<K>(st.buffer, size, next, avail, r, map);
  r += avail;
  next = int((int64_t(next) + avail) % size);
  consumed = size;
  int missing = n - avail;
  for (;;) {
    // The callback gets copies: whatever it writes to them is ignored.
    int c_size = size, c_min = missing < consumed ? missing : consumed, c_max = consumed, c_idx = next;
    const int k = st.refill(s, &c_size, st.buffer, &c_min, &c_max, &c_idx);
    if (k < 0 || k > consumed) return QST_RC_REFILL_BAD_COUNT;
    if (k == 0) return QST_RC_REFILL_EMPTY;
    if (k >= missing) {
      copy_ring<K>(st.buffer, size, next, missing, r, map);
      st.consumed = consumed - k + missing;
      st.next = int((int64_t(next) + missing) % size);
      return 0;
    }
    copy_ring<K>(st.buffer, size, next, k, r, map);
    r += k;
    next = int((int64_t(next) + k) % size);
    missing -= k;
  }
}

// Method 0 stores the record of addresses the constructor passes: (n,
// buffer, callback) or (n, buffer, a, b, callback).
template <class K>
int init(int method, QstStreamState *s, const void *params) {
  if (!s || (method == QST_INITSTREAM_SEED && !params)) return QST_RC_NULL_POINTER;
  switch (method) {
    case QST_INITSTREAM_SEED: {
      typename K::State &st = *state<K>(s);
      std::memset(&st, 0, sizeof st);
      const void *const *p = static_cast<const void *const *>(params);
      st.size = *static_cast<const int *>(p[0]);
      st.next = 0;
      st.consumed = st.size;
      st.buffer = static_cast<decltype(st.buffer)>(const_cast<void *>(p[1]));
      if constexpr (K::kId == QST_BRNG_IABSTRACT) {
        st.refill = reinterpret_cast<typename K::Callback>(const_cast<void *>(p[2]));
      } else {
        st.lower = *static_cast<const typename K::Value *>(p[2]);
        st.upper = *static_cast<const typename K::Value *>(p[3]);
        st.refill = reinterpret_cast<typename K::Callback>(const_cast<void *>(p[4]));
      }
      return 0;
    }
    default:
      return refused(method);
  }
}

// The constructors: arguments checked (a positive count, a buffer, a
// callback, a below b), the record allocated and its header written, then
// method 0 with the record of addresses.
template <class K>
int construct(QstStreamState **stream, const void *const *params, int words, bool arguments_ok) {
  if (!stream) return QST_RC_NULL_POINTER;
  if (!arguments_ok) return QST_RC_BAD_ARGUMENT;
  int row, member;
  const QstBrngProperties *table = __qstGetBrngBaseOffset(K::kId, &row, &member);
  if (const int rc = __qstIsBrngValid(table, row, member)) return rc;
  auto *s = static_cast<QstStreamState *>(cvn_serv_allocate(size_t(table[row].stateBytes), 128));
  *stream = s;
  if (!s) return QST_RC_NO_MEMORY;
  s->brng = K::kId;
  s->kindTag = CVN_KIND_STREAM;
  s->reservedByte = 0;
  s->reservedShort = 0;
  s->chunks = nullptr;
  return table[row].initStream(QST_INITSTREAM_SEED, s, words, params);
}

}  // namespace
}  // namespace cvn::rng

using namespace cvn::rng;

CVN_EXPORT int __qstiNewAbstractStream(QstStreamState **stream, int n, uint32_t *buffer,
                                       QstiRefillCallback callback) {
  const void *params[3] = {&n, buffer, reinterpret_cast<const void *>(callback)};
  return construct<IntegerKind>(stream, params, 6, n > 0 && buffer && callback);
}

CVN_EXPORT int __qstdNewAbstractStream(QstStreamState **stream, int n, double *buffer, double a, double b,
                                       QstdRefillCallback callback) {
  const void *params[5] = {&n, buffer, &a, &b, reinterpret_cast<const void *>(callback)};
  return construct<DoubleKind>(stream, params, 10, n > 0 && buffer && callback && !(a >= b));
}

CVN_EXPORT int __qstsNewAbstractStream(QstStreamState **stream, int n, float *buffer, float a, float b,
                                       QstsRefillCallback callback) {
  const void *params[5] = {&n, buffer, &a, &b, reinterpret_cast<const void *>(callback)};
  return construct<FloatKind>(stream, params, 10, n > 0 && buffer && callback && !(a >= b));
}

CVN_EXPORT int __qstBRngiAbstractInitStream(int method, QstStreamState *stream, int, const void *params) {
  return init<IntegerKind>(method, stream, params);
}
CVN_EXPORT int __qstBRngdAbstractInitStream(int method, QstStreamState *stream, int, const void *params) {
  return init<DoubleKind>(method, stream, params);
}
CVN_EXPORT int __qstBRngsAbstractInitStream(int method, QstStreamState *stream, int, const void *params) {
  return init<FloatKind>(method, stream, params);
}

CVN_EXPORT int __qstiBRngiAbstract(QstStreamState *stream, int n, unsigned *r) {
  return deliver<IntegerKind>(stream, n, r, IntegerKind::Map{});
}

template <class K>
static int deliver_reals(QstStreamState *stream, int n, typename K::Out *r, typename K::Value a,
                         typename K::Value b) {
  if (const int refused = null_output(stream, n, r)) return refused;
  const typename K::State &st = *state<K>(stream);
  const typename K::Map map{st.lower, (b - a) / (st.upper - st.lower), a};
  return deliver<K>(stream, n, r, map);
}

int cvn::rng::real_outputs::dAbstract(QstStreamState *stream, int n, double *r, double a, double b) {
  return deliver_reals<DoubleKind>(stream, n, r, a, b);
}
int cvn::rng::real_outputs::sAbstract(QstStreamState *stream, int n, float *r, float a, float b) {
  return deliver_reals<FloatKind>(stream, n, r, a, b);
}

// Output of another type than the stream's kind.
int cvn::rng::real_outputs::iAbstract(QstStreamState *, int, double *, double, double) {
  return QST_RC_ABSTRACT_KIND_MISMATCH;
}
int cvn::rng::real_outputs::iAbstract(QstStreamState *, int, float *, float, float) {
  return QST_RC_ABSTRACT_KIND_MISMATCH;
}
CVN_EXPORT int __qstiBRngdAbstract(QstStreamState *, int, unsigned *) { return QST_RC_ABSTRACT_KIND_MISMATCH; }
int cvn::rng::real_outputs::dAbstract(QstStreamState *, int, float *, float, float) {
  return QST_RC_ABSTRACT_KIND_MISMATCH;
}
CVN_EXPORT int __qstiBRngsAbstract(QstStreamState *, int, unsigned *) { return QST_RC_ABSTRACT_KIND_MISMATCH; }
int cvn::rng::real_outputs::sAbstract(QstStreamState *, int, double *, double, double) {
  return QST_RC_ABSTRACT_KIND_MISMATCH;
}
