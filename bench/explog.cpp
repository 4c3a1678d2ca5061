// Exponential and logarithm kernels, ns per element, every slot of the
// unit-stride tables, beside SLEEF (1.0- and 3.5-ulp AVX2 functions) and
// libmvec (AVX2) in the AVX2 build.  SLEEF has exp, expm1, log1p and log10 in
// the 1.0-ulp form only and ilogb (as integers, converted here) where Logb
// stands; libmvec has no ilogb.
#include <immintrin.h>

#include <cstdlib>
#include <string>

#include "harness.h"

// __m256 as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// Plain signatures for the peers (SLEEF declares its functions const).
#define PEER(name, V) \
  static V name##_(V x) { return name(x); }
// Each use defines a static wrapper with the peer's name plus a trailing underscore:
// Sleef_expf8_u10avx2 gives Sleef_expf8_u10avx2_, the form the registrations below must name. V
// has to fit the lanes in the name, f8 with __m256 and d4 with __m256d.
PEER(Sleef_expf8_u10avx2, __m256)
PEER(Sleef_logf8_u10avx2, __m256)
PEER(Sleef_logf8_u35avx2, __m256)
PEER(Sleef_expd4_u10avx2, __m256d)
PEER(Sleef_logd4_u10avx2, __m256d)
PEER(Sleef_logd4_u35avx2, __m256d)
PEER(Sleef_exp2f8_u10avx2, __m256)
PEER(Sleef_exp2f8_u35avx2, __m256)
PEER(Sleef_exp10f8_u10avx2, __m256)
PEER(Sleef_exp10f8_u35avx2, __m256)
PEER(Sleef_expm1f8_u10avx2, __m256)
PEER(Sleef_log1pf8_u10avx2, __m256)
PEER(Sleef_log10f8_u10avx2, __m256)
PEER(Sleef_log2f8_u10avx2, __m256)
PEER(Sleef_log2f8_u35avx2, __m256)
PEER(Sleef_exp2d4_u10avx2, __m256d)
PEER(Sleef_exp2d4_u35avx2, __m256d)
PEER(Sleef_exp10d4_u10avx2, __m256d)
PEER(Sleef_exp10d4_u35avx2, __m256d)
PEER(Sleef_expm1d4_u10avx2, __m256d)
PEER(Sleef_log1pd4_u10avx2, __m256d)
PEER(Sleef_log10d4_u10avx2, __m256d)
PEER(Sleef_log2d4_u10avx2, __m256d)
PEER(Sleef_log2d4_u35avx2, __m256d)
// ilogb gives integers: converted, as Logb gives them.  The library exports
// the float form without declaring it.
extern "C" __m256i Sleef_ilogbf8_avx2(__m256);
// Written out because PEER assumes that argument and result have the same type. The exponent of a
// finite nonzero float lies between -149 and 127, so the conversion to float is exact; its cost is
// part of the peer's time.
static __m256 Sleef_ilogbf8_avx2_(__m256 x) { return _mm256_cvtepi32_ps(Sleef_ilogbf8_avx2(x)); }
// The double form returns four 32-bit integers in a 128-bit vector, which this conversion widens
// to four doubles.
static __m256d Sleef_ilogbd4_avx2_(__m256d x) { return _mm256_cvtepi32_pd(Sleef_ilogbd4_avx2(x)); }
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
// The names follow the x86 vector function ABI: d for AVX2, N for unmasked, 8 or 4 for the lanes,
// v for one vector argument, then the scalar function's name. With C linkage the linker does not
// check types, so each signature must be kept right by hand: 8 lanes of float in __m256, 4 of
// double in __m256d.
__m256 _ZGVdN8v_expf(__m256);
__m256 _ZGVdN8v_logf(__m256);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_log(__m256d);
__m256 _ZGVdN8v_exp2f(__m256);
__m256 _ZGVdN8v_exp10f(__m256);
__m256 _ZGVdN8v_expm1f(__m256);
__m256 _ZGVdN8v_log1pf(__m256);
__m256 _ZGVdN8v_log10f(__m256);
__m256 _ZGVdN8v_log2f(__m256);
__m256d _ZGVdN4v_exp2(__m256d);
__m256d _ZGVdN4v_exp10(__m256d);
__m256d _ZGVdN4v_expm1(__m256d);
__m256d _ZGVdN4v_log1p(__m256d);
__m256d _ZGVdN4v_log10(__m256d);
__m256d _ZGVdN4v_log2(__m256d);
}
#endif

namespace {

using namespace cvn::bench;

// One kernel and its argument range. The library's slots and the peers take lo and hi from the
// same row, so both sides of a comparison cover the same range. is_double must agree with the s or
// d that starts the name; nothing checks it.
struct Function {
  const char *name;
  bool is_double;
  double lo, hi;
};
// The first four rows are also used by index (0 to 3) below, so new rows go after them. The
// exponential ranges stay clear of overflow and of subnormal results: e^80 is about 5.5e34, below
// the float limit of 3.4e38, and e^-80 about 1.8e-35, above the smallest normal 1.2e-38. Log1p
// starts at -0.9, short of its pole at -1.
const Function kFunctions[] = {
    {"sExp", false, -80.0, 80.0},
    {"sLn", false, 1e-5, 1e5},
    {"dExp", true, -700.0, 700.0},
    {"dLn", true, 1e-5, 1e5},
    {"sExp2", false, -120.0, 120.0},
    {"sExp10", false, -35.0, 35.0},
    {"sExpm1", false, -80.0, 80.0},
    {"sLog1p", false, -0.9, 1e5},
    {"sLog10", false, 1e-5, 1e5},
    {"sLog2", false, 1e-5, 1e5},
    {"sLogb", false, -1e5, 1e5},
    {"dExp2", true, -1000.0, 1000.0},
    {"dExp10", true, -300.0, 300.0},
    {"dExpm1", true, -700.0, 700.0},
    {"dLog1p", true, -0.9, 1e5},
    {"dLog10", true, 1e-5, 1e5},
    {"dLog2", true, 1e-5, 1e5},
    {"dLogb", true, -1e5, 1e5},
};

// Finds a row by name, so its callers do not depend on the table's order. They all sit in the
// conditional peer blocks, hence maybe_unused for a build with neither.
[[maybe_unused]] const Function &function(const char *name) {
  for (const Function &f : kFunctions)
    if (std::string(f.name) == name) return f;
  // A name missing from the table ends the program during start-up, before anything is timed.
  std::abort();
}

// F is a template argument, so each peer gets its own instantiation of unary_peer with the
// function known at compile time. W is the number of T in a V: 8 for __m256, 4 for __m256d.
template <typename T, typename V, int W, V (*F)(V)>
void peer(const char *label, const Function &f) {
  // The row is captured by value, since the lambda runs long after this call has returned.
  benchmark::RegisterBenchmark(label, [f](benchmark::State &s) { unary_peer<T, V, W, F>(s, f.lo, f.hi); })
      ->Arg(1000)
      ->Arg(1000000);
}

// The lambda is called while this constant is initialized, so registration happens as a side
// effect of start-up; the value itself carries nothing.
const bool registered = [] {
  // The library's own benchmarks are registered whether or not a peer is built in: 18 rows by 3
  // slots, 54 calls.
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) {
      // Turns the run-time flag into the compile-time element type.
      if (f.is_double)
        register_unary_slot<double>(f.name, slot, f.lo, f.hi);
      else
        register_unary_slot<float>(f.name, slot, f.lo, f.hi);
    }
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  // The labels matter: the compare loop below rebuilds them as "sleef/<name>/u10", so every row
  // except the Logb ones needs a u10 peer here under exactly that label. The u35 peers are
  // registered but take part in no comparison.
  peer<float, __m256, 8, Sleef_expf8_u10avx2_>("sleef/sExp/u10", kFunctions[0]);
  peer<float, __m256, 8, Sleef_logf8_u10avx2_>("sleef/sLn/u10", kFunctions[1]);
  peer<float, __m256, 8, Sleef_logf8_u35avx2_>("sleef/sLn/u35", kFunctions[1]);
  peer<double, __m256d, 4, Sleef_expd4_u10avx2_>("sleef/dExp/u10", kFunctions[2]);
  peer<double, __m256d, 4, Sleef_logd4_u10avx2_>("sleef/dLn/u10", kFunctions[3]);
  peer<double, __m256d, 4, Sleef_logd4_u35avx2_>("sleef/dLn/u35", kFunctions[3]);
  peer<float, __m256, 8, Sleef_exp2f8_u10avx2_>("sleef/sExp2/u10", function("sExp2"));
  peer<float, __m256, 8, Sleef_exp2f8_u35avx2_>("sleef/sExp2/u35", function("sExp2"));
  peer<float, __m256, 8, Sleef_exp10f8_u10avx2_>("sleef/sExp10/u10", function("sExp10"));
  peer<float, __m256, 8, Sleef_exp10f8_u35avx2_>("sleef/sExp10/u35", function("sExp10"));
  peer<float, __m256, 8, Sleef_expm1f8_u10avx2_>("sleef/sExpm1/u10", function("sExpm1"));
  peer<float, __m256, 8, Sleef_log1pf8_u10avx2_>("sleef/sLog1p/u10", function("sLog1p"));
  peer<float, __m256, 8, Sleef_log10f8_u10avx2_>("sleef/sLog10/u10", function("sLog10"));
  peer<float, __m256, 8, Sleef_log2f8_u10avx2_>("sleef/sLog2/u10", function("sLog2"));
  peer<float, __m256, 8, Sleef_log2f8_u35avx2_>("sleef/sLog2/u35", function("sLog2"));
  peer<float, __m256, 8, Sleef_ilogbf8_avx2_>("sleef/sLogb/ilogb", function("sLogb"));
  peer<double, __m256d, 4, Sleef_exp2d4_u10avx2_>("sleef/dExp2/u10", function("dExp2"));
  peer<double, __m256d, 4, Sleef_exp2d4_u35avx2_>("sleef/dExp2/u35", function("dExp2"));
  peer<double, __m256d, 4, Sleef_exp10d4_u10avx2_>("sleef/dExp10/u10", function("dExp10"));
  peer<double, __m256d, 4, Sleef_exp10d4_u35avx2_>("sleef/dExp10/u35", function("dExp10"));
  peer<double, __m256d, 4, Sleef_expm1d4_u10avx2_>("sleef/dExpm1/u10", function("dExpm1"));
  peer<double, __m256d, 4, Sleef_log1pd4_u10avx2_>("sleef/dLog1p/u10", function("dLog1p"));
  peer<double, __m256d, 4, Sleef_log10d4_u10avx2_>("sleef/dLog10/u10", function("dLog10"));
  peer<double, __m256d, 4, Sleef_log2d4_u10avx2_>("sleef/dLog2/u10", function("dLog2"));
  peer<double, __m256d, 4, Sleef_log2d4_u35avx2_>("sleef/dLog2/u35", function("dLog2"));
  peer<double, __m256d, 4, Sleef_ilogbd4_avx2_>("sleef/dLogb/ilogb", function("dLogb"));
  for (const Function &f : kFunctions) {
    const std::string name = f.name;
    // The match is case-sensitive and catches sLogb and dLogb but not sLog10 or sLog2. For these
    // two the single ilogb peer is set against all three slots; elsewhere only HA is set against
    // the u10 form.
    if (name.find("Logb") != std::string::npos)
      compare(name, "LA HA EP", "sleef/" + name + "/ilogb");
    else
      compare(name, "HA", "sleef/" + name + "/u10");
  }
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  // These labels have no accuracy suffix, and the loop below relies on that: it joins "libmvec/"
  // and the row's name, as in "libmvec/sExp".
  peer<float, __m256, 8, _ZGVdN8v_expf>("libmvec/sExp", kFunctions[0]);
  peer<float, __m256, 8, _ZGVdN8v_logf>("libmvec/sLn", kFunctions[1]);
  peer<double, __m256d, 4, _ZGVdN4v_exp>("libmvec/dExp", kFunctions[2]);
  peer<double, __m256d, 4, _ZGVdN4v_log>("libmvec/dLn", kFunctions[3]);
  peer<float, __m256, 8, _ZGVdN8v_exp2f>("libmvec/sExp2", function("sExp2"));
  peer<float, __m256, 8, _ZGVdN8v_exp10f>("libmvec/sExp10", function("sExp10"));
  peer<float, __m256, 8, _ZGVdN8v_expm1f>("libmvec/sExpm1", function("sExpm1"));
  peer<float, __m256, 8, _ZGVdN8v_log1pf>("libmvec/sLog1p", function("sLog1p"));
  peer<float, __m256, 8, _ZGVdN8v_log10f>("libmvec/sLog10", function("sLog10"));
  peer<float, __m256, 8, _ZGVdN8v_log2f>("libmvec/sLog2", function("sLog2"));
  peer<double, __m256d, 4, _ZGVdN4v_exp2>("libmvec/dExp2", function("dExp2"));
  peer<double, __m256d, 4, _ZGVdN4v_exp10>("libmvec/dExp10", function("dExp10"));
  peer<double, __m256d, 4, _ZGVdN4v_expm1>("libmvec/dExpm1", function("dExpm1"));
  peer<double, __m256d, 4, _ZGVdN4v_log1p>("libmvec/dLog1p", function("dLog1p"));
  peer<double, __m256d, 4, _ZGVdN4v_log10>("libmvec/dLog10", function("dLog10"));
  peer<double, __m256d, 4, _ZGVdN4v_log2>("libmvec/dLog2", function("dLog2"));
  // Leaves out the two Logb rows, for which no libmvec peer is registered, so 16 comparisons
  // remain.
  for (const Function &f : kFunctions)
    if (std::string(f.name).find("Logb") == std::string::npos)
      compare(f.name, "LA EP", std::string("libmvec/") + f.name);
#endif
  return true;
}();

}  // namespace
