// Element-wise arithmetic, comparison, remainder, integral part, linear
// fraction, pack and unpack, and complex arithmetic: ns per element of the
// slots of the unit-stride tables (one where a kernel fills all three)
// beside SLEEF's vector functions (AVX2 build) and plain C loops at -O2
// (C99 complex arithmetic for the complex functions).  Targets: as fast as
// SLEEF where it has the function; Add, Sub, Mul and pack/unpack within
// 1.1 times the plain loop; the others 4 times faster than it.  Remainder
// and Fmod also run on quotients near 2^100 (the long division).
#include <immintrin.h>

#include <cmath>
#include <complex>

#include "harness.h"

#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#endif

namespace {

using namespace cvn::bench;

// Functions of two real arguments with all three slots the same kernel
// (only HA is registered) or not.
struct Real {
  // Argument ranges are given as {low of a, low of b}, {high of a, high of b}: {-1000, 0.5},
  // {1000, 100} means a in [-1000, 1000] and b in [0.5, 100].
  PairFunction f;
  // When true, only HA is timed, because LA and EP would run the same code again.
  bool one_kernel;
};
// The Remainder and Fmod rows start the divisor at 0.5, which keeps it off zero and the quotients
// moderate: at most 1000 / 0.5 = 2000 in float and 1e6 / 0.5 = 2e6 in double, both well inside the
// significand. The quotients that are not are in the table below.
const Real kReal[] = {
    {{"sAdd", false, {-100, -100}, {100, 100}}, true},
    {{"sSub", false, {-100, -100}, {100, 100}}, true},
    {{"sMul", false, {-100, -100}, {100, 100}}, true},
    {{"dAdd", true, {-100, -100}, {100, 100}}, true},
    {{"dSub", true, {-100, -100}, {100, 100}}, true},
    {{"dMul", true, {-100, -100}, {100, 100}}, true},
    {{"sCopySign", false, {-100, -100}, {100, 100}}, true},
    {{"dCopySign", true, {-100, -100}, {100, 100}}, true},
    {{"sNextAfter", false, {-100, -100}, {100, 100}}, true},
    {{"dNextAfter", true, {-100, -100}, {100, 100}}, true},
    {{"sFdim", false, {-100, -100}, {100, 100}}, true},
    {{"dFdim", true, {-100, -100}, {100, 100}}, true},
    {{"sFmax", false, {-100, -100}, {100, 100}}, true},
    {{"dFmax", true, {-100, -100}, {100, 100}}, true},
    {{"sFmin", false, {-100, -100}, {100, 100}}, true},
    {{"dFmin", true, {-100, -100}, {100, 100}}, true},
    {{"sMaxMag", false, {-100, -100}, {100, 100}}, true},
    {{"dMaxMag", true, {-100, -100}, {100, 100}}, true},
    {{"sMinMag", false, {-100, -100}, {100, 100}}, true},
    {{"dMinMag", true, {-100, -100}, {100, 100}}, true},
    {{"sRemainder", false, {-1000, 0.5}, {1000, 100}}, true},
    {{"dRemainder", true, {-1e6, 0.5}, {1e6, 100}}, true},
    {{"sFmod", false, {-1000, 0.5}, {1000, 100}}, true},
    {{"dFmod", true, {-1e6, 0.5}, {1e6, 100}}, true},
};
// Quotients near 2^100.
const PairFunction kHugeQuotients[] = {
    {"sRemainder", false, {0x1p99, 1}, {0x1p101, 3}}, {"dRemainder", true, {0x1p99, 1}, {0x1p101, 3}},
    {"sFmod", false, {0x1p99, 1}, {0x1p101, 3}},      {"dFmod", true, {0x1p99, 1}, {0x1p101, 3}},
};

// Finds a row by its exact name, so that a peer or plain loop is registered with the same argument
// ranges as the kernel it stands beside. The reference points into the static table and stays
// valid.
template <typename T>
const Real &real(const char *name) {
  for (const Real &r : kReal)
    if (std::string(r.f.name) == name) return r;
  // A name that matches no row yields the first one, sAdd, without a report, so the string must be
  // spelled as in the table.
  return kReal[0];
}

// Plain loops of two arrays, compiled at -O2 here.
template <typename T, typename Op>
void loop_step(size_t i, const T *a, const T *b, T *r, T *, Op op) {
  r[i] = op(a[i], b[i]);
}
// Wraps a scalar operation as a peer that handles one element per step, where the AVX2 peers
// handle 8 floats or 4 doubles. Op is a template parameter, not a function pointer, so the
// compiler sees the operation's body inside the loop and can inline it.
template <typename T, typename Op>
void register_loop(const char *label, const PairFunction &f, Op op) {
  // The step must accept two result arrays, the shape shared with functions such as Modf; a
  // two-argument operation writes only the first. op is captured by copy because the step runs
  // after this function has returned.
  register_peer<T, 1>(label, f, [op](size_t i, const T *a, const T *b, T *r, T *s) {
    loop_step<T>(i, a, b, r, s, op);
  });
}

// Registration is a side effect of initialising this constant, ahead of the benchmark run. Objects
// at namespace scope in one file are initialised in order of definition, so the tables it reads
// must stay above it.
const bool registered_real = [] {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (const Real &r : kReal) {
    // Rows whose slots differ get all their slots from register_pair_slots; the continue keeps
    // them out of the HA-only and strided registrations that follow.
    if (!r.one_kernel) {
      register_pair_slots(r.f, true);
      continue;
    }
    for (const Skew &skew : kSkews) {
      // A skew of zero bytes is run for every function; the others only for functions that
      // timed_off_the_line accepts, which limits the number of runs. The variant suffix keeps the
      // benchmark names distinct.
      if (skew.bytes && !timed_off_the_line(r.f.name)) continue;
      // The row and the byte count are copied into the lambda, since it is called long after the
      // loop variables have gone.
      benchmark::RegisterBenchmark((std::string("xel/") + r.f.name + "/HA" + skew.variant).c_str(),
                                   [f = r.f, bytes = skew.bytes](benchmark::State &s) {
                                     // Precision is a run-time flag in the table but a template
                                     // argument of binary_slot, so it is turned into a type here,
                                     // before the timing starts.
                                     if (f.is_double)
                                       binary_slot<double>(s, f.name, XEL_SLOT_HA, f.lo, f.hi, bytes);
                                     else
                                       binary_slot<float>(s, f.name, XEL_SLOT_HA, f.lo, f.hi, bytes);
                                   })
          ->Apply(sizes);
    }
    // Only the range of the first argument is handed on, for example -1000 to 1000 for sFmod.
    if (r.f.is_double)
      register_strided_row<double, 2>(r.f.name, r.f.lo[0], r.f.hi[0]);
    else
      register_strided_row<float, 2>(r.f.name, r.f.lo[0], r.f.hi[0]);
  }
  (void)slots;
  // With a in [2^99, 2^101] and b in [1, 3] the quotient lies between about 2^97.4 and 2^101, far
  // more bits than the 24 or 53 of a significand, so one division cannot give the exact integer
  // quotient. The name suffix separates these runs from the ordinary ones.
  for (const PairFunction &f : kHugeQuotients)
    benchmark::RegisterBenchmark((std::string("xel/") + f.name + "/HA/2^100").c_str(),
                                 [f](benchmark::State &s) {
                                   if (f.is_double)
                                     binary_slot<double>(s, f.name, XEL_SLOT_HA, f.lo, f.hi);
                                   else
                                     binary_slot<float>(s, f.name, XEL_SLOT_HA, f.lo, f.hi);
                                 })
        ->Apply(sizes);

  // Plain loops.
  register_loop<float>("loop/sAdd", real<float>("sAdd").f, [](float a, float b) { return a + b; });
  register_loop<float>("loop/sSub", real<float>("sSub").f, [](float a, float b) { return a - b; });
  register_loop<float>("loop/sMul", real<float>("sMul").f, [](float a, float b) { return a * b; });
  register_loop<double>("loop/dAdd", real<double>("dAdd").f, [](double a, double b) { return a + b; });
  register_loop<double>("loop/dSub", real<double>("dSub").f, [](double a, double b) { return a - b; });
  register_loop<double>("loop/dMul", real<double>("dMul").f, [](double a, double b) { return a * b; });
  // Equal magnitudes and NaNs fail both comparisons and reach fmax: -3 and 3 give 3, and NaN and 2
  // give 2. Dropping that last case would make the result depend on argument order.
  register_loop<float>("loop/sMaxMag", real<float>("sMaxMag").f, [](float a, float b) {
    return std::fabs(a) > std::fabs(b) ? a : std::fabs(a) < std::fabs(b) ? b : std::fmax(a, b);
  });
  register_loop<double>("loop/dMaxMag", real<double>("dMaxMag").f, [](double a, double b) {
    return std::fabs(a) > std::fabs(b) ? a : std::fabs(a) < std::fabs(b) ? b : std::fmax(a, b);
  });
  // The mirror image of MaxMag: ties and NaNs fall through to fmin, so -3 and 3 give -3.
  register_loop<float>("loop/sMinMag", real<float>("sMinMag").f, [](float a, float b) {
    return std::fabs(a) < std::fabs(b) ? a : std::fabs(a) > std::fabs(b) ? b : std::fmin(a, b);
  });
  register_loop<double>("loop/dMinMag", real<double>("dMinMag").f, [](double a, double b) {
    return std::fabs(a) < std::fabs(b) ? a : std::fabs(a) > std::fabs(b) ? b : std::fmin(a, b);
  });
  register_loop<float>("loop/sFmod", real<float>("sFmod").f, [](float a, float b) { return std::fmod(a, b); });
  // Unlike fmod, which truncates the quotient, remainder rounds it to the nearest integer: for 5
  // and 3 fmod gives 2 and remainder gives -1.
  register_loop<float>("loop/sRemainder", real<float>("sRemainder").f,
                       [](float a, float b) { return std::remainder(a, b); });
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
// Adjacent string literals are joined, so "Fdim" yields the labels sleef/sFdim and sleef/dFdim and
// the lookups sFdim and dFdim. The name must therefore be a literal, and both precisions must have
// a row in kReal.
#define CVN_SLEEF_PAIR(name, f8, d4)                                                              \
  register_peer<float, 8>("sleef/s" name, real<float>("s" name).f, binary_step<f8, float>);       \
  register_peer<double, 4>("sleef/d" name, real<double>("d" name).f, binary_step<d4, double>);
  CVN_SLEEF_PAIR("CopySign", Sleef_copysignf8_avx2, Sleef_copysignd4_avx2)
  CVN_SLEEF_PAIR("NextAfter", Sleef_nextafterf8_avx2, Sleef_nextafterd4_avx2)
  CVN_SLEEF_PAIR("Fdim", Sleef_fdimf8_avx2, Sleef_fdimd4_avx2)
  CVN_SLEEF_PAIR("Fmax", Sleef_fmaxf8_avx2, Sleef_fmaxd4_avx2)
  CVN_SLEEF_PAIR("Fmin", Sleef_fminf8_avx2, Sleef_fmind4_avx2)
  CVN_SLEEF_PAIR("Fmod", Sleef_fmodf8_avx2, Sleef_fmodd4_avx2)
  CVN_SLEEF_PAIR("Remainder", Sleef_remainderf8_avx2, Sleef_remainderd4_avx2)
#undef CVN_SLEEF_PAIR
  register_peer<float, 8>("sleef/sFmod/2^100", kHugeQuotients[2], binary_step<Sleef_fmodf8_avx2, float>);
  // The indices follow the order of kHugeQuotients: 0 and 1 are Remainder, 2 and 3 are Fmod, float
  // before double. Reordering that table means changing them here.
  register_peer<double, 4>("sleef/dFmod/2^100", kHugeQuotients[3], binary_step<Sleef_fmodd4_avx2, double>);
  register_peer<float, 8>("sleef/sRemainder/2^100", kHugeQuotients[0],
                          binary_step<Sleef_remainderf8_avx2, float>);
  register_peer<double, 4>("sleef/dRemainder/2^100", kHugeQuotients[1],
                           binary_step<Sleef_remainderd4_avx2, double>);
#endif
  return true;
}();

// Modf, two results.
const PairFunction kModf[] = {{"sModf", false, {-1000, 0}, {1000, 0}}, {"dModf", true, {-1e6, 0}, {1e6, 0}}};

// Modf has one argument and two results, hence the false where two-argument functions pass true,
// pair_step in place of binary_step, and a second range of 0 to 0 in the table.
const bool registered_modf = [] {
  register_pair_slots(kModf[0], false);
  register_pair_slots(kModf[1], false);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_peer<float, 8>("sleef/sModf", kModf[0], pair_step<Sleef_modff8_avx2, float>);
  register_peer<double, 4>("sleef/dModf", kModf[1], pair_step<Sleef_modfd4_avx2, double>);
#endif
  return true;
}();

// LinearFrac, by its general formula, beside the plain loop.
template <typename T>
void linear_frac(benchmark::State &state, const char *name, int slot) {
  const size_t n = (size_t)state.range(0);
  // Table entries are untyped, so nothing checks this cast: the parameter list must match the
  // kernel's exactly, with scale and shift of a, then scale and shift of b, before the result.
  auto kernel = reinterpret_cast<void (*)(int, const T *, const T *, T, T, T, T, T *)>(
      record(name)->ttab[slot]);
  // With b in [0.5, 100] the denominator 2 * b + 0.25 stays in [1.25, 200.25], so no element
  // divides by zero.
  auto a = uniform_inputs<T>(n, -100, 100), b = uniform_inputs<T>(n, 0.5, 100, 43);
  std::vector<T> r(n);
  for (auto _ : state) {
    // The same four constants as in linear_frac_loop; both must change together or the two timings
    // stop being comparable.
    kernel((int)n, a.data(), b.data(), 1.5, -0.5, 2, 0.25, r.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}
template <typename T>
void linear_frac_loop(benchmark::State &state) {
  const size_t n = (size_t)state.range(0);
  auto a = uniform_inputs<T>(n, -100, 100), b = uniform_inputs<T>(n, 0.5, 100, 43);
  std::vector<T> r(n);
  // Typed as T so that the float loop stays in float; bare double literals would promote the whole
  // expression to double and slow the baseline.
  const T sa = 1.5, ha = -0.5, sb = 2, hb = 0.25;
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) r[i] = (sa * a[i] + ha) / (sb * b[i] + hb);
    // The results are never read, and this loop is fully visible to the optimiser, which could
    // otherwise delete or hoist it. The two calls force the stores to happen in each pass.
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

const bool registered_linear_frac = [] {
  benchmark::RegisterBenchmark("xel/sLinearFrac/HA", [](benchmark::State &s) {
    linear_frac<float>(s, "sLinearFrac", XEL_SLOT_HA);
  })->Apply(sizes);
  benchmark::RegisterBenchmark("xel/dLinearFrac/HA", [](benchmark::State &s) {
    linear_frac<double>(s, "dLinearFrac", XEL_SLOT_HA);
  })->Apply(sizes);
  benchmark::RegisterBenchmark("loop/sLinearFrac", linear_frac_loop<float>)->Apply(sizes);
  benchmark::RegisterBenchmark("loop/dLinearFrac", linear_frac_loop<double>)->Apply(sizes);
  return true;
}();

// Pack and unpack (32-bit integers, as the entry points pass them): every
// second element by increment, by a mask of alternate entries and by an
// index vector, beside the plain loops.
enum class Sel { increment, mask, index };

// Times one selection method in one direction, either through the library kernel or as a plain
// loop. Sharing the buffers and the selection between the two keeps the comparison fair.
template <typename T>
void pack(benchmark::State &state, const char *name, Sel sel, bool unpack, bool loop) {
  // n counts the elements moved. As every second element is selected, the sparse side needs 2 * n
  // entries; both arrays get that size so that either can be the sparse one.
  const size_t n = (size_t)state.range(0);
  std::vector<T> a(2 * n, T(1)), y(2 * n);
  std::vector<int32_t> mask(2 * n), index(n);
  // The mask selects odd positions, while the index vector and the increment select even ones: for
  // n = 3 the mask is 0 1 0 1 0 1 and the index 0 2 4. Each way moves exactly n elements.
  for (size_t i = 0; i < 2 * n; ++i) mask[i] = (int32_t)(i % 2);
  for (size_t i = 0; i < n; ++i) index[i] = (int32_t)(2 * i);
  // Kept untyped here because the signature depends on selection and direction; each call below
  // casts it to its own. The lookup is also made for plain loops, so the table must exist for them
  // too.
  const cvn_xel_kernel k = record(name)->ttab[XEL_SLOT_HA];
  // The count is the number of elements moved (for a mask: of mask entries).
  const int count = (int)(sel == Sel::mask ? 2 * n : n);
  for (auto _ : state) {
    // These choices are made once per pass, outside the element loops, so their cost is spread
    // over n elements.
    if (loop) {
      if (sel == Sel::increment && !unpack)
        for (size_t k2 = 0; k2 < n; ++k2) y[k2] = a[2 * k2];
      else if (sel == Sel::increment)
        for (size_t k2 = 0; k2 < n; ++k2) y[2 * k2] = a[k2];
      else if (sel == Sel::mask && !unpack) {
        // j is the next free place in the dense output and advances only on a nonzero mask entry,
        // ending at n.
        size_t j = 0;
        for (size_t k2 = 0; k2 < 2 * n; ++k2)
          if (mask[k2]) y[j++] = a[k2];
      } else if (sel == Sel::mask) {
        // Here j walks the dense input instead; places in y whose mask entry is zero keep their
        // old value.
        size_t j = 0;
        for (size_t k2 = 0; k2 < 2 * n; ++k2)
          if (mask[k2]) y[k2] = a[j++];
      } else if (!unpack)
        for (size_t k2 = 0; k2 < n; ++k2) y[k2] = a[index[k2]];
      else
        for (size_t k2 = 0; k2 < n; ++k2) y[index[k2]] = a[k2];
    } else if (sel == Sel::increment) {
      // The increment follows the array it applies to: after y when unpacking, after a when
      // packing. Swapping the two forms would pass an integer as a pointer.
      if (unpack)
        reinterpret_cast<void (*)(int64_t, const T *, T *, int64_t, int)>(k)(count, a.data(), y.data(), 2, 1);
      else
        reinterpret_cast<void (*)(int64_t, const T *, int64_t, T *, int)>(k)(count, a.data(), 2, y.data(), 1);
    } else {
      // Mask and index kernels take the same argument types, so one pair of calls serves both;
      // only the vector and the meaning of count differ.
      const int32_t *v = sel == Sel::mask ? mask.data() : index.data();
      if (unpack)
        reinterpret_cast<void (*)(int64_t, const T *, T *, const int32_t *, int)>(k)(count, a.data(), y.data(), v, 1);
      else
        reinterpret_cast<void (*)(int64_t, const T *, const int32_t *, T *, int)>(k)(count, a.data(), v, y.data(), 1);
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  // Divided by n for masks as well, although 2 * n entries are scanned, so that all three methods
  // report time per element moved.
  per_element(state, n);
}

const bool registered_pack = [] {
  // One pack or unpack function: its name without the precision letter, and the arguments that
  // make pack() run it.
  struct P {
    const char *name;
    Sel sel;
    bool unpack;
  };
  const P kinds[] = {{"PackI", Sel::increment, false}, {"PackM", Sel::mask, false}, {"PackV", Sel::index, false},
                     {"UnpackI", Sel::increment, true}, {"UnpackM", Sel::mask, true}, {"UnpackV", Sel::index, true}};
  for (const P &p : kinds)
    for (bool loop : {false, true})
      for (char t : {'s', 'd'}) {
        // The precision letter completes the table name: 's' and PackI give sPackI, labelled
        // xel/sPackI/HA for the kernel and loop/sPackI for the plain loop.
        const std::string name = std::string(1, t) + p.name;
        const std::string label = (loop ? "loop/" : "xel/") + name + (loop ? "" : "/HA");
        // name is captured as a string of its own, so the c_str() passed on is still valid when
        // the benchmark runs.
        benchmark::RegisterBenchmark(label.c_str(), [name, p, loop, t](benchmark::State &s) {
          if (t == 's')
            pack<float>(s, name.c_str(), p.sel, p.unpack, loop);
          else
            pack<double>(s, name.c_str(), p.sel, p.unpack, loop);
        })->Apply(sizes);
      }
  return true;
}();

// Complex functions, every slot, beside C99 complex arithmetic.
template <typename T>
void complex_slot(benchmark::State &state, const std::string &name, int slot) {
  // n counts complex numbers. Each takes two adjacent reals, real part first, so the arrays hold 2
  // * n values of T and the time reported is per complex element.
  const size_t n = (size_t)state.range(0);
  auto kernel = reinterpret_cast<void (*)(int, const T *, const T *, T *)>(record(name)->ttab[slot]);
  auto a = uniform_inputs<T>(2 * n, -100, 100), b = uniform_inputs<T>(2 * n, -100, 100, 43);
  std::vector<T> r(2 * n);
  for (auto _ : state) {
    kernel((int)n, a.data(), b.data(), r.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}
template <typename T, int op>
void complex_loop(benchmark::State &state) {
  using C = std::conditional_t<sizeof(T) == 4, float _Complex, double _Complex>;  // C99 complex (a GCC extension here)
  const size_t n = (size_t)state.range(0);
  auto a = uniform_inputs<T>(2 * n, -100, 100), b = uniform_inputs<T>(2 * n, -100, 100, 43);
  std::vector<T> r(2 * n);
  // C99 gives a complex type the layout of an array of two reals, which is what lets the same
  // interleaved inputs be read as complex numbers here.
  const C *x = reinterpret_cast<const C *>(a.data()), *y = reinterpret_cast<const C *>(b.data());
  C *z = reinterpret_cast<C *>(r.data());
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      // op is a template argument, 0 for add, 1 for multiply and anything else for divide, so the
      // choice is made at compile time and adds no branch to the timed loop.
      if constexpr (op == 0)
        z[i] = x[i] + y[i];
      else if constexpr (op == 1)
        z[i] = x[i] * y[i];
      else
        z[i] = x[i] / y[i];
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// The first letter of a name carries the precision, c for float and z for double, and selects the
// template instance both for the slots and for the strided rows.
const bool registered_complex = [] {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (const char *f : {"cAdd", "cSub", "cMul", "cMulByConj", "cDiv", "zAdd", "zSub", "zMul",
                        "zMulByConj", "zDiv"}) {
    for (int slot = 0; slot < 3; ++slot) {
      const std::string name = f;
      benchmark::RegisterBenchmark(("xel/" + name + "/" + slots[slot]).c_str(),
                                   [name, slot](benchmark::State &s) {
                                     if (name[0] == 'c')
                                       complex_slot<float>(s, name, slot);
                                     else
                                       complex_slot<double>(s, name, slot);
                                   })
          ->Apply(sizes);
    }
    if (f[0] == 'c')
      register_strided_row<float, 2, 2>(f, -100, 100);
    else
      register_strided_row<double, 2, 2>(f, -100, 100);
  }
  // Plain loops cover addition, multiplication and division; the second template argument is the
  // operation number that complex_loop tests.
  benchmark::RegisterBenchmark("loop/cAdd", complex_loop<float, 0>)->Apply(sizes);
  benchmark::RegisterBenchmark("loop/cMul", complex_loop<float, 1>)->Apply(sizes);
  benchmark::RegisterBenchmark("loop/cDiv", complex_loop<float, 2>)->Apply(sizes);
  benchmark::RegisterBenchmark("loop/zAdd", complex_loop<double, 0>)->Apply(sizes);
  benchmark::RegisterBenchmark("loop/zMul", complex_loop<double, 1>)->Apply(sizes);
  benchmark::RegisterBenchmark("loop/zDiv", complex_loop<double, 2>)->Apply(sizes);
  return true;
}();

}  // namespace
