// Complex elementary functions, ns per element: the element-loop kernels
// (one kernel in all three slots, measured through HA) and the vector
// kernels of Exp and Sqrt (every slot) beside scalar loops
// of glibc's <complex.h> functions on the same arguments, and Conj beside a
// plain loop that negates the imaginary parts.  The element loops compute in
// x87 extended precision, one scalar routine call per element, by design.
#include <immintrin.h>

#include <complex>

#include "harness.h"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#endif

extern "C" {
// glibc's <complex.h>, declared with GCC's complex types (C++ has no
// <complex.h> of C's).
#define CVN_COMPLEX_PEER(g)                  \
  __complex__ float g##f(__complex__ float); \
  __complex__ double g(__complex__ double);
// Each line declares a pair, so ccos gives ccosf for complex float and ccos for complex double.
// The C linkage of the enclosing block makes them resolve to the C library's symbols.
CVN_COMPLEX_PEER(ccos)
CVN_COMPLEX_PEER(csin)
CVN_COMPLEX_PEER(ctan)
CVN_COMPLEX_PEER(ccosh)
CVN_COMPLEX_PEER(csinh)
CVN_COMPLEX_PEER(ctanh)
CVN_COMPLEX_PEER(cacos)
CVN_COMPLEX_PEER(casin)
CVN_COMPLEX_PEER(catan)
CVN_COMPLEX_PEER(cacosh)
CVN_COMPLEX_PEER(casinh)
CVN_COMPLEX_PEER(catanh)
CVN_COMPLEX_PEER(clog10)
CVN_COMPLEX_PEER(clog)
CVN_COMPLEX_PEER(cexp)
CVN_COMPLEX_PEER(csqrt)
#undef CVN_COMPLEX_PEER
__complex__ float cpowf(__complex__ float, __complex__ float);
__complex__ double cpow(__complex__ double, __complex__ double);
}

namespace {

using namespace cvn::bench;

// Arguments with both parts uniform in [-2, 2]; exponents in [-2, 2] too.
template <typename C>
std::vector<C> arguments(size_t n, unsigned seed) {
  using P = decltype(C::real);
  // One draw supplies both parts, interleaved: for n = 3 it holds 6 values, and element 2 takes
  // v[4] as its real and v[5] as its imaginary part.
  const std::vector<P> v = uniform_inputs<P>(2 * n, -2, 2, seed);
  std::vector<C> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = {v[2 * i], v[2 * i + 1]};
  return out;
}

// The call signature of a kernel: one takes (n, a, r), pow takes an array of exponents as well,
// and powx takes a single exponent by value.
enum class Form { one, pow, powx };

// Times one kernel of the table called name. C and form must agree with that name, because the
// kernel pointer is cast to the signature they imply and nothing checks it: a name beginning with
// c needs cvn_xel_complex8, one beginning with z cvn_xel_complex16.
template <typename C>
void slot(benchmark::State &state, const std::string &name, Form form, int which = XEL_SLOT_HA,
          size_t skew = 0) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  if (!rec) {
    // A missing table ends this row with a message instead of dereferencing a null record, and the
    // other rows still run.
    state.SkipWithError(("no table " + name).c_str());
    return;
  }
  // The same seeds, 42 for bases and 43 for exponents, are used in peer, so a kernel and its glibc
  // loop see equal arguments at equal n.
  const std::vector<C> va = arguments<C>(n, 42), vb = arguments<C>(n, 43);
  // Inputs and result get the same skew, so one number describes the placement of the whole call.
  const Lined<C> a(va.begin(), va.end(), LinedAllocator<C>(skew)), b(vb.begin(), vb.end(), LinedAllocator<C>(skew));
  Lined<C> r(n, LinedAllocator<C>(skew));
  const cvn_xel_kernel k = rec->ttab[which];
  for (auto _ : state) {
    // The form is tested once per call, not per element, so its cost is spread over at least 1,000
    // elements. Powx uses only b[0], the first exponent drawn.
    if (form == Form::one)
      reinterpret_cast<void (*)(int, const C *, C *)>(k)((int)n, a.data(), r.data());
    else if (form == Form::pow)
      reinterpret_cast<void (*)(int, const C *, const C *, C *)>(k)((int)n, a.data(), b.data(),
                                                                    r.data());
    else
      reinterpret_cast<void (*)(int, const C *, C, C *)>(k)((int)n, a.data(), b[0], r.data());
    // The results are never read, so these two lines keep the compiler from dropping the stores or
    // the work behind them.
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// A scalar loop of a C library function of one or two complex arguments.
template <typename C, typename G, typename F>
void peer(benchmark::State &state, F f) {
  const size_t n = (size_t)state.range(0);
  // b is filled and loaded even for functions of one argument, which lets one loop serve both
  // kinds; their wrappers ignore the second value.
  const std::vector<C> a = arguments<C>(n, 42), b = arguments<C>(n, 43);
  std::vector<C> r(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      // G is GCC's complex type and C the library's struct of two parts. They must have the same
      // size, as memcpy moves the bits between them without breaking the aliasing rules; at these
      // fixed sizes it normally compiles to plain moves.
      G x, y, z;
      __builtin_memcpy(&x, &a[i], sizeof x);
      __builtin_memcpy(&y, &b[i], sizeof y);
      z = f(x, y);
      __builtin_memcpy(&r[i], &z, sizeof z);
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// Conj's peer: the imaginary parts negated by a plain loop.
template <typename C>
void negation(benchmark::State &state) {
  const size_t n = (size_t)state.range(0);
  const std::vector<C> a = arguments<C>(n, 42);
  std::vector<C> r(n);
  for (auto _ : state) {
    // The real part is copied and only the sign of the imaginary part changes: {1, 2} becomes {1,
    // -2}.
    for (size_t i = 0; i < n; ++i) r[i] = {a[i].real, -a[i].imag};
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
// A reference for cExp: SLEEF's exponential and sine-cosine of eight floats
// on arrays of real and of imaginary parts (no rare-case routine, no reports).
void sleef_split_exp(benchmark::State &state) {
  // Uses exp(x + iy) = exp(x) (cos y + i sin y). The parts sit in separate arrays with a seed
  // each, so no shuffling is timed, and the values are not paired as in the interleaved rows.
  const size_t n = (size_t)state.range(0);
  const std::vector<float> re = uniform_inputs<float>(n, -2, 2, 42),
                           im = uniform_inputs<float>(n, -2, 2, 43);
  std::vector<float> out_re(n), out_im(n);
  for (auto _ : state) {
    // Only whole groups of eight are computed while per_element is given all n, so n must be a
    // multiple of 8. Both registered sizes are: 1,000 is 125 groups and 100,000 is 12,500.
    for (size_t i = 0; i + 8 <= n; i += 8) {
      const __m256 e = Sleef_expf8_u10avx2(_mm256_loadu_ps(&re[i]));
      const Sleef___m256_2 sc = Sleef_sincosf8_u10avx2(_mm256_loadu_ps(&im[i]));
      // SLEEF returns the sine in x and the cosine in y, hence y for the real part and x for the
      // imaginary one.
      _mm256_storeu_ps(&out_re[i], _mm256_mul_ps(e, sc.y));
      _mm256_storeu_ps(&out_im[i], _mm256_mul_ps(e, sc.x));
    }
    benchmark::DoNotOptimize(out_re.data());
    benchmark::DoNotOptimize(out_im.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}
#endif

// Apply hands over the benchmark alone, so callers wrap this in a lambda that fixes conj. The
// second size is 1,000,000 for Conj and 100,000 for the rest.
void sizes_of(benchmark::internal::Benchmark *b, bool conj) {
  b->Arg(1000);
  b->Arg(conj ? 1000000 : 100000);
}

// Registers two rows, the HA slot and the glibc loop. Exactly one of f1 and f2 is to be non-null,
// and f1 decides the branch. The prefix follows the element size: 8 bytes, two floats, gives c, so
// "Cos" becomes "xel/cCos/HA" and "glibc/cCos".
template <typename C, typename G>
void register_function(const char *name, Form form, G (*f1)(G), G (*f2)(G, G)) {
  const std::string full = std::string(sizeof(C) == 8 ? "c" : "z") + name;
  // The captures are copies because the benchmark runs long after this function has returned.
  benchmark::RegisterBenchmark(("xel/" + full + "/HA").c_str(), [full, form](benchmark::State &s) {
    slot<C>(s, full, form);
  })->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, false); });
  const std::string label = "glibc/" + full;
  if (f1)
    benchmark::RegisterBenchmark(label.c_str(), [f1](benchmark::State &s) {
      peer<C, G>(s, [f1](G x, G) { return f1(x); });
    })->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, false); });
  else
    benchmark::RegisterBenchmark(label.c_str(), [f2, form](benchmark::State &s) {
      // Powx: the first exponent for every element.
      const std::vector<C> e = arguments<C>(1, 43);
      // The exponent is fixed before the timed loop and captured by value, so each call of f2 gets
      // the same one, as the Powx kernel does.
      G b0;
      __builtin_memcpy(&b0, &e[0], sizeof b0);
      if (form == Form::powx)
        peer<C, G>(s, [f2, b0](G x, G) { return f2(x, b0); });
      else
        peer<C, G>(s, f2);
    })->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, false); });
}

using F8 = __complex__ float;
using F16 = __complex__ double;

// The peer is given by its double name, and pasting f onto it yields the float one: Cos with ccos
// registers cCos against ccosf and zCos against ccos.
#define CVN_REGISTER(Name, peer)                                               \
  register_function<cvn_xel_complex8, F8>(#Name, Form::one, peer##f, nullptr); \
  register_function<cvn_xel_complex16, F16>(#Name, Form::one, peer, nullptr);

// Initialising this constant runs all the registrations before main, so the benchmarks exist when
// the harness starts them.
const bool registered = [] {
  CVN_REGISTER(Cos, ccos)
  CVN_REGISTER(Sin, csin)
  CVN_REGISTER(Tan, ctan)
  CVN_REGISTER(Cosh, ccosh)
  CVN_REGISTER(Sinh, csinh)
  CVN_REGISTER(Tanh, ctanh)
  CVN_REGISTER(Acos, cacos)
  CVN_REGISTER(Asin, casin)
  CVN_REGISTER(Atan, catan)
  CVN_REGISTER(Acosh, cacosh)
  CVN_REGISTER(Asinh, casinh)
  CVN_REGISTER(Atanh, catanh)
  CVN_REGISTER(Log10, clog10)
  register_function<cvn_xel_complex8, F8>("Pow", Form::pow, nullptr, cpowf);
  register_function<cvn_xel_complex16, F16>("Pow", Form::pow, nullptr, cpow);
  register_function<cvn_xel_complex8, F8>("Powx", Form::powx, nullptr, cpowf);
  register_function<cvn_xel_complex16, F16>("Powx", Form::powx, nullptr, cpow);
  // The vector kernels, every slot, beside the same glibc loops.
  const auto vector_function = [](const std::string &full, auto peer_function) {
    using G = std::remove_pointer_t<decltype(peer_function)>;
    // These functions are left out of the CVN_REGISTER list above, which would register their HA
    // and glibc rows a second time.
    for (int which : {XEL_SLOT_LA, XEL_SLOT_HA, XEL_SLOT_EP}) {
      const char *slot_name = which == XEL_SLOT_LA ? "LA" : which == XEL_SLOT_HA ? "HA" : "EP";
      benchmark::RegisterBenchmark(("xel/" + full + "/" + slot_name).c_str(),
                                   [full, which](benchmark::State &st) {
                                     // The name is known only at run time, so both instantiations
                                     // are compiled and its first letter picks the one whose
                                     // element type fits the table.
                                     if (full[0] == 'c')
                                       slot<cvn_xel_complex8>(st, full, Form::one, which);
                                     else
                                       slot<cvn_xel_complex16>(st, full, Form::one, which);
                                   })
          ->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, false); });
    }
    benchmark::RegisterBenchmark(("glibc/" + full).c_str(), [peer_function, full](benchmark::State &st) {
      using R = decltype(peer_function(0));
      // Here the type is known at compile time from the peer's result: 8 bytes for complex float,
      // 16 for complex double. The untaken branch is discarded, so peer is never built with C and
      // G of different sizes.
      if constexpr (sizeof(R) == 8)
        peer<cvn_xel_complex8, R>(st, [peer_function](R x, R) { return peer_function(x); });
      else
        peer<cvn_xel_complex16, R>(st, [peer_function](R x, R) { return peer_function(x); });
      (void)full;
    })->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, false); });
    (void)sizeof(G *);
  };
  vector_function("cExp", cexpf);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  benchmark::RegisterBenchmark("sleef/cExp/split", sleef_split_exp)
      ->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, false); });
#endif
  vector_function("zExp", cexp);
  vector_function("cSqrt", csqrtf);
  vector_function("zSqrt", csqrt);
  vector_function("cLn", clogf);
  vector_function("zLn", clog);
  for (const char *name : {"cConj", "zConj"})
    for (const Skew &skew : kSkews) {
      const std::string n = name;
      // The variant suffix keeps the names of the rows apart, one for each skew.
      benchmark::RegisterBenchmark(("xel/" + n + "/HA" + skew.variant).c_str(),
                                   [n, bytes = skew.bytes](benchmark::State &s) {
                                     if (n[0] == 'c')
                                       slot<cvn_xel_complex8>(s, n, Form::one, XEL_SLOT_HA, bytes);
                                     else
                                       slot<cvn_xel_complex16>(s, n, Form::one, XEL_SLOT_HA, bytes);
                                   })
          ->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, true); });
    }
  register_strided_row<float, 1, 2>("cConj", -2, 2);
  register_strided_row<double, 1, 2>("zConj", -2, 2);
  benchmark::RegisterBenchmark("loop/cConj", negation<cvn_xel_complex8>)
      ->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, true); });
  benchmark::RegisterBenchmark("loop/zConj", negation<cvn_xel_complex16>)
      ->Apply([](benchmark::internal::Benchmark *b) { sizes_of(b, true); });
  return true;
}();
#undef CVN_REGISTER

}  // namespace
