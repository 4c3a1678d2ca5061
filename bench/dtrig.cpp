// Double-precision trigonometric kernels, ns per element, every slot of the
// unit-stride tables: radians on [-pi, pi] and on huge arguments (1e5 to
// 1e300), multiples of pi on [-1, 1], degrees on [-180, 180] and huge ones.
// Peers in the AVX2 build: SLEEF's 1.0- and 3.5-ulp sine, cosine and
// tangent (sind4 is SLEEF's double sine, of radians) and its 0.5-ulp sinpi
// and cospi, and libmvec's AVX2 sine, cosine and tangent.  Targets: HA at
// least as fast as SLEEF u10 (Sinpi, Cospi: u05), LA and EP at least as fast
// as libmvec; Tanpi and the degree functions beside the radian function of
// the same slot.
#include <immintrin.h>

#include "harness.h"

// __m256d as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#define PEER(name) \
  static __m256d name##_(__m256d x) { return name(x); }
PEER(Sleef_sind4_u10avx2)
PEER(Sleef_cosd4_u10avx2)
PEER(Sleef_tand4_u10avx2)
PEER(Sleef_sind4_u35avx2)
PEER(Sleef_cosd4_u35avx2)
PEER(Sleef_tand4_u35avx2)
PEER(Sleef_sinpid4_u05avx2)
PEER(Sleef_cospid4_u05avx2)
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
__m256d _ZGVdN4v_tan(__m256d);
}
#endif

namespace {

using namespace cvn::bench;

constexpr double kPi = 3.141592653589793;

struct Set {
  const char *label;  // "" for the ordinary set
  double lo, hi;
};
struct Function {
  const char *name;
  Set sets[2];
};
const Function kFunctions[] = {
    {"dSin", {{"", -kPi, kPi}, {"huge", 1e5, 1e300}}},
    {"dCos", {{"", -kPi, kPi}, {"huge", 1e5, 1e300}}},
    {"dTan", {{"", -kPi, kPi}, {"huge", 1e5, 1e300}}},
    {"dSinpi", {{"", -1.0, 1.0}, {"huge", 1e5, 1e300}}},
    {"dCospi", {{"", -1.0, 1.0}, {"huge", 1e5, 1e300}}},
    {"dTanpi", {{"", -1.0, 1.0}, {"huge", 1e5, 1e300}}},
    {"dSind", {{"", -180.0, 180.0}, {"huge", 1e5, 1e300}}},
    {"dCosd", {{"", -180.0, 180.0}, {"huge", 1e5, 1e300}}},
    {"dTand", {{"", -180.0, 180.0}, {"huge", 1e5, 1e300}}},
};

template <__m256d (*F)(__m256d)>
void peer(const char *label, const Set &s) {
  const std::string name = std::string(label) + (*s.label ? std::string("/") + s.label : "");
  benchmark::RegisterBenchmark(name.c_str(), [s](benchmark::State &st) {
    unary_peer<double, __m256d, 4, F>(st, s.lo, s.hi);
  })->Arg(1000)->Arg(1000000);
}

const bool registered = [] {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (const Function &f : kFunctions)
    for (const Set &s : f.sets)
      for (int slot : {XEL_SLOT_HA, XEL_SLOT_LA, XEL_SLOT_EP}) {
        const std::string name = std::string("xel/") + f.name + "/" + slots[slot] +
                                 (*s.label ? std::string("/") + s.label : "");
        benchmark::RegisterBenchmark(name.c_str(), [f, s, slot](benchmark::State &st) {
          unary_slot<double>(st, f.name, slot, s.lo, s.hi);
        })->Arg(1000)->Arg(1000000);
      }
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  for (const Set &s : kFunctions[0].sets) {
    peer<Sleef_sind4_u10avx2_>("sleef/sin/u10", s);
    peer<Sleef_cosd4_u10avx2_>("sleef/cos/u10", s);
    peer<Sleef_tand4_u10avx2_>("sleef/tan/u10", s);
    peer<Sleef_sind4_u35avx2_>("sleef/sin/u35", s);
    peer<Sleef_cosd4_u35avx2_>("sleef/cos/u35", s);
    peer<Sleef_tand4_u35avx2_>("sleef/tan/u35", s);
  }
  peer<Sleef_sinpid4_u05avx2_>("sleef/sinpi/u05", kFunctions[3].sets[0]);
  peer<Sleef_cospid4_u05avx2_>("sleef/cospi/u05", kFunctions[4].sets[0]);
  compare("dSin", "HA", "sleef/sin/u10");
  compare("dCos", "HA", "sleef/cos/u10");
  compare("dTan", "HA", "sleef/tan/u10");
  // No 3.5-ulp half-turn functions: every slot against the 0.5-ulp ones.
  compare("dSinpi", "LA HA EP", "sleef/sinpi/u05");
  compare("dCospi", "LA HA EP", "sleef/cospi/u05");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  for (const Set &s : kFunctions[0].sets) {
    peer<_ZGVdN4v_sin>("libmvec/sin", s);
    peer<_ZGVdN4v_cos>("libmvec/cos", s);
    peer<_ZGVdN4v_tan>("libmvec/tan", s);
  }
  compare("dSin", "LA EP", "libmvec/sin");
  compare("dCos", "LA EP", "libmvec/cos");
  compare("dTan", "LA EP", "libmvec/tan");
#endif
  return true;
}();

}  // namespace
