// Inverse trigonometric and hyperbolic kernels of both precisions, ns per
// element, every slot of the unit-stride tables on ordinary arguments,
// beside SLEEF (1.0- and 3.5-ulp) and libmvec in the AVX2 build, and for the
// half-turn functions, which have no vector peer, beside a scalar loop of
// the C library's atan, asin or acos divided by pi (both builds).
// Targets: HA at least as fast as SLEEF u10, LA and EP as libmvec, the
// half-turn functions four times as fast as the scalar loop.
#include <immintrin.h>

#include <cmath>

#include "harness.h"

// __m256 and __m256d as template arguments drop their alignment
// attributes, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

// Each peer in both precisions: fn (atan, ...) and F (Atan, ...).
#define CVN_SLEEF_PEERS(fn, F)                                                \
  static __m256 sleef_s##F(__m256 x) { return Sleef_##fn##f8_u10avx2(x); }   \
  static __m256d sleef_d##F(__m256d x) { return Sleef_##fn##d4_u10avx2(x); }
#define CVN_SLEEF_U35_PEERS(fn, F)                                             \
  static __m256 sleef35_s##F(__m256 x) { return Sleef_##fn##f8_u35avx2(x); }  \
  static __m256d sleef35_d##F(__m256d x) { return Sleef_##fn##d4_u35avx2(x); }
#define CVN_MVEC_PEERS(fn)         \
  __m256 _ZGVdN8v_##fn##f(__m256); \
  __m256d _ZGVdN4v_##fn(__m256d);

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
CVN_SLEEF_PEERS(atan, Atan)
CVN_SLEEF_PEERS(tanh, Tanh)
CVN_SLEEF_PEERS(asin, Asin)
CVN_SLEEF_PEERS(acos, Acos)
CVN_SLEEF_PEERS(sinh, Sinh)
CVN_SLEEF_PEERS(cosh, Cosh)
CVN_SLEEF_PEERS(asinh, Asinh)
CVN_SLEEF_PEERS(acosh, Acosh)
CVN_SLEEF_PEERS(atanh, Atanh)
CVN_SLEEF_U35_PEERS(atan, Atan)
CVN_SLEEF_U35_PEERS(tanh, Tanh)
CVN_SLEEF_U35_PEERS(asin, Asin)
CVN_SLEEF_U35_PEERS(acos, Acos)
CVN_SLEEF_U35_PEERS(sinh, Sinh)
CVN_SLEEF_U35_PEERS(cosh, Cosh)
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
CVN_MVEC_PEERS(atan)
CVN_MVEC_PEERS(tanh)
CVN_MVEC_PEERS(asin)
CVN_MVEC_PEERS(acos)
CVN_MVEC_PEERS(sinh)
CVN_MVEC_PEERS(cosh)
CVN_MVEC_PEERS(asinh)
CVN_MVEC_PEERS(acosh)
CVN_MVEC_PEERS(atanh)
}
#endif

namespace {

using namespace cvn::bench;

// Record names without the type letter, and the ordinary arguments.
struct Function {
  const char *name;
  double lo, hi;
};
const Function kFunctions[] = {
    {"Atan", -10.0, 10.0},   {"Tanh", -10.0, 10.0},  {"Asin", -1.0, 1.0},
    {"Acos", -1.0, 1.0},     {"Sinh", -10.0, 10.0},  {"Cosh", -10.0, 10.0},
    {"Asinh", -10.0, 10.0},  {"Acosh", 1.0, 10.0},   {"Atanh", -0.99, 0.99},
    {"Atanpi", -10.0, 10.0}, {"Asinpi", -1.0, 1.0},  {"Acospi", -1.0, 1.0},
};
const Function &range_of(const char *name) {
  for (const Function &f : kFunctions)
    if (std::string(f.name) == name) return f;
  return kFunctions[0];
}

// "s" or "d" and the function's name.
template <typename T>
std::string record(const char *name) {
  return (sizeof(T) == 4 ? "s" : "d") + std::string(name);
}

// A peer of a record: label "<source>/<record>[/<variant>]".
template <typename T, typename V, int W, V (*F)(V)>
void peer(const char *source, const char *function, const char *variant = nullptr) {
  const Function &f = range_of(function);
  const std::string label = std::string(source) + "/" + record<T>(function) +
                            (variant ? "/" + std::string(variant) : "");
  register_unary_peer<T, V, W, F>(label.c_str(), f.lo, f.hi);
}

// The half-turn functions' scalar loops.
template <typename T>
T atanpi_loop(T x) { return std::atan(x) / T(M_PI); }
template <typename T>
T asinpi_loop(T x) { return std::asin(x) / T(M_PI); }
template <typename T>
T acospi_loop(T x) { return std::acos(x) / T(M_PI); }

template <typename T>
void register_precision() {
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) register_unary_slot<T>(record<T>(f.name), slot, f.lo, f.hi);
  const char *suffix = sizeof(T) == 4 ? "f_over_pi" : "_over_pi";
  peer<T, T, 1, atanpi_loop<T>>("libm", "Atanpi", (std::string("atan") + suffix).c_str());
  peer<T, T, 1, asinpi_loop<T>>("libm", "Asinpi", (std::string("asin") + suffix).c_str());
  peer<T, T, 1, acospi_loop<T>>("libm", "Acospi", (std::string("acos") + suffix).c_str());
}

#define CVN_REGISTER_PEERS(source, variant, prefix, F)          \
  peer<float, __m256, 8, prefix##s##F>(source, #F, variant);   \
  peer<double, __m256d, 4, prefix##d##F>(source, #F, variant);
#define CVN_REGISTER_MVEC(fn, F)                            \
  peer<float, __m256, 8, _ZGVdN8v_##fn##f>("libmvec", #F);  \
  peer<double, __m256d, 4, _ZGVdN4v_##fn>("libmvec", #F);

const bool registered = [] {
  register_precision<float>();
  register_precision<double>();
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Atan)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Tanh)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Asin)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Acos)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Sinh)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Cosh)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Asinh)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Acosh)
  CVN_REGISTER_PEERS("sleef", "u10", sleef_, Atanh)
  CVN_REGISTER_PEERS("sleef", "u35", sleef35_, Atan)
  CVN_REGISTER_PEERS("sleef", "u35", sleef35_, Tanh)
  CVN_REGISTER_PEERS("sleef", "u35", sleef35_, Asin)
  CVN_REGISTER_PEERS("sleef", "u35", sleef35_, Acos)
  CVN_REGISTER_PEERS("sleef", "u35", sleef35_, Sinh)
  CVN_REGISTER_PEERS("sleef", "u35", sleef35_, Cosh)
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  CVN_REGISTER_MVEC(atan, Atan)
  CVN_REGISTER_MVEC(tanh, Tanh)
  CVN_REGISTER_MVEC(asin, Asin)
  CVN_REGISTER_MVEC(acos, Acos)
  CVN_REGISTER_MVEC(sinh, Sinh)
  CVN_REGISTER_MVEC(cosh, Cosh)
  CVN_REGISTER_MVEC(asinh, Asinh)
  CVN_REGISTER_MVEC(acosh, Acosh)
  CVN_REGISTER_MVEC(atanh, Atanh)
#endif
  return true;
}();

}  // namespace
