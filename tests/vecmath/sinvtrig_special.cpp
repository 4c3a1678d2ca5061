// Special values, thresholds and statuses of the single-precision inverse
// trigonometric and hyperbolic kernels (the harness is edge_cases.h), among
// ordinary arguments 0.75 (2.5 for Acosh); and their symmetries bit for bit.
// Where a value is not exact, the accuracy tests hold the kernels to their
// bounds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "edge_cases.h"
#include "kernel_calls.h"
#include "symmetry.h"

namespace cvn::test {
namespace {

constexpr unsigned LAHA = LA | HA, LAEP = LA | EP;
constexpr uint32_t DEFAULT_NAN = 0xFFC00000;

// The compatible build's unit-stride Acosh and Asinh keep the caller's
// flushing (the mode does not reach them), and its strided Acosh, Cosh and
// Sinh report under names of their own: a case is split into the AVX2
// build's, the compatible unit-stride kernel's (`unit`, when it differs) and
// the compatible strided kernel's.
void split_compatible(std::vector<Case> &out, const Case &c, const char *strided_name,
                      const Case *unit = nullptr) {
  Case avx2 = c, cmpt_unit = unit ? *unit : c, cmpt_strided = c;
  if (!(c.builds & CMPT)) return out.push_back(c);
  avx2.builds = c.builds & AVX2;
  cmpt_unit.builds = CMPT;
  cmpt_unit.forms = UNIT;
  cmpt_strided.builds = CMPT;
  cmpt_strided.forms = STRIDED;
  cmpt_strided.name = c.status && strided_name ? strided_name : nullptr;
  out.insert(out.end(), {avx2, cmpt_unit, cmpt_strided});
}

std::vector<Case> cases() {
  // clang-format off
  std::vector<Case> out = {
    // acos: NaN quietly; |x| > 1 and +-Inf the default NaN, status 1.
    {"sAcos", 0x00000000, Expect::bits, 0x3FC90FDB, 0, 0},
    {"sAcos", 0x80000000, Expect::bits, 0x3FC90FDB, 0, 0},
    {"sAcos", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
    {"sAcos", 0xBF800000, Expect::bits, 0x40490FDB, 0, 0},
    {"sAcos", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAcos", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAcos", 0x7F800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAcos", 0xFF800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAcos", 0x3F800001, Expect::bits, DEFAULT_NAN, 1, IE},    // 1.0000001
    {"sAcos", 0xC0000000, Expect::bits, DEFAULT_NAN, 1, IE},    // -2
    {"sAcos", 0x3F000000, Expect::normal, 0, 0, 0},             // 0.5: the reduced branch
    {"sAcos", 0xBF000000, Expect::normal, 0, 0, 0},
    {"sAcos", 0x3EFFFFFF, Expect::normal, 0, 0, 0},
    {"sAcos", 0x00000001, Expect::bits, 0x3FC90FDB, 0, 0, 0, ALL, BOTH, UE},
    {"sAcos", 0x00000001, Expect::bits, 0x3FC90FDB, 0, 0, FLUSH},

    // asin: odd; NaN not flagged; |x| > 1 and +-Inf the default NaN, status 1.
    {"sAsin", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sAsin", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sAsin", 0x3F800000, Expect::bits, 0x3FC90FDB, 0, 0},
    {"sAsin", 0xBF800000, Expect::bits, 0xBFC90FDB, 0, 0},
    {"sAsin", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAsin", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAsin", 0x7F800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsin", 0xFF800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsin", 0x3F800001, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsin", 0xC0400000, Expect::bits, DEFAULT_NAN, 1, IE},    // -3
    {"sAsin", 0x3F000000, Expect::normal, 0, 0, 0},
    {"sAsin", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
    {"sAsin", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sAsin", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},

    // atanh: +-1 give +-Inf (status 2), |x| > 1 and +-Inf the default NaN
    // (status 1); x itself below 2^-103.
    {"sAtanh", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sAtanh", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sAtanh", 0x3F800000, Expect::bits, 0x7F800000, 2, ZE},
    {"sAtanh", 0xBF800000, Expect::bits, 0xFF800000, 2, ZE},
    {"sAtanh", 0x3F800001, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAtanh", 0xC0000000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAtanh", 0x7F800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAtanh", 0xFF800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAtanh", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAtanh", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAtanh", 0x3F7FFFFF, Expect::normal, 0, 0, 0},            // 1 - |x| = 2^-24: 8.66434
    {"sAtanh", 0xBF7FFFFF, Expect::normal, 0, 0, 0},
    // (HA's logarithm step squares u ~ 2|x|, which underflows down here.)
    {"sAtanh", 0x0C000000, Expect::normal, 0, 0, 0, 0, ALL, BOTH, UE},   // 2^-103: the vector path
    {"sAtanh", 0x0BFFFFFF, Expect::bits, 0x0BFFFFFF, 0, 0, 0, ALL, BOTH, UE},  // the tiny path
    {"sAtanh", 0x8BFFFFFF, Expect::bits, 0x8BFFFFFF, 0, 0, 0, ALL, BOTH, UE},
    {"sAtanh", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
    {"sAtanh", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sAtanh", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},

    // atan: nothing reported; +-Inf and |x| >= 2^123 give +-pi/2 rounded.
    {"sAtan", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sAtan", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sAtan", 0x7F800000, Expect::bits, 0x3FC90FDB, 0, 0},
    {"sAtan", 0xFF800000, Expect::bits, 0xBFC90FDB, 0, 0},
    {"sAtan", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAtan", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAtan", 0x3F800000, Expect::bits, 0x3F490FDB, 0, 0, 0, LAHA},   // 0.785398185
    {"sAtan", 0x3F800000, Expect::bits, 0x3F490A78, 0, 0, 0, EP, AVX2},  // 0.785315990
    {"sAtan", 0xBF800000, Expect::bits, 0xBF490A78, 0, 0, 0, EP, AVX2},
    // (The vector paths square t or q: underflow below 2^-63 and above 2^63.)
    {"sAtan", 0x7D000000, Expect::bits, 0x3FC90FDB, 0, 0, 0, ALL, BOTH, UE},  // 2^123
    {"sAtan", 0xFD000000, Expect::bits, 0xBFC90FDB, 0, 0, 0, ALL, BOTH, UE},
    {"sAtan", 0x7F7FFFFF, Expect::bits, 0x3FC90FDB, 0, 0, 0, ALL, BOTH, UE},
    {"sAtan", 0x00FFFFFF, Expect::bits, 0x00FFFFFF, 0, 0, 0, LAHA, BOTH, UE},  // below 2^-125
    {"sAtan", 0x80FFFFFF, Expect::bits, 0x80FFFFFF, 0, 0, 0, LAHA, BOTH, UE},
    {"sAtan", 0x00FFFFFF, Expect::bits, 0x00FFF144, 0, 0, 0, EP, AVX2, UE},    // x C1
    {"sAtan", 0x01000000, Expect::normal, 0, 0, 0, 0, ALL, BOTH, UE},  // 2^-125: the HA vector path
    {"sAtan", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
    {"sAtan", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sAtan", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},
    {"sAtan", 0x3EC00000, Expect::normal, 0, 0, 0},                   // 0.375
    {"sAtan", 0x3F3851EC, Expect::normal, 0, 0, 0},                   // 0.72
    {"sAtan", 0x3FE00000, Expect::normal, 0, 0, 0},                   // 1.75
    {"sAtan", 0x402C0000, Expect::normal, 0, 0, 0},                   // 2.6875
    {"sAtan", 0x402C0001, Expect::normal, 0, 0, 0},

    // tanh: +-1 from 10 on and for the infinities; x itself up to 2^-12.
    {"sTanh", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sTanh", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sTanh", 0x7F800000, Expect::bits, 0x3F800000, 0, 0},
    {"sTanh", 0xFF800000, Expect::bits, 0xBF800000, 0, 0},
    {"sTanh", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sTanh", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sTanh", 0x41200000, Expect::bits, 0x3F800000, 0, 0},            // 10
    {"sTanh", 0xC1200000, Expect::bits, 0xBF800000, 0, 0},
    {"sTanh", 0x7F000000, Expect::bits, 0x3F800000, 0, 0},            // 2^127: not flagged
    {"sTanh", 0x7F7FFFFF, Expect::bits, 0x3F800000, 0, 0},            // flagged
    {"sTanh", 0xFF7FFFFF, Expect::bits, 0xBF800000, 0, 0},
    {"sTanh", 0x39800000, Expect::bits, 0x39800000, 0, 0},            // 2^-12
    {"sTanh", 0xB9800000, Expect::bits, 0xB9800000, 0, 0},
    {"sTanh", 0x2F000000, Expect::bits, 0x2F000000, 0, 0},
    {"sTanh", 0x3D000000, Expect::normal, 0, 0, 0},                   // 2^-5: row boundaries
    {"sTanh", 0x3E000000, Expect::normal, 0, 0, 0},                   // 0.125
    {"sTanh", 0x41000000, Expect::normal, 0, 0, 0},                   // 8
    {"sTanh", 0x411FFFFF, Expect::normal, 0, 0, 0},
    {"sTanh", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
    {"sTanh", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sTanh", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},

    // atanpi: nothing reported; +-1/2 for the infinities and from 2^123 on.
    {"sAtanpi", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sAtanpi", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sAtanpi", 0x7F800000, Expect::bits, 0x3F000000, 0, 0},
    {"sAtanpi", 0xFF800000, Expect::bits, 0xBF000000, 0, 0},
    {"sAtanpi", 0x7D000000, Expect::bits, 0x3F000000, 0, 0},
    {"sAtanpi", 0xFF7FFFFF, Expect::bits, 0xBF000000, 0, 0},
    {"sAtanpi", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAtanpi", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAtanpi", 0x3F800000, Expect::bits, 0x3E800000, 0, 0, 0, HA},   // 0.25
    {"sAtanpi", 0x3F000000, Expect::bits, 0x3E172029, 0, 0, 0, HA},   // 0.5
    {"sAtanpi", 0x40000000, Expect::bits, 0x3EB46FEC, 0, 0, 0, HA},   // 2
    {"sAtanpi", 0xBF800000, Expect::bits, 0xBE800000, 0, 0, 0, HA},
    {"sAtanpi", 0xC0000000, Expect::bits, 0xBEB46FEC, 0, 0, 0, HA},
    {"sAtanpi", 0x3F800000, Expect::normal, 0, 0, 0},
    {"sAtanpi", 0x3EC00000, Expect::normal, 0, 0, 0},
    {"sAtanpi", 0x402C0001, Expect::normal, 0, 0, 0},
    {"sAtanpi", 0x00FFFFFF, Expect::subnormal, 0, 0, UE},             // below 2^-125: x/pi
    {"sAtanpi", 0x01000000, Expect::subnormal, 0, 0, UE},             // 2^-125: the vector paths
    {"sAtanpi", 0x00400000, Expect::subnormal, 0, 0, UE},
    {"sAtanpi", 0x00400000, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sAtanpi", 0x80800000, Expect::bits, 0x80000000, 0, UE, FLUSH},  // 2^-126: x/pi flushed

    // asinpi: +-1 give +-1/2 without a report; |x| > 1 and +-Inf status 1.
    {"sAsinpi", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sAsinpi", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sAsinpi", 0x3F800000, Expect::bits, 0x3F000000, 0, 0},
    {"sAsinpi", 0xBF800000, Expect::bits, 0xBF000000, 0, 0},
    {"sAsinpi", 0x3F800001, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsinpi", 0xC0000000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsinpi", 0x7F800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsinpi", 0xFF800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAsinpi", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAsinpi", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAsinpi", 0x3F000000, Expect::normal, 0, 0, 0},
    {"sAsinpi", 0x3EFFFFFF, Expect::normal, 0, 0, 0},
    {"sAsinpi", 0x000116C2, Expect::subnormal, 0, 0, UE},             // 1e-40
    {"sAsinpi", 0x000116C2, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sAsinpi", 0x800116C2, Expect::bits, 0x80000000, 0, 0, FLUSH},

    // acospi: acospi(1) = +0, acospi(-1) = 1 without a report; 1/2 below 2^-30.
    {"sAcospi", 0x00000000, Expect::bits, 0x3F000000, 0, 0},
    {"sAcospi", 0x80000000, Expect::bits, 0x3F000000, 0, 0},
    {"sAcospi", 0x30000000, Expect::bits, 0x3F000000, 0, 0},          // 2^-31
    {"sAcospi", 0xB0000000, Expect::bits, 0x3F000000, 0, 0},
    {"sAcospi", 0x00000001, Expect::bits, 0x3F000000, 0, 0, 0, ALL, BOTH, UE},
    {"sAcospi", 0x00000001, Expect::bits, 0x3F000000, 0, 0, FLUSH},
    {"sAcospi", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
    {"sAcospi", 0xBF800000, Expect::bits, 0x3F800000, 0, 0},
    {"sAcospi", 0x3F800001, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAcospi", 0xBFC00000, Expect::bits, DEFAULT_NAN, 1, IE},        // -1.5
    {"sAcospi", 0x7F800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAcospi", 0xFF800000, Expect::bits, DEFAULT_NAN, 1, IE},
    {"sAcospi", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAcospi", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAcospi", 0x3F000000, Expect::normal, 0, 0, 0},
    {"sAcospi", 0xBF000000, Expect::normal, 0, 0, 0},
    {"sAcospi", 0x3F7FFFFF, Expect::normal, 0, 0, 0},                 // about 1.1e-4
  };
  // acosh, among ordinary arguments 2.5: 1 gives +0, +Inf itself, NaN quietly
  // (no report); below 1 and -Inf the default NaN, status 1.
  std::vector<Case> acosh = {
    {"sAcosh", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
    {"sAcosh", 0x3F800001, Expect::normal, 0, 0, 0},
    {"sAcosh", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
    {"sAcosh", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAcosh", 0x7F812345, Expect::bits, 0x7FC12345, 0, IE},
    {"sAcosh", 0x7F7FFFFF, Expect::normal, 0, 0, 0},
    {"sAcosh", 0x7F7FFFFF, Expect::bits, 0x42B2D4FC, 0, 0, 0, HA},   // 89.41598
    {"sAcosh", 0x4E800000, Expect::normal, 0, 0, 0},                 // 2^30: ln(x 2^-30) + 31 ln 2
    {"sAcosh", 0x4E7FFFFF, Expect::normal, 0, 0, 0},
  };
  for (uint32_t bad : {0x3F7FFFFFu, 0x00000000u, 0x80000000u, 0xBF800000u, 0x00000001u, 0xFF800000u})
    acosh.push_back({"sAcosh", bad, Expect::bits, DEFAULT_NAN, 1, IE});
  acosh.push_back({"sAcosh", 0x00000001, Expect::bits, DEFAULT_NAN, 1, IE, FLUSH});
  for (Case &c : acosh) {
    c.ordinary = 0x40200000;  // 2.5
    split_compatible(out, c, "vsAcoshI");
  }
  // asinh: odd, nothing reported.
  const Case asinh[] = {
    {"sAsinh", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sAsinh", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sAsinh", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
    {"sAsinh", 0xFF800000, Expect::bits, 0xFF800000, 0, 0},
    {"sAsinh", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sAsinh", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sAsinh", 0x3D800000, Expect::normal, 0, 0, 0},                 // 1/16: the series
    {"sAsinh", 0x3D800001, Expect::normal, 0, 0, 0},
    {"sAsinh", 0x4E800000, Expect::normal, 0, 0, 0},                 // 2^30
    {"sAsinh", 0x4E7FFFFF, Expect::normal, 0, 0, 0},
    {"sAsinh", 0xFF7FFFFF, Expect::normal, 0, 0, 0},
    {"sAsinh", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
  };
  for (const Case &c : asinh) out.push_back(c);
  const Case asinh_flush[] = {
    {"sAsinh", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sAsinh", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},
  };
  for (const Case &c : asinh_flush) {
    Case unit = c;  // the mode does not reach the compatible unit-stride kernel
    unit.result = c.arg;
    unit.unchecked = UE;
    split_compatible(out, c, nullptr, &unit);
  }
  // cosh and sinh: an overflow reported from 0x42B2D4FD on; the rare-case
  // routine from 87.33654 (EP, LA) or above 88.70117 (HA), status 0 below the
  // overflow; no short cut under XEL_ERRMODE_NOERR.
  const Case hyperbolic[] = {
    {"sCosh", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
    {"sCosh", 0x80000000, Expect::bits, 0x3F800000, 0, 0},
    {"sCosh", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
    {"sCosh", 0xFF800000, Expect::bits, 0x7F800000, 0, 0},
    {"sCosh", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sCosh", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sCosh", 0x42B2D4FC, Expect::normal, 0, 0, 0},
    {"sCosh", 0xC2B2D4FC, Expect::normal, 0, 0, 0},
    {"sCosh", 0x42B2D4FD, Expect::bits, 0x7F800000, 3, OE},
    {"sCosh", 0xC2B2D4FD, Expect::bits, 0x7F800000, 3, OE},
    {"sCosh", 0x7F7FFFFF, Expect::bits, 0x7F800000, 3, OE},
    {"sCosh", 0x42B2D4FD, Expect::bits, 0x7F800000, 0, OE, NOERR},
    // The rare-case routine's e^|x|/2 in double, rounded once.
    {"sCosh", 0x42AEAC4E, Expect::bits, 0x7DFFFF34, 0, 0, 0, LAEP, AVX2},  // 87.33654
    {"sCosh", 0x42AEAC4E, Expect::normal, 0, 0, 0},
    {"sCosh", 0x42AEAC4D, Expect::normal, 0, 0, 0},
    {"sCosh", 0x42B16700, Expect::normal, 0, 0, 0},                  // 88.70117
    {"sCosh", 0x42B16701, Expect::bits, 0x7EFA83C7, 0, 0},
    {"sCosh", 0x42B2D4FC, Expect::bits, 0x7F7FFFEC, 0, 0},
    {"sCosh", 0x00000001, Expect::bits, 0x3F800000, 0, 0, 0, ALL, BOTH, UE},
    {"sCosh", 0x00000001, Expect::bits, 0x3F800000, 0, 0, FLUSH},
    {"sSinh", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sSinh", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sSinh", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
    {"sSinh", 0xFF800000, Expect::bits, 0xFF800000, 0, 0},
    {"sSinh", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sSinh", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sSinh", 0x42B2D4FC, Expect::normal, 0, 0, 0},
    {"sSinh", 0xC2B2D4FC, Expect::normal, 0, 0, 0},
    {"sSinh", 0x42B2D4FD, Expect::bits, 0x7F800000, 3, OE},
    {"sSinh", 0xC2B2D4FD, Expect::bits, 0xFF800000, 3, OE},
    {"sSinh", 0xC2B2D4FD, Expect::bits, 0xFF800000, 0, OE, NOERR},
    {"sSinh", 0x42AEAC4E, Expect::normal, 0, 0, 0},
    {"sSinh", 0x42AEAC4F, Expect::bits, 0x7DFFFFB4, 0, 0, 0, LAEP, AVX2},
    {"sSinh", 0xC2AEAC4F, Expect::bits, 0xFDFFFFB4, 0, 0, 0, LAEP, AVX2},
    {"sSinh", 0x42AEAC4F, Expect::normal, 0, 0, 0},
    {"sSinh", 0x42B16700, Expect::normal, 0, 0, 0},
    {"sSinh", 0x42B16701, Expect::bits, 0x7EFA83C7, 0, 0},
    {"sSinh", 0xC2B2D4FC, Expect::bits, 0xFF7FFFEC, 0, 0},
    {"sSinh", 0x0DA24260, Expect::bits, 0x0DA24260, 0, 0, 0, LAHA, BOTH, UE},  // 1e-30
    {"sSinh", 0x0DA24260, Expect::bits, 0x0DA23FB4, 0, 0, 0, EP, AVX2, UE},   // 1e-30 Q0
    {"sSinh", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
    {"sSinh", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sSinh", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},
  };
  for (const Case &c : hyperbolic)
    split_compatible(out, c, c.function[1] == 'C' ? "vsCoshI" : "vsSinhI");
  // clang-format on
  for (Case &c : out)
    if (!c.ordinary) c.ordinary = 0x3F400000;  // 0.75
  return out;
}

TEST(InverseTrigEdgeCases, ValuesStatusesAndFlags) {
  const std::vector<Case> all = cases();
  run_edge_cases(all.data(), all.data() + all.size());
}

// Odd functions give -f(x) for -x and Cosh the same bits, in every slot and
// both forms, over arguments of every range the kernels treat differently
// (NaNs aside).
TEST(InverseTrigEdgeCases, SymmetriesBitForBit) {
  const Symmetric functions[] = {
      {"sAsin", 1.0, false},   {"sAtanh", 1.0, false},  {"sAsinh", 3e38, false},
      {"sAtan", 3e38, false},  {"sSinh", 89.4, false},  {"sCosh", 89.4, true},
      {"sTanh", 3e38, false},  {"sAtanpi", 3e38, false}, {"sAsinpi", 1.0, false},
  };
  check_symmetries<float>(functions, 0x1p-149,
                          {0.0, 0.0625, 0.5, 0.375, 0.72000003, 1.75, 2.6875, 10.0, 0x1p30,
                           87.33654, 88.70117});
}

}  // namespace
}  // namespace cvn::test
