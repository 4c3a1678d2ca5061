// Complex polar kernels (CIS, Abs, Arg), ns per element, every slot of the
// unit-stride tables on interleaved (re, im) arrays and of CIS's strided
// tables, beside SLEEF and libmvec's sincos, hypot and atan2 on split arrays
// (AVX2 build) and scalar loops of the C library's cabs and carg.
#include <immintrin.h>

#include "harness.h"

#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
// Results go out through vectors of addresses. Eight 64-bit addresses fill two __m256i, so the
// sine and the cosine take two arguments each; in double four addresses fit in one.
void _ZGVdN8vvv_sincosf(__m256, __m256i, __m256i, __m256i, __m256i);
void _ZGVdN4vvv_sincos(__m256d, __m256i, __m256i);
__m256 _ZGVdN8vv_hypotf(__m256, __m256);
__m256d _ZGVdN4vv_hypot(__m256d, __m256d);
__m256 _ZGVdN8vv_atan2f(__m256, __m256);
__m256d _ZGVdN4vv_atan2(__m256d, __m256d);
}
#endif

// The C library's complex modulus and argument (GNU C++ complex types).
extern "C" {
float cabsf(_Complex float);
float cargf(_Complex float);
double cabs(_Complex double);
double carg(_Complex double);
}

namespace {

using namespace cvn::bench;

// Setting the parts directly avoids the arithmetic of re + im * I, which can turn an infinite part
// into a NaN in the other. The overloads let the callers below pick the precision by argument
// type.
inline _Complex float complex_of(float re, float im) {
  _Complex float z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}
inline _Complex double complex_of(double re, double im) {
  _Complex double z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}

// A slot of a complex polar record: CIS (n, reals, pairs) or Abs and Arg
// (n, pairs, reals); the inputs uniform in [lo, hi], parts alike.
template <typename T>
void polar_slot(benchmark::State &state, const std::string &name, int slot, bool cis, double lo,
                double hi) {
  // n counts complex results or arguments, not reals, so times per element compare directly with
  // the split-array peers.
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  // A missing record is reported as an error on this benchmark alone, and the others still run.
  if (!rec) {
    state.SkipWithError(("no table " + name).c_str());
    return;
  }
  // The cast restores the kernel's real signature, so T must agree with the record: float for the
  // c names, double for the z names. A mismatch would read the arrays at the wrong width.
  auto kernel = reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot]);
  // For n = 1000, CIS reads 1000 reals and writes 2000, while Abs and Arg read 2000 and write
  // 1000.
  auto a = lined_inputs<T>(cis ? n : 2 * n, lo, hi);
  Lined<T> r(cis ? 2 * n : n);
  for (auto _ : state) {
    kernel((int)n, a.data(), r.data());
    // These two lines make the compiler treat the results as used and memory as changed, so no
    // call can be dropped or moved out of the loop.
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// A slot of the strided CIS record: the reals two apart, the pairs contiguous.
template <typename T>
void cis_strided_slot(benchmark::State &state, const std::string &name, int slot, double lo,
                      double hi) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name + "I");
  if (!rec) {
    state.SkipWithError(("no table " + name + "I").c_str());
    return;
  }
  // Here each array is followed by its stride, unlike the unit-stride signature, so the two kinds
  // of record cannot share a cast.
  auto kernel = reinterpret_cast<void (*)(int, const T *, int, T *, int)>(rec->ttab[slot]);
  // With stride 2 and n = 4 the kernel reads elements 0, 2, 4 and 6, which fit in the 8 allocated.
  // The output stride of 1 counts pairs, so the result also takes 2 * n reals.
  auto a = lined_inputs<T>(2 * n, lo, hi);
  Lined<T> r(2 * n);
  for (auto _ : state) {
    kernel((int)n, a.data(), 2, r.data(), 1);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// is_double selects the template instance and must match the name's first letter. cis selects the
// array lengths and whether strided benchmarks are registered.
struct Polar {
  const char *name;
  bool is_double, cis;
};
const Polar kPolar[] = {
    {"cCIS", false, true}, {"zCIS", true, true},   {"cAbs", false, false},
    {"zAbs", true, false}, {"cArg", false, false}, {"zArg", true, false},
};
// The peers' inputs: the same interval, the parts in two arrays.
const PairFunction kSingle = {"split", false, {-10, -10}, {10, 10}};
const PairFunction kDouble = {"split", true, {-10, -10}, {10, 10}};

// The lambda runs during static initialization, which puts the benchmarks in place before main
// starts them.
const bool registered = [] {
  // The order is that of the table's slots, since the same index picks both the label and the
  // kernel.
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (const Polar &f : kPolar)
    for (int slot = 0; slot < 3; ++slot)
      benchmark::RegisterBenchmark((std::string("xel/") + f.name + "/" + slots[slot]).c_str(),
                                   [f, slot](benchmark::State &s) {
                                     // The precision is known only at run time, so both instances
                                     // are compiled and the flag chooses. f and slot are captured
                                     // by value because the loop variables are gone when this
                                     // runs.
                                     if (f.is_double)
                                       polar_slot<double>(s, f.name, slot, f.cis, -10, 10);
                                     else
                                       polar_slot<float>(s, f.name, slot, f.cis, -10, 10);
                                   })
          ->Apply(sizes);
  // f.cis in the loop condition leaves Abs and Arg with no passes, so only the two CIS records get
  // strided benchmarks, six in all.
  for (const Polar &f : kPolar)
    for (int slot = 0; slot < 3 && f.cis; ++slot)
      benchmark::RegisterBenchmark((std::string("xel/") + f.name + "I/" + slots[slot]).c_str(),
                                   [f, slot](benchmark::State &s) {
                                     if (f.is_double)
                                       cis_strided_slot<double>(s, f.name, slot, -10, 10);
                                     else
                                       cis_strided_slot<float>(s, f.name, slot, -10, 10);
                                   })
          ->Apply(strided_sizes);
  // The second template argument is the number of elements a step handles, here one. a holds the
  // real parts and b the imaginary ones; the last pointer, a second output, is not needed.
  register_peer<float, 1>("libc/cabsf", kSingle, [](size_t i, const float *a, const float *b,
                                                    float *r, float *) {
    r[i] = cabsf(complex_of(a[i], b[i]));
  });
  // carg takes the complex number itself, so the parts keep their order, unlike in the atan2
  // peers.
  register_peer<float, 1>("libc/cargf", kSingle, [](size_t i, const float *a, const float *b,
                                                    float *r, float *) {
    r[i] = cargf(complex_of(a[i], b[i]));
  });
  register_peer<double, 1>("libc/cabs", kDouble, [](size_t i, const double *a, const double *b,
                                                    double *r, double *) {
    r[i] = cabs(complex_of(a[i], b[i]));
  });
  register_peer<double, 1>("libc/carg", kDouble, [](size_t i, const double *a, const double *b,
                                                    double *r, double *) {
    r[i] = carg(complex_of(a[i], b[i]));
  });
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  // A sincos takes one angle and gives two vectors. The sines and cosines are not interleaved into
  // pairs as CIS's results are, so the peers are spared that work.
  register_peer<float, 8>("sleef/cCIS/sincosf8_u10", kSingle, pair_step<Sleef_sincosf8_u10avx2, float>);
  register_peer<float, 8>("sleef/cCIS/sincosf8_u35", kSingle, pair_step<Sleef_sincosf8_u35avx2, float>);
  register_peer<double, 4>("sleef/zCIS/sincosd4_u10", kDouble, pair_step<Sleef_sincosd4_u10avx2, double>);
  register_peer<double, 4>("sleef/zCIS/sincosd4_u35", kDouble, pair_step<Sleef_sincosd4_u35avx2, double>);
  // hypot is symmetric in its arguments, so the plain two-input step serves and the order of the
  // parts does not matter.
  register_peer<float, 8>("sleef/cAbs/hypotf8_u05", kSingle, binary_step<Sleef_hypotf8_u05avx2, float>);
  register_peer<float, 8>("sleef/cAbs/hypotf8_u35", kSingle, binary_step<Sleef_hypotf8_u35avx2, float>);
  register_peer<double, 4>("sleef/zAbs/hypotd4_u05", kDouble, binary_step<Sleef_hypotd4_u05avx2, double>);
  register_peer<double, 4>("sleef/zAbs/hypotd4_u35", kDouble, binary_step<Sleef_hypotd4_u35avx2, double>);
  // atan2(y, x): the imaginary parts first.
  register_peer<float, 8>("sleef/cArg/atan2f8_u10", kSingle, [](size_t i, const float *a, const float *b, float *r, float *) {
    // For the number i, a is 0 and b is 1: atan2(1, 0) gives pi/2, the right argument, while the
    // parts in the other order would give 0.
    store(r + i, Sleef_atan2f8_u10avx2(load(b + i), load(a + i)));
  });
  register_peer<float, 8>("sleef/cArg/atan2f8_u35", kSingle, [](size_t i, const float *a, const float *b, float *r, float *) {
    store(r + i, Sleef_atan2f8_u35avx2(load(b + i), load(a + i)));
  });
  register_peer<double, 4>("sleef/zArg/atan2d4_u10", kDouble, [](size_t i, const double *a, const double *b, double *r, double *) {
    store(r + i, Sleef_atan2d4_u10avx2(load(b + i), load(a + i)));
  });
  register_peer<double, 4>("sleef/zArg/atan2d4_u35", kDouble, [](size_t i, const double *a, const double *b, double *r, double *) {
    store(r + i, Sleef_atan2d4_u35avx2(load(b + i), load(a + i)));
  });
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_peer<float, 8>("libmvec/cCIS/sincosf", kSingle, [](size_t i, const float *a, const float *, float *r, float *s) {
    // The sines go to r and the cosines to s. Offsets 0 and 4 split the eight output addresses
    // into the two halves the function expects.
    _ZGVdN8vvv_sincosf(_mm256_loadu_ps(a + i), addresses(r + i, 0), addresses(r + i, 4),
                       addresses(s + i, 0), addresses(s + i, 4));
  });
  register_peer<double, 4>("libmvec/zCIS/sincos", kDouble, [](size_t i, const double *a, const double *, double *r, double *s) {
    // Four double lanes need only four addresses, so one vector per output is enough.
    _ZGVdN4vvv_sincos(_mm256_loadu_pd(a + i), addresses(r + i, 0), addresses(s + i, 0));
  });
  register_peer<float, 8>("libmvec/cAbs/hypotf", kSingle, binary_step<_ZGVdN8vv_hypotf, float>);
  register_peer<double, 4>("libmvec/zAbs/hypot", kDouble, binary_step<_ZGVdN4vv_hypot, double>);
  register_peer<float, 8>("libmvec/cArg/atan2f", kSingle, [](size_t i, const float *a, const float *b, float *r, float *) {
    // b comes first here too, as in the SLEEF calls, because the function keeps the argument order
    // of atan2.
    store(r + i, _ZGVdN8vv_atan2f(load(b + i), load(a + i)));
  });
  register_peer<double, 4>("libmvec/zArg/atan2", kDouble, [](size_t i, const double *a, const double *b, double *r, double *) {
    store(r + i, _ZGVdN4vv_atan2(load(b + i), load(a + i)));
  });
#endif
  return true;
}();

}  // namespace
