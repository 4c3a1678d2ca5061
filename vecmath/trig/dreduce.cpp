// The scalar reduction by pi/2 of the EP rare-case routines (see dreduce.h).
#include "vecmath/trig/dreduce.h"

#include <bit>
#include <initializer_list>

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t k4;   // 4/pi
  uint64_t y[5]; // pi/4 in parts of 20, 21, 20 and 20 bits and the rounded rest
  uint64_t spl;  // 1.5 2^26: (g + g spl) - g spl keeps about 26 bits of g
  uint64_t f1;   // pi/4 to 23 bits
  uint64_t f2;   // pi/4 - f1
};
constexpr Constants C = {
    0x3FF45F306DC9C883,
    {0x3FE921FA00000000, 0x3EA5444300000000, 0xBD373DCA00000000, 0xBBF3B39A00000000,
     0x3A845C06E0E68948},
    0x4198000000000000, 0x3FE921FB40000000, 0x3E64442D18469899,
};
constexpr double parity[2] = {0.0, -1.0};
constexpr double signs[2] = {1.0, -1.0};

double bits(uint64_t b) { return std::bit_cast<double>(b); }

}  // namespace

int32_t cvn_xel_kernel_dSin_EP_reduce(double x, double out[2]) {
  using simd::mul_add;
  const uint64_t bx = std::bit_cast<uint64_t>(x);
  const int sigma = (int)(bx >> 63);
  const double g = signs[sigma];
  const double a = std::bit_cast<double>(bx & 0x7FFFFFFFFFFFFFFF);
  const int e = (int)(bx >> 52) & 0x7FF;
  double head, tail;
  uint64_t k;
  if (e < 0x41D) {
    // |x| < 2^30: a - n pi/4 for the even n nearest a 4/pi, with pi/4 in five
    // parts.  n has at most 31 bits, so n Y1 (20 bits) is exact and the first
    // difference exact; the next three products are exact too, and each
    // difference carries its rounding error.
    const double y = a * bits(C.k4);
    const uint64_t q0 = (uint64_t)y;
    const double n = (double)(q0 + (q0 & 1));
    k = (q0 + 1) >> 1;
    const double g1 = mul_add(-bits(C.y[0]), n, a);
    const double p2 = n * bits(C.y[1]);
    const double h = g1 - p2;
    const double e1 = (g1 - h) - p2;
    const double p3 = n * bits(C.y[2]);
    const double h3 = h - p3;
    const double e2 = (h - h3) - p3;
    const double E = e1 + e2;
    const double s3 = h3 + E;
    const double e3 = (h3 - s3) + E;
    const double p4 = n * bits(C.y[3]);
    head = s3 - p4;
    const double e4 = (s3 - head) - p4;
    tail = mul_add(-n, bits(C.y[4]), e3 + e4);
    out[0] = g * head + g * tail;
    out[1] = (g * head - out[0]) + g * tail;
  } else {
    // |x| >= 2^30: a 4/pi from the pieces T[v] on, in units of pi/4; the
    // pieces before T[v] and xh T[v] only add multiples of 8.  xh has 26 and
    // xl at most 27 significant bits, so every product with a 25-bit piece is
    // exact.
    const double *T = doubles(cvn_xel_kernel_dTrig4OverPiPieces);
    const int v = ((e - 1052) * 83886) >> 21;
    const int d = e - 1052 - 25 * v;
    const double xs = std::bit_cast<double>((bx & 0x7FFFFFFFFFFFFFFF) - (uint64_t(200) << 52));
    const double xh = std::bit_cast<double>(std::bit_cast<uint64_t>(xs) & ~uint64_t(0x7FFFFFF));
    const double xl = xs - xh;
    const double A0 = xl * T[v], A1 = xl * T[v + 1], A2 = xl * T[v + 2], A3 = xl * T[v + 3],
                 A4 = xl * T[v + 4];
    const double B1 = xh * T[v + 1], B2 = xh * T[v + 2], B3 = xh * T[v + 3], B4 = xh * T[v + 4],
                 B5 = xh * T[v + 5];
    const double P5 = mul_add(xl, T[v + 5], xh * T[v + 6]);
    const double P6 = mul_add(xl, T[v + 6], xh * T[v + 7]);
    const double P7 = mul_add(xl, T[v + 7], xh * T[v + 8]);
    // The leading sum less its multiple of 8 (bits of weight 8 and above).
    double S = A0 + B1;
    const double e1 = (A0 - S) + B1;
    const uint64_t drop = (uint64_t(1) << (38 - d)) - 1;
    S = S - std::bit_cast<double>(std::bit_cast<uint64_t>(S + e1) & ~drop);
    const double S2 = S + A1, e2 = (S - S2) + A1;
    const double S3 = S2 + B2, e3 = (S2 - S3) + B2;
    const double E = e3 + (e2 + e1);
    // The integer part J (2 <= I < 2^32) and the fraction about the even
    // integer nearest below or above, in [-1, 1).
    const double I = B3 + (A2 + (S3 + E));
    const uint64_t J = (uint64_t)I;
    k = (J + 1) >> 1;
    const double G = S3 - (double)J;
    const double G1 = G + E;
    double Fe = (G - G1) + E;
    double Gs = G1 + parity[J & 1];
    for (double add : {A2, B3, A3, B4, A4, B5, P5, P6}) {
      const double next = Gs + add;
      Fe = ((Gs - next) + add) + Fe;
      Gs = next;
    }
    const double G11 = Gs + P7;
    const double K = G11 * bits(C.spl);
    const double Xh = (G11 + K) - K;
    const double Xl = ((Gs - Xh) + P7) + Fe;
    // Times pi/4 = F1 + F2 (Xh F1 is exact: 26 and 23 bits).
    const double w = mul_add(Xl, bits(C.f1), (Xh + Xl) * bits(C.f2));
    head = Xh * bits(C.f1) + w;
    tail = (Xh * bits(C.f1) - head) + w;
    out[0] = g * head;
    out[1] = g * tail;
  }
  return (int32_t)((sigma ? 0 - k : k) & 3);
}

}  // namespace cvn::xel::trig
