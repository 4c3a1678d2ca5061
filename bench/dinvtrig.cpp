// Double-precision inverse trigonometric and hyperbolic kernels, ns per
// element, every slot of the unit-stride tables on ordinary arguments,
// beside SLEEF (1.0- and 3.5-ulp) and libmvec in the AVX2 build.
// Targets: HA at least as fast as SLEEF u10, LA and EP as libmvec.
#include <immintrin.h>

#include <cmath>

#include "harness.h"

// __m256d as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// Wraps a SLEEF function in one with a plain signature, since SLEEF's own declarations carry
// attributes that do not suit the template argument F. The wrapper's name gains a trailing
// underscore: Sleef_atand4_u10avx2 becomes Sleef_atand4_u10avx2_.
#define PEER(name) \
  static __m256d name##_(__m256d x) { return name(x); }
// A row below can use only what is wrapped here. Asinh, acosh and atanh are wrapped at u10 alone,
// so they get no u35 row.
PEER(Sleef_atand4_u10avx2)
PEER(Sleef_tanhd4_u10avx2)
PEER(Sleef_asind4_u10avx2)
PEER(Sleef_acosd4_u10avx2)
PEER(Sleef_sinhd4_u10avx2)
PEER(Sleef_coshd4_u10avx2)
PEER(Sleef_asinhd4_u10avx2)
PEER(Sleef_acoshd4_u10avx2)
PEER(Sleef_atanhd4_u10avx2)
PEER(Sleef_atand4_u35avx2)
PEER(Sleef_tanhd4_u35avx2)
PEER(Sleef_asind4_u35avx2)
PEER(Sleef_acosd4_u35avx2)
PEER(Sleef_sinhd4_u35avx2)
PEER(Sleef_coshd4_u35avx2)
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
// Declared by hand with C linkage, so that the linker finds exactly these symbols. Each maps four
// doubles to four, which is why their rows pass a width of 4.
__m256d _ZGVdN4v_atan(__m256d);
__m256d _ZGVdN4v_tanh(__m256d);
__m256d _ZGVdN4v_asin(__m256d);
__m256d _ZGVdN4v_acos(__m256d);
__m256d _ZGVdN4v_sinh(__m256d);
__m256d _ZGVdN4v_cosh(__m256d);
__m256d _ZGVdN4v_asinh(__m256d);
__m256d _ZGVdN4v_acosh(__m256d);
__m256d _ZGVdN4v_atanh(__m256d);
}
#endif

namespace {

using namespace cvn::bench;

// A table name with the interval its arguments are drawn from.
struct Function {
  const char *name;
  double lo, hi;
};
// The intervals stay inside each function's domain: asin and acos within [-1, 1], acosh from 1 up,
// and atanh short of its poles at -1 and 1. Slots and peers both read them here, so changing one
// moves both sides of a comparison.
const Function kFunctions[] = {
    {"dAtan", -10.0, 10.0},  {"dTanh", -10.0, 10.0},  {"dAsin", -1.0, 1.0},
    {"dAcos", -1.0, 1.0},    {"dSinh", -10.0, 10.0},  {"dCosh", -10.0, 10.0},
    {"dAsinh", -10.0, 10.0}, {"dAcosh", 1.0, 10.0},   {"dAtanh", -0.99, 0.99},
    {"dAsinpi", -1.0, 1.0},  {"dAcospi", -1.0, 1.0},  {"dAtanpi", -10.0, 10.0},
};
// Compares the text of the names, not the pointers. A name that matches nothing gets the first
// entry, dAtan's [-10, 10], without any message, so the names passed to peer must be spelt as in
// the table.
const Function &range_of(const char *name) {
  for (const Function &f : kFunctions)
    if (std::string(f.name) == name) return f;
  return kFunctions[0];
}

// V is the argument type, W the number of elements it holds and F the function: double with 1 for
// a scalar loop, __m256d with 4 for a vector one. The range comes from the table entry of the
// function being compared.
template <typename V, int W, V (*F)(V)>
void peer(const std::string &label, const char *function) {
  const Function &f = range_of(function);
  register_unary_peer<double, V, W, F>(label.c_str(), f.lo, f.hi);
}

// The functions over pi have no vector peer: scalar loops of the C
// library's (target: four times as fast).
double asinpi_loop(double x) { return asin(x) / M_PI; }
// Dividing by pi turns radians into half turns: acos(-1) = pi gives 1.
double acospi_loop(double x) { return acos(x) / M_PI; }
double atanpi_loop(double x) { return atan(x) / M_PI; }

const bool registered = [] {
  // Twelve functions in three slots make 36 rows, registered in every build; the vector peers
  // further down depend on the build.
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) register_unary_slot<double>(f.name, slot, f.lo, f.hi);
  peer<double, 1, asinpi_loop>("libm/dAsinpi/asin_over_pi", "dAsinpi");
  peer<double, 1, acospi_loop>("libm/dAcospi/acos_over_pi", "dAcospi");
  peer<double, 1, atanpi_loop>("libm/dAtanpi/atan_over_pi", "dAtanpi");
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  // The label, the wrapper and the table name are tied only by hand. A wrong table name still
  // compiles but times the peer over another function's interval.
  peer<__m256d, 4, Sleef_atand4_u10avx2_>("sleef/dAtan/u10", "dAtan");
  peer<__m256d, 4, Sleef_tanhd4_u10avx2_>("sleef/dTanh/u10", "dTanh");
  peer<__m256d, 4, Sleef_asind4_u10avx2_>("sleef/dAsin/u10", "dAsin");
  peer<__m256d, 4, Sleef_acosd4_u10avx2_>("sleef/dAcos/u10", "dAcos");
  peer<__m256d, 4, Sleef_sinhd4_u10avx2_>("sleef/dSinh/u10", "dSinh");
  peer<__m256d, 4, Sleef_coshd4_u10avx2_>("sleef/dCosh/u10", "dCosh");
  peer<__m256d, 4, Sleef_asinhd4_u10avx2_>("sleef/dAsinh/u10", "dAsinh");
  peer<__m256d, 4, Sleef_acoshd4_u10avx2_>("sleef/dAcosh/u10", "dAcosh");
  peer<__m256d, 4, Sleef_atanhd4_u10avx2_>("sleef/dAtanh/u10", "dAtanh");
  peer<__m256d, 4, Sleef_atand4_u35avx2_>("sleef/dAtan/u35", "dAtan");
  peer<__m256d, 4, Sleef_tanhd4_u35avx2_>("sleef/dTanh/u35", "dTanh");
  peer<__m256d, 4, Sleef_asind4_u35avx2_>("sleef/dAsin/u35", "dAsin");
  peer<__m256d, 4, Sleef_acosd4_u35avx2_>("sleef/dAcos/u35", "dAcos");
  peer<__m256d, 4, Sleef_sinhd4_u35avx2_>("sleef/dSinh/u35", "dSinh");
  peer<__m256d, 4, Sleef_coshd4_u35avx2_>("sleef/dCosh/u35", "dCosh");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<__m256d, 4, _ZGVdN4v_atan>("libmvec/dAtan", "dAtan");
  peer<__m256d, 4, _ZGVdN4v_tanh>("libmvec/dTanh", "dTanh");
  peer<__m256d, 4, _ZGVdN4v_asin>("libmvec/dAsin", "dAsin");
  peer<__m256d, 4, _ZGVdN4v_acos>("libmvec/dAcos", "dAcos");
  peer<__m256d, 4, _ZGVdN4v_sinh>("libmvec/dSinh", "dSinh");
  peer<__m256d, 4, _ZGVdN4v_cosh>("libmvec/dCosh", "dCosh");
  peer<__m256d, 4, _ZGVdN4v_asinh>("libmvec/dAsinh", "dAsinh");
  peer<__m256d, 4, _ZGVdN4v_acosh>("libmvec/dAcosh", "dAcosh");
  peer<__m256d, 4, _ZGVdN4v_atanh>("libmvec/dAtanh", "dAtanh");
#endif
  return true;
}();

}  // namespace
