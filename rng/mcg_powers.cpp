// Chunk 14 of the congruential generators: the next four values and the
// multiplier powers mult^4, mult^8, ..., mult^32 (QstMcgPowers).  The AVX2
// build keeps it on every MCG31M1 and MCG59 stream it seeds; both builds
// save and load it as data.
#include <cstring>

#include "cvn_core.h"
#include "rng/mcg.h"

namespace cvn::rng {
namespace {

constexpr uint64_t kMcg31m1DefaultMultiplier = 1132489760;
constexpr uint64_t kMcg59DefaultMultiplier = 302875106592253;  // 13^13

// A multiplier of 0 (which seeding, leapfrog and skip-ahead never make)
// stands for the default one.
uint64_t effective_multiplier(McgKind kind, uint64_t mult) {
  if (mult) return mult;
  return kind == kMcg31m1Kind ? kMcg31m1DefaultMultiplier : kMcg59DefaultMultiplier;
}

template <class Ring>
void write_lanes(QstMcgPowers *p, uint64_t first, uint64_t mult) {
  for (int i = 0; i < 4; ++i) {
    p->lanes[i] = first;
    first = Ring::mul(first, mult);
  }
}

// Group g holds mult^(4(g + 1)) in all four lanes.  With wrap64 the products
// are taken modulo 2^64 (MCG59 at seeding; only the low 59 bits are used).
template <class Ring>
void write_powers(QstMcgPowers *p, uint64_t mult, bool wrap64) {
  auto mul = [wrap64](uint64_t a, uint64_t b) { return wrap64 ? a * b : Ring::mul(a, b); };
  const uint64_t m2 = mul(mult, mult);
  const uint64_t m4 = mul(m2, m2);
  uint64_t power = m4;
  for (auto &group : p->powers) {
    for (uint64_t &lane : group) lane = power;
    power = mul(power, m4);
  }
}

template <class Ring>
void write_chunk(QstMcgPowers *p, McgKind kind, uint64_t x, uint64_t mult, PowersUpdate what) {
  mult = effective_multiplier(kind, mult);
  if (what == PowersUpdate::kNothing) return;
  write_lanes<Ring>(p, x, mult);
  if (what != PowersUpdate::kLanes)
    write_powers<Ring>(p, mult, what == PowersUpdate::kSeeding && kind == kMcg59Kind);
}

void write_chunk(QstMcgPowers *p, McgKind kind, uint64_t x, uint64_t mult, PowersUpdate what) {
  if (kind == kMcg31m1Kind)
    write_chunk<Mod2p31m1>(p, kind, x, mult, what);
  else
    write_chunk<Mod2p59>(p, kind, x, mult, what);
}

QstMcgPowers *usable_chunk(QstStreamState *stream, McgKind kind) {
  const QstStreamChunk *c = find_chunk(stream, QST_CHUNK_MCG_POWERS);
  if (!c || c->size != QST_MCG_POWERS_BYTES || !c->data || !is_zero(c->shareId)) return nullptr;
  auto *p = static_cast<QstMcgPowers *>(c->data);
  return p->kind == kind ? p : nullptr;
}

}  // namespace

int mcg_kind_of_row(int index) {
  return index == kRowMcg31m1 ? int(kMcg31m1Kind) : index == kRowMcg59 ? int(kMcg59Kind) : -1;
}

int update_mcg_powers(QstStreamState *stream, McgKind kind, uint64_t x, uint64_t mult, PowersUpdate what) {
  if (QstMcgPowers *p = usable_chunk(stream, kind)) {
    write_chunk(p, kind, x, mult, what);
    return 0;
  }
  auto *p = static_cast<QstMcgPowers *>(cvn_serv_allocate(QST_MCG_POWERS_BYTES, 128));
  if (!p) return QST_RC_NO_MEMORY;
  std::memset(p, 0, QST_MCG_POWERS_BYTES);
  p->kind = kind;
  write_chunk(p, kind, x, mult, PowersUpdate::kSeeding);
  if (__qstAddChunk(stream, QST_CHUNK_MCG_POWERS, nullptr, p, QST_MCG_POWERS_BYTES) != 0) {
    cvn_serv_deallocate(p);
    return QST_RC_NO_MEMORY;
  }
  return 0;
}

void refresh_loaded_mcg_powers(QstMcgPowers *p, const unsigned char *state) {
  if (p->kind == kMcg31m1Kind) {
    uint32_t mult;
    std::memcpy(&mult, state + 4, sizeof mult);
    mult = uint32_t(effective_multiplier(kMcg31m1Kind, mult));
    write_lanes<Mod2p31m1>(p, p->lanes[0] % Mod2p31m1::kModulus, mult);
    write_powers<Mod2p31m1>(p, mult, false);
  } else if (p->kind == kMcg59Kind) {
    uint64_t mult;
    std::memcpy(&mult, state + 8, sizeof mult);
    mult = effective_multiplier(kMcg59Kind, mult);
    write_lanes<Mod2p59>(p, p->lanes[0], mult);
    write_powers<Mod2p59>(p, mult, false);
  }
}

}  // namespace cvn::rng
