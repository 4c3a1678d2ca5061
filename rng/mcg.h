// The multiplicative congruential generators MCG31M1 (modulo 2^31 - 1) and
// MCG59 (modulo 2^59): x <- mult x mod m.  Both keep {x, mult} as their state
// and share one body, instantiated with each generator's modulus, seeding and
// mapping to reals (mcg31m1.cpp, mcg59.cpp).
//
// In the AVX2 build the float and double routines keep chunk 14, the
// multiplier powers and the next four values (QstMcgPowers), on the stream.
// The chunk mirrors the state: every output call rebuilds the lanes it uses
// from x and mult and writes the lanes back, so a stale chunk (after integer
// output, a state copy or a move from the other build) never changes the
// sequence.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cvn_rng.h"
#include "rng/mcg_lanes.h"
#include "rng/service.h"

namespace cvn::rng {

bool mcg31m1_state_is_valid(const unsigned char *state);
bool mcg59_state_is_valid(const unsigned char *state);

// Chunk 14.  kind is QstMcgPowers.kind: 0 for MCG31M1, 1 for MCG59.
enum McgKind : uint32_t { kMcg31m1Kind = 0, kMcg59Kind = 1 };

// The kind of chunk 14 a stream of that registry row carries, or -1.
int mcg_kind_of_row(int index);

// What a chunk update writes: nothing (the chunk only has to exist), the
// lanes from x and mult, the power groups from mult as well (modulo 2^59 for
// MCG59), or everything as at seeding (MCG59 powers modulo 2^64).
enum class PowersUpdate { kNothing, kLanes, kLanesAndPowers, kSeeding };

// Writes the stream's newest chunk 14 if it is usable (private, 352 bytes, of
// this kind), else attaches a new one built as at seeding.  0 or
// QST_RC_NO_MEMORY.
int update_mcg_powers(QstStreamState *stream, McgKind kind, uint64_t x, uint64_t mult, PowersUpdate what);

// Brings chunk 14 read from an image up to date with the stream's multiplier
// (its lanes from its own lane 0).
void refresh_loaded_mcg_powers(QstMcgPowers *powers, const unsigned char *state);

// Applies vec(x + i, r + i) to every full group of W values and r[i] =
// one(x[i]) to the values left over.
template <int W, class T, class Vec, class One>
void map_values(const uint64_t *x, int count, T *r, Vec vec, One one) {
  int i = 0;
  for (; i + W <= count; i += W) vec(x + i, r + i);
  for (; i < count; ++i) r[i] = one(x[i]);
}

// Doubles from a to b: d = (b - a) G::kScale rounded, each value x d + a by
// the build's mapping; G::to_doubles(v) rounds kDoubleLanes values to
// double.
template <class G>
struct DoubleMap {
  double d, a;
  DoubleMap(double a_, double b_) : d((b_ - a_) * G::kScale), a(a_) {}
  void apply(const uint64_t *x, int count, double *r) const {
    const Doubles vd(d), va(a);
    map_values<kDoubleLanes>(
        x, count, r,
        [vd, va](const uint64_t *v, double *out) { mul_add(G::to_doubles(v), vd, va).store(out); },
        [this](uint64_t v) { return mul_add(double(int64_t(v)), d, a); });
  }
};

// One generator: G supplies
//   Ring            Mod2p31m1 or Mod2p59
//   State           its state record, {x, mult} (QstMcg31m1State, QstMcg59State)
//   kKind, kDefaultMultiplier, kWordsPerValue (32-bit words per output word)
//   seed(n, words)  x from the seed words
//   valid(state)    whether the generator can be in that state
//   put_integers(values, count, r)  output words of values[0..count)
//   kScale, to_doubles  for DoubleMap
//   FloatMap        (a, b) -> apply(values, count, r): the build's float mapping
template <class G>
struct Mcg {
  using State = typename G::State;
  using Word = decltype(State::x);
  static State *state(QstStreamState *s) { return reinterpret_cast<State *>(state_of(s)); }

  static bool state_is_valid(const unsigned char *bytes) {
    State s;
    std::memcpy(&s, bytes, sizeof s);
    return G::valid(s);
  }

  static int sync_chunk(QstStreamState *s, PowersUpdate what) {
    if (!CVN_XEL_AVX2) return 0;
    const State *st = state(s);
    return update_mcg_powers(s, G::kKind, st->x, st->mult, what);
  }

  static int init(int method, QstStreamState *s, int n, const void *params) {
    State *st = state(s);
    switch (method) {
      case QST_INITSTREAM_SEED: {
        const unsigned *words = static_cast<const unsigned *>(params);
        const uint64_t x = n > 0 && words ? G::seed(n, words) : 0;
        st->x = Word(x ? x : 1);
        st->mult = Word(G::kDefaultMultiplier);
        return sync_chunk(s, PowersUpdate::kSeeding);
      }
      case QST_INITSTREAM_LEAPFROG: {
        // Stream k of n takes x(k), x(k + n), ...; k must name one of the n.
        const uint32_t k = *static_cast<const uint32_t *>(params);
        if (n <= 0 || k >= uint32_t(n)) return QST_RC_NO_LEAPFROG;
        st->x = Word(G::Ring::mul(st->x, pow_mod<typename G::Ring>(st->mult, k)));
        st->mult = Word(pow_mod<typename G::Ring>(st->mult, uint64_t(n)));
        return sync_chunk(s, PowersUpdate::kLanesAndPowers);
      }
      case QST_INITSTREAM_SKIP: {
        const unsigned long long count = *static_cast<const unsigned long long *>(params);
        st->x = Word(G::Ring::mul(st->x, pow_mod<typename G::Ring>(st->mult, count)));
        return sync_chunk(s, PowersUpdate::kLanes);
      }
      case QST_INITSTREAM_SKIP_MULTIWORD:
        return QST_RC_NO_SKIP_MULTIWORD;
      default:
        return QST_RC_BAD_METHOD_CODE;
    }
  }

  static int integers(QstStreamState *s, int n, unsigned *r) {
    if (n <= 0) return 0;
    State *st = state(s);
    st->x = Word(run_recurrence<typename G::Ring>(
        st->x, st->mult, n, [r](const uint64_t *values, int first, int count) {
          G::put_integers(values, count, r + int64_t(first) * G::kWordsPerValue);
        }));
    return 0;
  }

  template <class T>
  static int reals(QstStreamState *s, int n, T *r, T a, T b) {
    if (n <= 0) return 0;
    // The AVX2 build needs its chunk before generating anything.
    if (const int rc = sync_chunk(s, PowersUpdate::kNothing)) return rc;
    State *st = state(s);
    using Map = std::conditional_t<std::is_same_v<T, double>, DoubleMap<G>, typename G::FloatMap>;
    const Map map(a, b);
    st->x = Word(run_recurrence<typename G::Ring>(
        st->x, st->mult, n,
        [&map, r](const uint64_t *values, int first, int count) { map.apply(values, count, r + first); }));
    return sync_chunk(s, PowersUpdate::kLanes);
  }
};

}  // namespace cvn::rng

// The exported routines of generator NAME, the body Mcg<G>, and the state
// check the registry calls.
#define CVN_MCG_EXPORTS(NAME, G, state_check)                                                            \
  bool cvn::rng::state_check(const unsigned char *state) { return Mcg<G>::state_is_valid(state); }       \
  CVN_EXPORT int __qstBRng##NAME##InitStream(int method, QstStreamState *stream, int n, const void *p) { \
    if (const int refused = cvn::rng::null_init(method, stream, n, p)) return refused;                   \
    return cvn::rng::Mcg<G>::init(method, stream, n, p);                                                 \
  }                                                                                                      \
  CVN_EXPORT int __qstiBRng##NAME(QstStreamState *stream, int n, unsigned *r) {                          \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::Mcg<G>::integers(stream, n, r);                                                     \
  }                                                                                                      \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, float *r, float a, float b) {          \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::Mcg<G>::reals(stream, n, r, a, b);                                                  \
  }                                                                                                      \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, double *r, double a, double b) {       \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::Mcg<G>::reals(stream, n, r, a, b);                                                  \
  }
