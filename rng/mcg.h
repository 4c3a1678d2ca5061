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
int update_mcg_powers(QstStreamState *stream, McgKind kind, uint64_t x, uint64_t mult,
                      PowersUpdate what);

// Brings chunk 14 read from an image up to date with the stream's multiplier
// (its lanes from its own lane 0).
void refresh_loaded_mcg_powers(QstMcgPowers *powers, const unsigned char *state);

// One generator: G supplies
//   Ring            Mod2p31m1 or Mod2p59
//   Word            the width of x and mult in the state
//   kKind, kDefaultMultiplier
//   seed(n, words)  x from the seed words
//   put_integers(values, count, r)  output words of values[0..count)
//   RealMap<T>      (a, b) -> apply(values, count, r): the build's mapping
template <class G>
struct Mcg {
  using Word = typename G::Word;
  struct State {
    Word x;
    Word mult;
  };
  static State *state(QstStreamState *s) { return reinterpret_cast<State *>(state_of(s)); }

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
        st->x, st->mult, n,
        [r](const uint64_t *values, int first, int count) { G::put_integers(values, count, r, first); }));
    return 0;
  }

  template <class T>
  static int reals(QstStreamState *s, int n, T *r, T a, T b) {
    if (n <= 0) return 0;
    // The AVX2 build needs its chunk before generating anything.
    if (const int rc = sync_chunk(s, PowersUpdate::kNothing)) return rc;
    State *st = state(s);
    const typename G::template RealMap<T> map(a, b);
    st->x = Word(run_recurrence<typename G::Ring>(
        st->x, st->mult, n,
        [&map, r](const uint64_t *values, int first, int count) { map.apply(values, count, r + first); }));
    return sync_chunk(s, PowersUpdate::kLanes);
  }
};

}  // namespace cvn::rng
