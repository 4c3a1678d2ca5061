// Single-precision inverse trigonometric and hyperbolic kernels, ns per
// element, every slot of the unit-stride tables on ordinary arguments,
// beside SLEEF (1.0- and 3.5-ulp) and libmvec in the AVX2 build, and for the
// half-turn functions, which have no vector peer, beside a scalar loop of
// the C library's atanf, asinf or acosf divided by pi (both builds).
// Targets: HA at least as fast as SLEEF u10, LA and EP as libmvec, the
// half-turn functions four times as fast as the scalar loop.
#include <immintrin.h>

#include <cmath>

#include "harness.h"

// __m256 as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#define PEER(name) \
  static __m256 name##_(__m256 x) { return name(x); }
PEER(Sleef_acosf8_u10avx2)
PEER(Sleef_asinf8_u10avx2)
PEER(Sleef_atanf8_u10avx2)
PEER(Sleef_acoshf8_u10avx2)
PEER(Sleef_asinhf8_u10avx2)
PEER(Sleef_atanhf8_u10avx2)
PEER(Sleef_coshf8_u10avx2)
PEER(Sleef_sinhf8_u10avx2)
PEER(Sleef_tanhf8_u10avx2)
PEER(Sleef_acosf8_u35avx2)
PEER(Sleef_asinf8_u35avx2)
PEER(Sleef_atanf8_u35avx2)
PEER(Sleef_coshf8_u35avx2)
PEER(Sleef_sinhf8_u35avx2)
PEER(Sleef_tanhf8_u35avx2)
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8v_acosf(__m256);
__m256 _ZGVdN8v_asinf(__m256);
__m256 _ZGVdN8v_atanf(__m256);
__m256 _ZGVdN8v_acoshf(__m256);
__m256 _ZGVdN8v_asinhf(__m256);
__m256 _ZGVdN8v_atanhf(__m256);
__m256 _ZGVdN8v_coshf(__m256);
__m256 _ZGVdN8v_sinhf(__m256);
__m256 _ZGVdN8v_tanhf(__m256);
}
#endif

namespace {

using namespace cvn::bench;

struct Function {
  const char *name;
  double lo, hi;
};
const Function kFunctions[] = {
    {"sAcos", -1.0, 1.0},    {"sAsin", -1.0, 1.0},     {"sAtan", -10.0, 10.0},
    {"sAcosh", 1.0, 10.0},   {"sAsinh", -10.0, 10.0},  {"sAtanh", -0.99, 0.99},
    {"sCosh", -10.0, 10.0},  {"sSinh", -10.0, 10.0},   {"sTanh", -10.0, 10.0},
    {"sAtanpi", -10.0, 10.0}, {"sAsinpi", -1.0, 1.0},  {"sAcospi", -1.0, 1.0},
};
const Function &range_of(const char *name) {
  for (const Function &f : kFunctions)
    if (std::string(f.name) == name) return f;
  return kFunctions[0];
}

template <typename V, int W, V (*F)(V)>
void peer(const std::string &label, const char *function) {
  const Function &f = range_of(function);
  register_unary_peer<float, V, W, F>(label.c_str(), f.lo, f.hi);
}

float atanpi_loop(float x) { return atanf(x) / (float)M_PI; }
float asinpi_loop(float x) { return asinf(x) / (float)M_PI; }
float acospi_loop(float x) { return acosf(x) / (float)M_PI; }

const bool registered = [] {
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) register_unary_slot<float>(f.name, slot, f.lo, f.hi);
  peer<float, 1, atanpi_loop>("libm/sAtanpi/atanf_over_pi", "sAtanpi");
  peer<float, 1, asinpi_loop>("libm/sAsinpi/asinf_over_pi", "sAsinpi");
  peer<float, 1, acospi_loop>("libm/sAcospi/acosf_over_pi", "sAcospi");
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer<__m256, 8, Sleef_acosf8_u10avx2_>("sleef/sAcos/u10", "sAcos");
  peer<__m256, 8, Sleef_asinf8_u10avx2_>("sleef/sAsin/u10", "sAsin");
  peer<__m256, 8, Sleef_atanf8_u10avx2_>("sleef/sAtan/u10", "sAtan");
  peer<__m256, 8, Sleef_acoshf8_u10avx2_>("sleef/sAcosh/u10", "sAcosh");
  peer<__m256, 8, Sleef_asinhf8_u10avx2_>("sleef/sAsinh/u10", "sAsinh");
  peer<__m256, 8, Sleef_atanhf8_u10avx2_>("sleef/sAtanh/u10", "sAtanh");
  peer<__m256, 8, Sleef_coshf8_u10avx2_>("sleef/sCosh/u10", "sCosh");
  peer<__m256, 8, Sleef_sinhf8_u10avx2_>("sleef/sSinh/u10", "sSinh");
  peer<__m256, 8, Sleef_tanhf8_u10avx2_>("sleef/sTanh/u10", "sTanh");
  peer<__m256, 8, Sleef_acosf8_u35avx2_>("sleef/sAcos/u35", "sAcos");
  peer<__m256, 8, Sleef_asinf8_u35avx2_>("sleef/sAsin/u35", "sAsin");
  peer<__m256, 8, Sleef_atanf8_u35avx2_>("sleef/sAtan/u35", "sAtan");
  peer<__m256, 8, Sleef_coshf8_u35avx2_>("sleef/sCosh/u35", "sCosh");
  peer<__m256, 8, Sleef_sinhf8_u35avx2_>("sleef/sSinh/u35", "sSinh");
  peer<__m256, 8, Sleef_tanhf8_u35avx2_>("sleef/sTanh/u35", "sTanh");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<__m256, 8, _ZGVdN8v_acosf>("libmvec/sAcos", "sAcos");
  peer<__m256, 8, _ZGVdN8v_asinf>("libmvec/sAsin", "sAsin");
  peer<__m256, 8, _ZGVdN8v_atanf>("libmvec/sAtan", "sAtan");
  peer<__m256, 8, _ZGVdN8v_acoshf>("libmvec/sAcosh", "sAcosh");
  peer<__m256, 8, _ZGVdN8v_asinhf>("libmvec/sAsinh", "sAsinh");
  peer<__m256, 8, _ZGVdN8v_atanhf>("libmvec/sAtanh", "sAtanh");
  peer<__m256, 8, _ZGVdN8v_coshf>("libmvec/sCosh", "sCosh");
  peer<__m256, 8, _ZGVdN8v_sinhf>("libmvec/sSinh", "sSinh");
  peer<__m256, 8, _ZGVdN8v_tanhf>("libmvec/sTanh", "sTanh");
#endif
  return true;
}();

}  // namespace
