// Scalar models of the exponential and logarithm kernels (their vector paths
// and the table paths of their rare-case routines), written independently
// from their algorithms: every argument of those paths must give the model's
// bits exactly, in every slot and both stride forms.  This
// pins each slot to its algorithm (constants, order of operations, which
// steps are fused), which an accuracy bound alone cannot do.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>

#include <immintrin.h>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

float f32(uint32_t b) { return std::bit_cast<float>(b); }
double f64(uint64_t b) { return std::bit_cast<double>(b); }

// ---- Rare-case table path of sLn and dLn ------------------------------------

// Row j = 0..64: c0 = round(2048 / (1 + j/64)) / 2048, c1 the multiple of
// 2^-42 nearest to -ln c0, c2 = RN(-ln c0 - c1); from MPFR.
struct LnRareTable {
  double c0[65], c1[65], c2[65];
  LnRareTable() {
    mpfr_t v, h;
    mpfr_inits2(300, v, h, (mpfr_ptr)0);
    for (int j = 0; j < 65; ++j) {
      c0[j] = std::nearbyint(2048.0 * 64 / (64 + j)) / 2048;
      mpfr_set_d(v, c0[j], MPFR_RNDN);
      mpfr_log(v, v, MPFR_RNDN);
      mpfr_neg(v, v, MPFR_RNDN);
      mpfr_mul_2si(h, v, 42, MPFR_RNDN);
      mpfr_rint(h, h, MPFR_RNDN);
      mpfr_mul_2si(h, h, -42, MPFR_RNDN);
      c1[j] = mpfr_get_d(h, MPFR_RNDN);
      mpfr_sub(v, v, h, MPFR_RNDN);
      c2[j] = mpfr_get_d(v, MPFR_RNDN);
    }
    mpfr_clears(v, h, (mpfr_ptr)0);
  }
};

// ln(2^E m), m in [1, 2), as the rare-case routines compute it; `single`
// selects the float routine's last steps.
double ln_rare_model(double m, double E, bool compat, bool single) {
  static const LnRareTable T;
  const int j = (int)(std::bit_cast<uint64_t>(m + 70368744177665.0) & 0x7F);
  const double m_hi = (m + 2097152.0) - 2097152.0, m_lo = m - m_hi;
  const double ln2_hi = f64(0x3FE62E42FEFA3800), ln2_lo = f64(0x3D2EF35793C76730);
  const uint64_t q[] = {0xBFC000B405A2836D, 0x3FC249C02481059D, 0xBFC555555228B38F,
                        0x3FC9999997B36C81, 0xBFD0000000000262, 0x3FD5555555555613,
                        0xBFE0000000000000};
  if (compat) {
    const double A = ln2_hi * E + T.c1[j], B = ln2_lo * E + T.c2[j];
    const double u = m_hi * T.c0[j] - 1.0, v = T.c0[j] * m_lo, w = u + v;
    double Q = f64(q[0]);
    for (int i = 1; i < 7; ++i) Q = Q * w + f64(q[i]);
    if (single) return (((Q * (w * w) + A) + B) + u) + v;
    return ((((Q * w) * w + A) + B) + u) + v;
  }
  const double A = std::fma(ln2_hi, E, T.c1[j]), B = std::fma(E, ln2_lo, T.c2[j]);
  const double u = std::fma(m_hi, T.c0[j], -1.0), v = T.c0[j] * m_lo, w = u + v;
  double Q = f64(q[0]);
  for (int i = 1; i < 7; ++i) Q = std::fma(Q, w, f64(q[i]));
  if (single) return (A + u) + std::fma(Q, w * w, v + B);
  return (A + u) + std::fma(w * Q, w, v + B);
}

// ---- sLn -------------------------------------------------------------------

float sln_model(float x, int slot, bool compat) {
  if (x < 0x1p-126f) {  // positive subnormal: the rare-case routine
    const double X = x;
    const uint64_t b = std::bit_cast<uint64_t>(X);
    const double m = f64((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
    return (float)ln_rare_model(m, (double)((int)(b >> 52) - 1023), compat, true);
  }
  static const uint32_t ha[] = {0xBE0402C8, 0x3E0F335D, 0xBDF9889E, 0x3E0F6B8C, 0xBE2ACEE6,
                                0x3E4CE814, 0xBE7FFF78, 0x3EAAAA83, 0xBF000000};
  static const uint32_t la[] = {0xBE1B6A22, 0x3E2DB86B, 0xBE289358, 0x3E4AFB81,
                                0xBE80061D, 0x3EAAAEE7, 0xBF000000};
  static const uint32_t ep[] = {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000};
  const int32_t t = (int32_t)(std::bit_cast<uint32_t>(x) - 0x3F2AAAABu);
  const float k = (float)(t >> 23);
  const float f = f32(((uint32_t)t & 0x007FFFFF) + 0x3F2AAAAB) - 1.0f;
  const uint32_t *c = slot == 1 || compat ? ha : slot == 0 ? la : ep;
  const int count = slot == 1 || compat ? 9 : slot == 0 ? 7 : 4;
  float p = f32(c[0]);
  for (int i = 1; i < count; ++i) p = compat ? p * f + f32(c[i]) : std::fma(p, f, f32(c[i]));
  if (compat) {
    const float y = f + (p * f) * f;
    return (y + k * f32(0x35BFBE8E)) + k * f32(0x3F317200);
  }
  const float y = std::fma(f * p, f, f);
  if (slot == 1) return std::fma(k, f32(0x3F317200), std::fma(f32(0x35BFBE8E), k, y));
  return std::fma(k, f32(0x3F317218), y);
}

// ---- Driver ----------------------------------------------------------------

struct Model {
  const char *function;
  bool is_double;
  double lo, hi;  // ordinary arguments, spread over their bit patterns
  std::function<double(double, int, bool)> value;
};

const Model kModels[] = {
    {"sLn", false, 0x1p-126, 0x1p127,
     [](double x, int slot, bool compat) { return sln_model((float)x, slot, compat); }},
    {"sLn", false, 0x1p-149, 0x1p-126,
     [](double x, int slot, bool compat) { return sln_model((float)x, slot, compat); }},
};

template <typename T>
void compare(const Model &m) {
  const bool compat = !CVN_XEL_AVX2;
  const Range range{m.lo, m.hi};
  std::vector<double> args = sample(range, m.is_double ? Elem::f64 : Elem::f32, 100000, 17);
  const UnaryFunction f{m.function, m.is_double ? Elem::f64 : Elem::f32, nullptr, {}, {}};
  for (int slot = 0; slot < 3; ++slot) {
    for (bool strided : {false, true}) {
      const std::vector<double> got = call_unary(f, slot, strided, args);
      int mismatches = 0;
      for (size_t i = 0; i < args.size() && mismatches < 5; ++i) {
        const T want = (T)m.value(args[i], slot, compat);
        if (bits((T)got[i]) != bits(want)) {
          ++mismatches;
          ADD_FAILURE() << m.function << " " << kSlotNames[slot] << (strided ? " strided" : "")
                        << std::hexfloat << ": argument " << args[i] << " gives " << got[i]
                        << ", the model " << (double)want;
        }
      }
    }
  }
}

TEST(ExpLogModels, KernelsComputeTheirAlgorithms) {
  for (const Model &m : kModels) {
    if (m.is_double)
      compare<double>(m);
    else
      compare<float>(m);
  }
}

}  // namespace
}  // namespace cvn::test
