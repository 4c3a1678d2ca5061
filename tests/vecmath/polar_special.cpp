// Special values and exact cases of the complex polar functions (CIS, Abs,
// Arg), in bits, in every slot, both forms and both builds; then the calls
// themselves: counts, increments and the thread's error status.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "edge_cases.h"
#include "support/fpenv.h"
#include "support/function_list.h"
#include "kernel_calls.h"

namespace cvn::test {
namespace {

// Flags the vector formulas may raise on special lanes before their results
// are replaced: none of them is checked here.
constexpr uint32_t ANY = kCheckedFlags;

// Single precision.
constexpr uint64_t FPI = 0x40490FDB, FPI2 = 0x3FC90FDB, FPI4 = 0x3F490FDB, F3PI4 = 0x4016CBE4;
constexpr uint64_t FS = 0x80000000, FINF = 0x7F800000, FNAN1 = 0x7FC12345, FNAN2 = 0xFFC54321;
constexpr uint64_t F1 = 0x3F800000, F3 = 0x40400000, F4 = 0x40800000, F5 = 0x40A00000;
// Double precision.
constexpr uint64_t DPI = 0x400921FB54442D18, DPI2 = 0x3FF921FB54442D18, DPI4 = 0x3FE921FB54442D18,
                   D3PI4 = 0x4002D97C7F3321D2;
constexpr uint64_t DS = 0x8000000000000000, DINF = 0x7FF0000000000000,
                   DNAN1 = 0x7FF8000000012345, DNAN2 = 0xFFF8000000054321;
constexpr uint64_t D1 = 0x3FF0000000000000, D2 = 0x4000000000000000, D3 = 0x4008000000000000,
                   D4 = 0x4010000000000000, D5 = 0x4014000000000000, D7 = 0x401C000000000000;

const PairCase kArg[] = {
    // Zeros and infinities by the signs of the parts.
    {"cArg", {0, 0}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {0, FS}, Expect::bits, {FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FS, 0}, Expect::bits, {FPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FS, FS}, Expect::bits, {FPI | FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {F5, 0}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {F5 | FS, 0}, Expect::bits, {FPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {F5 | FS, FS}, Expect::bits, {FPI | FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {0, F5}, Expect::bits, {FPI2}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FS, F5 | FS}, Expect::bits, {FPI2 | FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF, FINF}, Expect::bits, {FPI4}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF | FS, FINF}, Expect::bits, {F3PI4}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF | FS, FINF | FS}, Expect::bits, {F3PI4 | FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF, F3 | FS}, Expect::bits, {FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF | FS, F3}, Expect::bits, {FPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {0x40000000, FINF | FS}, Expect::bits, {FPI2 | FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF, 0}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {0, FINF | FS}, Expect::bits, {FPI2 | FS}, 0, 0, 0, ALL, BOTH, ANY},
    // NaNs: the imaginary part's when it is one, else the real part's.
    {"cArg", {FNAN1, F1}, Expect::bits, {FNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {F1, FNAN2}, Expect::bits, {FNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FNAN1, FNAN2}, Expect::bits, {FNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FNAN1, 0}, Expect::bits, {FNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {FINF, FNAN2}, Expect::bits, {FNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {0x7F812345, FINF}, Expect::bits, {FNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    // Huge and tiny parts through the rare-case routine; a regular lane
    // whose quotient underflows.
    {"cArg", {0x7F61B1E6, 0x7F61B1E6}, Expect::bits, {FPI4}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {F1, 1}, Expect::bits, {1}, 0, 0, 0, ALL, BOTH, ANY},
    {"cArg", {0x7149F2CA, 0x0DA24260}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    // Flush mode: subnormal parts read as zeros, both of them non-zero
    // included (the zero-pair results, not 0/0).
    {"cArg", {F1, 1}, Expect::bits, {0}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"cArg", {3, 5}, Expect::bits, {0}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"cArg", {3, 5 | FS}, Expect::bits, {FS}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"cArg", {3 | FS, 5}, Expect::bits, {FPI}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"cArg", {0x007FFFFF | FS, 0x00400000 | FS}, Expect::bits, {FPI | FS}, 0, 0, FLUSH, ALL,
     BOTH, ANY},
    // The same for doubles.
    {"zArg", {0, 0}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {0, DS}, Expect::bits, {DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DS, 0}, Expect::bits, {DPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DS, DS}, Expect::bits, {DPI | DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {D1 | DS, 0}, Expect::bits, {DPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {D1 | DS, DS}, Expect::bits, {DPI | DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {D1, DS}, Expect::bits, {DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF, DS}, Expect::bits, {DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF | DS, 0}, Expect::bits, {DPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DS, D5}, Expect::bits, {DPI2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DS, DINF | DS}, Expect::bits, {DPI2 | DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF, D7}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF | DS, D7}, Expect::bits, {DPI}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF | DS, D7 | DS}, Expect::bits, {DPI | DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {D3, DINF}, Expect::bits, {DPI2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF, DINF}, Expect::bits, {DPI4}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF | DS, DINF}, Expect::bits, {D3PI4}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF | DS, DINF | DS}, Expect::bits, {D3PI4 | DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DINF, DINF | DS}, Expect::bits, {DPI4 | DS}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DNAN1, D1}, Expect::bits, {DNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {D1, DNAN2}, Expect::bits, {DNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DNAN1, DNAN2}, Expect::bits, {DNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {DNAN1, DINF}, Expect::bits, {DNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {0, DNAN2}, Expect::bits, {DNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {D1, 1}, Expect::bits, {1}, 0, UE, 0, ALL, BOTH, IE | ZE | OE},
    {"zArg", {1, D1}, Expect::bits, {DPI2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zArg", {0x7E37E43C8800759C, 0x7E37E43C8800759C}, Expect::bits, {DPI4}, 0, 0, 0, ALL, BOTH,
     ANY},
    {"zArg", {0x0000100000000000, 0x0000100000000000 | DS}, Expect::bits, {DPI4 | DS}, 0, 0, 0,
     ALL, BOTH, ANY},
    {"zArg", {0xFE37E43C8800759C, 0x01A56E1FC2F8F359}, Expect::bits, {DPI}, 0, 0, 0, ALL, BOTH,
     ANY},
    {"zArg", {D1, D1}, Expect::bits, {DPI4}, 0, 0, 0, HA, BOTH, ANY},
    {"zArg", {D1 | DS, D1}, Expect::bits, {D3PI4}, 0, 0, 0, HA, BOTH, ANY},
    {"zArg", {D1, 1}, Expect::bits, {0}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"zArg", {1, D1}, Expect::bits, {DPI2}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"zArg", {3, 5}, Expect::bits, {0}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"zArg", {3, 5 | DS}, Expect::bits, {DS}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"zArg", {3 | DS, 5}, Expect::bits, {DPI}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"zArg", {3 | DS, 5 | DS}, Expect::bits, {DPI | DS}, 0, 0, FLUSH, ALL, BOTH, ANY},
};

TEST(ComplexArg, ZerosInfinitiesNaNsAndExtremePartsInBits) { run_edge_cases(kArg); }

constexpr uint64_t FMAX = 0x7F7FFFFF;
const PairCase kAbs[] = {
    {"cAbs", {0, FS}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {FS, FS}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {F3 | FS, F4}, Expect::bits, {F5}, 0, 0, 0, HA, BOTH, ANY},
    {"cAbs", {F4, F3 | FS}, Expect::bits, {F5}, 0, 0, 0, HA, BOTH, ANY},
    // An infinite part gives +Inf even beside a NaN.
    {"cAbs", {FINF, FNAN2}, Expect::bits, {FINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {FNAN1, FINF | FS}, Expect::bits, {FINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {FINF | FS, F1}, Expect::bits, {FINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {FNAN2, F1}, Expect::bits, {FNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {F1, FNAN1}, Expect::bits, {FNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {FNAN1, FNAN2}, Expect::bits, {FNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    // A modulus beyond the format, the largest float, subnormal and exact
    // moduli through the rare-case routine.
    {"cAbs", {0x7F61B1E6, 0x7F61B1E6}, Expect::bits, {FINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {FMAX, 0}, Expect::bits, {FMAX}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {1, 0}, Expect::bits, {1}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {1, 0}, Expect::bits, {0}, 0, 0, FLUSH, ALL, AVX2, ANY},
    {"cAbs", {1, 0}, Expect::bits, {0}, 0, 0, FLUSH, ALL, CMPT, ANY, STRIDED},
    {"cAbs", {0x2D2FEBFF, 0}, Expect::bits, {0x2D2FEBFF}, 0, 0, 0, LA | HA, BOTH, ANY},
    {"cAbs", {0x501502F9, 0}, Expect::bits, {0x501502F9}, 0, 0, 0, LA | HA, BOTH, ANY},
    {"cAbs", {0x17C00000, 0x18000000}, Expect::bits, {0x18200000}, 0, 0, 0, ALL, BOTH, ANY},
    {"cAbs", {0x5DC00000, 0x5E000000}, Expect::bits, {0x5E200000}, 0, 0, 0, LA | HA, BOTH, ANY},
    // Doubles.
    {"zAbs", {0, DS}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DS, DS}, Expect::bits, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DINF, DNAN2}, Expect::bits, {DINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DINF | DS, DNAN2}, Expect::bits, {DINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DNAN1, DINF}, Expect::bits, {DINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DNAN1, DINF | DS}, Expect::bits, {DINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DNAN1, D1}, Expect::bits, {DNAN1}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {D1, DNAN2}, Expect::bits, {DNAN2}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DNAN1, DNAN2}, Expect::nan, {0}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {DINF | DS, D2}, Expect::bits, {DINF}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {0x3AF8000000000000, 0x3B00000000000000}, Expect::bits, {0x3B04000000000000}, 0, 0,
     0, ALL, BOTH, ANY},
    {"zAbs", {0x43B8000000000000, 0x43C0000000000000}, Expect::bits, {0x43C4000000000000}, 0, 0,
     0, ALL, BOTH, ANY},
    {"zAbs", {D3 | DS, D4}, Expect::bits, {D5}, 0, 0, 0, HA, BOTH, ANY},
    {"zAbs", {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}, Expect::bits, {DINF}, 0, 0, 0, ALL, BOTH,
     ANY},
    {"zAbs", {1, 0}, Expect::bits, {1}, 0, 0, 0, ALL, BOTH, ANY},
    {"zAbs", {1, 0}, Expect::bits, {0}, 0, 0, FLUSH, ALL, AVX2, ANY},
    {"zAbs", {1, 0}, Expect::bits, {0}, 0, 0, FLUSH, ALL, CMPT, ANY, STRIDED},
};

TEST(ComplexAbs, ZerosInfinitiesNaNsAndExactModuliInBits) { run_edge_cases(kAbs); }

const PairCase kCis[] = {
    {"cCIS", {0}, Expect::bits, {F1, 0}, 0, 0, 0, ALL, BOTH, ANY},
    {"cCIS", {FS}, Expect::bits, {F1, FS}, 0, 0, 0, ALL, BOTH, ANY},
    {"cCIS", {FINF}, Expect::bits, {0xFFC00000, 0xFFC00000}, 0, IE, 0, ALL, BOTH},
    {"cCIS", {FINF | FS}, Expect::bits, {0xFFC00000, 0xFFC00000}, 0, IE, 0, ALL, BOTH},
    {"cCIS", {FNAN2}, Expect::bits, {FNAN2, FNAN2}, 0, 0, 0, ALL, BOTH},
    {"cCIS", {0x7F812345}, Expect::bits, {FNAN1, FNAN1}, 0, IE, 0, ALL, BOTH},
    {"cCIS", {1 | FS}, Expect::bits, {F1, FS}, 0, 0, FLUSH, ALL, BOTH, ANY},
    {"zCIS", {0}, Expect::bits, {D1, 0}, 0, 0, 0, ALL, BOTH, ANY},
    {"zCIS", {DS}, Expect::bits, {D1, DS}, 0, 0, 0, ALL, AVX2, ANY},
    // The compatible unit-stride kernel takes only +0 as zero: -0 gives
    // (1, +0) there, (1, -0) in its strided kernel.
    {"zCIS", {DS}, Expect::bits, {D1, DS}, 0, 0, 0, ALL, CMPT, ANY, STRIDED},
    {"zCIS", {DS}, Expect::bits, {D1, 0}, 0, 0, 0, ALL, CMPT, ANY, UNIT},
    {"zCIS", {DINF}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 0, IE, 0, ALL, BOTH},
    {"zCIS", {DINF | DS}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 0, IE, 0, ALL,
     BOTH},
    {"zCIS", {DNAN2}, Expect::bits, {DNAN2, DNAN2}, 0, 0, 0, ALL, BOTH},
    // Correctly rounded pairs on every path.
    {"zCIS", {0x4480F0CF064DD592}, Expect::bits, {0x3FE0BE2CEF01C8F4, 0xBFEB453AB76BF397}, 0, 0,
     0, ALL, BOTH, ANY},
    {"zCIS", {0x7FE8000000000000}, Expect::bits, {0x3FE902FAF66A7398, 0x3FE3F5DD1B2AE20C}, 0, 0,
     0, ALL, BOTH, ANY},
    {"zCIS", {0x40F000000E4DB24C}, Expect::bits, {0xBFE72D0837EF7A74, 0x3FE610B7551DB8B5}, 0, 0,
     0, HA, BOTH, ANY},
    {"zCIS", {D1}, Expect::bits, {0x3FE14A280FB5068C, 0x3FEAED548F090CEE}, 0, 0, 0, HA, BOTH, ANY},
    {"zCIS", {1 | DS}, Expect::bits, {D1, DS}, 0, 0, FLUSH, ALL, AVX2, ANY},
    // Nothing but zeros, infinities or NaNs in the strided EP kernel: the
    // flags of C's cos and sin, inexact not among them.
    {"zCIS", {0}, Expect::bits, {D1, 0}, 0, 0, 0, EP, AVX2, 0, ALONE},
    {"zCIS", {DS}, Expect::bits, {D1, DS}, 0, 0, 0, EP, AVX2, 0, ALONE},
    {"zCIS", {DINF}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 0, IE, 0, EP, AVX2, 0, ALONE},
    {"zCIS", {DINF | DS}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 0, IE, 0, EP, AVX2, 0,
     ALONE},
    {"zCIS", {DNAN2}, Expect::bits, {DNAN2, DNAN2}, 0, 0, 0, EP, AVX2, 0, ALONE},
};

TEST(ComplexCis, SignedZerosInfinitiesNaNsAndCorrectlyRoundedPairsInBits) { run_edge_cases(kCis); }

// ----- Calls: counts, increments, the error status -----

struct Polar {
  const char *name;
  bool cis;    // (n, reals, pairs) rather than (n, pairs, reals)
  bool single;
  // The compatible build's unit-stride kernel computes otherwise than its
  // strided one (by element, in the caller's x87 precision).
  bool compat_unit_differs;
};
const Polar kPolar[] = {
    {"cCIS", true, true, false},   {"zCIS", true, false, true},  {"cAbs", false, true, true},
    {"zAbs", false, false, true},  {"cArg", false, true, false}, {"zArg", false, false, false},
};

// Runs slot `slot` on elements 0..n-1 of the (real or pair) input `in`,
// element i at i*inca, its results at i*incr of `out` (pairs for CIS).
template <typename T>
void call(const Polar &f, int slot, bool strided, int n, const T *in, int inca, T *out,
          int incr) {
  const cvn_xel_kernel k = record(f.name, strided)->ttab[slot];
  if (!strided)
    reinterpret_cast<void (*)(int, const T *, T *)>(k)(n, in, out);
  else
    reinterpret_cast<void (*)(int, const T *, int, T *, int)>(k)(n, in, inca, out, incr);
}

// Inputs: reals over several binades for CIS, pairs with specials and
// zeros among them for Abs and Arg.
template <typename T>
std::vector<T> inputs(const Polar &f, int n) {
  std::vector<T> v(f.cis ? n : 2 * n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = T(std::ldexp(0.37 + 0.013 * i, int(i % 40) - 20));
  for (size_t i = 0; i < v.size(); i += 7) v[i] = -v[i];
  v[5] = 0;
  v[9] = T(INFINITY);
  v[12] = T(NAN);
  return v;
}

template <typename T>
void check_calls(const Polar &f) {
  constexpr int n = 45;  // a full pass of 32 and a tail
  const int in_width = f.cis ? 1 : 2, out_width = f.cis ? 2 : 1;
  const std::vector<T> in = inputs<T>(f, n);
  const bool compat = !CVN_XEL_AVX2;
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<T> unit(out_width * n);
    call(f, slot, false, n, in.data(), 1, unit.data(), 1);
    auto same = [](T a, T b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // n <= 0 writes nothing.
    for (int count : {0, -1}) {
      for (bool strided : {false, true}) {
        std::vector<T> out(out_width * n, T(-7));
        call(f, slot, strided, count, in.data(), 2, out.data(), 2);
        for (T v : out) EXPECT_TRUE(same(v, T(-7))) << f.name << " slot " << slot << " n " << count;
      }
    }
    // Unit increments hand the call to the unit-stride kernel.
    {
      std::vector<T> out(out_width * n);
      call(f, slot, true, n, in.data(), 1, out.data(), 1);
      for (size_t j = 0; j < out.size(); ++j)
        EXPECT_TRUE(same(out[j], unit[j])) << f.name << " slot " << slot << " at " << j;
    }
    if (compat && f.compat_unit_differs) continue;
    // Increments 3 and -2 (reading downward from the last element) give the
    // unit results of the gathered data; increment 0 the first element's.
    for (int inca : {3, -2, 0}) {
      const int span = inca == 0 ? 1 : std::abs(inca);
      std::vector<T> spread(in_width * n * span, T(0));
      for (int i = 0; i < n; ++i)
        for (int w = 0; w < in_width; ++w) {
          const int at = inca >= 0 ? i * span : (n - 1 - i) * span;
          if (inca != 0 || i == 0) spread[in_width * at + w] = in[in_width * i + w];
        }
      const T *base = inca >= 0 ? spread.data() : spread.data() + in_width * (n - 1) * span;
      const int incr = 4;
      std::vector<T> out(out_width * n * incr, T(-7));
      call(f, slot, true, n, base, inca, out.data(), incr);
      for (int i = 0; i < n; ++i)
        for (int w = 0; w < out_width; ++w) {
          const T want = unit[out_width * (inca == 0 ? 0 : i) + w];
          EXPECT_TRUE(same(out[out_width * i * incr + w], want))
              << f.name << " slot " << slot << " inca " << inca << " element " << i;
        }
    }
  }
}

TEST(ComplexPolar, CountsAndIncrementsInEverySlot) {
  for (const Polar &f : kPolar) {
    if (f.single)
      check_calls<float>(f);
    else
      check_calls<double>(f);
  }
}

// Nothing is ever reported: the thread's error status stays what it was,
// whatever the error mode, even for infinities and NaNs.
TEST(ComplexPolar, ErrorStatusUnchangedInEveryErrorMode) {
  for (uint32_t errmode : {XEL_ERRMODE_IGNORE, XEL_ERRMODE_ERRNO, XEL_ERRMODE_STDERR,
                           XEL_ERRMODE_EXCEPT, XEL_ERRMODE_CALLBACK, XEL_ERRMODE_DEFAULT}) {
    ModeScope mode(errmode);
    for (const Polar &f : kPolar)
      for (int slot = 0; slot < 3; ++slot) {
        _xelSetErrStatus(-1234);
        const double d[4] = {INFINITY, NAN, -INFINITY, 0.0};
        const float s[4] = {INFINITY, NAN, -INFINITY, 0.0f};
        double dr[8];
        float sr[8];
        if (f.single)
          call(f, slot, false, 2, s, 1, sr, 1);
        else
          call(f, slot, false, 2, d, 1, dr, 1);
        EXPECT_EQ(_xelGetErrStatus(), -1234) << f.name << " slot " << slot << " mode " << errmode;
      }
  }
  _xelSetErrStatus(0);
}

}  // namespace
}  // namespace cvn::test
