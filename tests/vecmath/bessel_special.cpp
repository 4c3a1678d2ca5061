// Special values, statuses and zone seams of the Bessel kernels I0, I1, J0,
// J1, Y0, Y1 of both precisions, every slot, stride form and build (the
// table harness of edge_cases.h).  Only I0 and I1 report (overflow); J and
// Y never do, Y(+-0) = -Inf raising divide-by-zero and Y(x < 0) = +0.  The
// arguments on either side of each zone bound and the values the method
// quotes are held to MPFR within the accuracy data's bounds.
#include <gtest/gtest.h>

#include "edge_cases.h"
#include "kernel_calls.h"
#include "support/special_reference.h"

namespace cvn::test {
namespace {

// clang-format off
const Case kCases[] = {
  // I0 is even and I1 odd; NaNs come back quiet, infinities without a status.
  {"sI0", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sI0", 0x80000000, Expect::bits, 0x3F800000, 0, 0},
  {"sI1", 0x80000000, Expect::bits, 0x80000000, 0, 0},
  {"sI0", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
  {"sI1", 0xFFC12345, Expect::bits, 0xFFC12345, 0, 0},
  {"sI0", 0xFF800000, Expect::bits, 0x7F800000, 0, 0},
  {"sI1", 0xFF800000, Expect::bits, 0xFF800000, 0, 0},
  {"sI0", 0x3F800000, Expect::bits, 0x3FA20E72, 0, 0},    // 1
  {"sI1", 0x3F800000, Expect::bits, 0x3F10AE44, 0, 0},
  {"sI0", 0x41A00000, Expect::bits, 0x4C262963, 0, 0},    // 20: no report
  {"sI0", 0x42B70000, Expect::bits, 0x7F2BD8CF, 0, 0},    // 91.5
  // Overflow: computed (and the flag raised) up to 92, +Inf + |x| above.
  {"sI0", 0x42B80000, Expect::bits, 0x7F800000, 3, OE},   // 92
  {"sI1", 0xC2B80000, Expect::bits, 0xFF800000, 3, OE},
  {"sI0", 0x42BA0000, Expect::bits, 0x7F800000, 3, 0},    // 93
  {"sI1", 0xC2BA0000, Expect::bits, 0xFF800000, 3, 0},
  {"sI0", 0x7F7FFFFF, Expect::bits, 0x7F800000, 3, 0},
  {"sI1", 0x00000002, Expect::bits, 0x00000001, 0, UE},   // about x/2

  {"dI0", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dI1", 0x8000000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dI0", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
  {"dI0", 0xFFF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dI1", 0xFFF0000000000000, Expect::bits, 0xFFF0000000000000, 0, 0},
  {"dI0", 0x4086500000000000, Expect::bits, 0x7FF0000000000000, 3, OE},  // 714
  {"dI1", 0xC086500000000000, Expect::bits, 0xFFF0000000000000, 3, OE},
  {"dI1", 0xC089000000000000, Expect::bits, 0xFFF0000000000000, 3, 0},   // -800
  {"dI1", 0x0000000000000002, Expect::bits, 0x0000000000000001, 0, UE},

  // J0: 1 at zero without rounding, 1 below 2^-27 (2^-57); the float
  // routine keeps a NaN's bits, the double one clears its sign.
  {"sJ0", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sJ0", 0x0DA24260, Expect::bits, 0x3F800000, 0, 0},    // 1e-30
  {"sJ0", 0x7F812345, Expect::bits, 0x7F812345, 0, 0},
  {"sJ0", 0xFFC12345, Expect::bits, 0xFFC12345, 0, 0},
  {"sJ0", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"dJ0", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dJ0", 0xFFF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
  {"dJ0", 0x7FF4000000000000, Expect::bits, 0x7FF4000000000000, 0, 0},
  {"dJ0", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  // J1: odd; x/2 for tiny x, underflow raised by an underflowing product
  // in float and below 2^-1021 in double.  J1(x) lies just inside x/2:
  // where x/2 falls on a tie of the subnormal grid (an odd last bit) it
  // rounds toward zero, to -0 at -2^-149.
  {"sJ1", 0x7F812345, Expect::bits, 0x7F812345, 0, 0},
  {"sJ1", 0xFF800000, Expect::bits, 0x80000000, 0, 0},
  {"sJ1", 0x80000000, Expect::bits, 0x80000000, 0, 0},
  {"sJ1", 0x00000001, Expect::bits, 0x00000000, 0, UE},
  {"sJ1", 0x80000001, Expect::bits, 0x80000000, 0, UE},
  {"sJ1", 0x00000002, Expect::bits, 0x00000001, 0, UE},
  {"sJ1", 0x80000002, Expect::bits, 0x80000001, 0, UE},
  {"sJ1", 0x00000003, Expect::bits, 0x00000001, 0, UE},
  {"sJ1", 0x80000003, Expect::bits, 0x80000001, 0, UE},
  {"sJ1", 0x807FFFFF, Expect::bits, 0x803FFFFF, 0, UE},
  {"sJ1", 0x00800003, Expect::bits, 0x00400001, 0, UE},
  {"sJ1", 0x01000003, Expect::bits, 0x00800003, 0, UE},
  {"dJ1", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, UE},
  {"dJ1", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, UE},
  {"dJ1", 0x0000000000000002, Expect::bits, 0x0000000000000001, 0, UE},
  {"dJ1", 0x8000000000000003, Expect::bits, 0x8000000000000001, 0, UE},
  {"dJ1", 0x800FFFFFFFFFFFFF, Expect::bits, 0x8007FFFFFFFFFFFF, 0, UE},
  {"dJ1", 0x0010000000000003, Expect::bits, 0x0008000000000001, 0, UE},
  {"dJ1", 0x0020000000000003, Expect::bits, 0x0010000000000003, 0, 0},
  {"dJ1", 0x01A56E1FC2F8F359, Expect::bits, 0x01956E1FC2F8F359, 0, 0},    // 1e-300
  {"dJ1", 0x81A56E1FC2F8F359, Expect::bits, 0x81956E1FC2F8F359, 0, 0},
  {"dJ1", 0xFFF8000000012345, Expect::bits, 0xFFF8000000012345, 0, 0},
  {"dJ1", 0xFFF0000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  // Y: -Inf at +-0 without a report, +0 for every negative argument.
  {"sY0", 0x00000000, Expect::bits, 0xFF800000, 0, ZE},
  {"sY0", 0x80000000, Expect::bits, 0xFF800000, 0, ZE},
  {"sY1", 0x80000000, Expect::bits, 0xFF800000, 0, ZE},
  {"sY0", 0xBF800000, Expect::bits, 0x00000000, 0, 0},
  {"sY1", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"sY0", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
  {"sY1", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
  {"sY1", 0x00000001, Expect::bits, 0xFF800000, 0, OE},   // -(2/pi)/x overflows
  {"dY0", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 0, ZE},
  {"dY1", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 0, ZE},
  {"dY0", 0xBFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dY1", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dY1", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dY0", 0xFFF8000000012345, Expect::bits, 0xFFF8000000012345, 0, 0},
  {"dY1", 0x000012688B70E62B, Expect::bits, 0xFFF0000000000000, 0, OE | UE},  // 1e-310
};
// clang-format on

TEST(BesselEdgeValues, EverySlotFormAndBuild) { run_edge_cases(kCases); }

// Arguments on both sides of the zone bounds and the values the method
// quotes, against MPFR: within the ulp bound (near a zero, in ulps of half
// the envelope, as the accuracy data measures).
struct Point {
  const char *function;
  uint64_t arg;
  double bound;
};

// clang-format off
const Point kPoints[] = {
  {"sI0", 0x41600000, 1}, {"sI0", 0x41600001, 1},          // 14
  {"sI1", 0x41800000, 1}, {"sI1", 0x41800001, 1},          // 16
  {"sI1", 0x41000000, 1}, {"sI1", 0x41000001, 1},          // 8
  {"dI0", 0x4000000000000000, 2}, {"dI0", 0x4000000000000001, 2},
  {"dI0", 0x4028000000000000, 2}, {"dI0", 0x4028000000000001, 2},  // 12
  {"dI0", 0x4062C00000000000, 2}, {"dI0", 0x4062C00000000001, 2},  // 150
  {"dI1", 0x402C000000000000, 2}, {"dI1", 0x402C000000000001, 2},  // 14
  {"dI0", 0x40864F3333333333, 2},                                  // 713.9
  {"sJ0", 0x40753AAC, 1}, {"sJ0", 0x40753AAB, 1},          // 3.8317060470581055
  {"sJ0", 0x4183C3DA, 1}, {"sJ0", 0x4183C3D9, 1},
  {"sJ1", 0x4190918A, 1}, {"sJ1", 0x41909189, 1},
  {"sY0", 0x3F19999A, 1}, {"sY0", 0x3F199999, 1},          // 0.6f
  {"dJ0", 0x40033D152E971B40, 2},                          // the first zero as a double
  {"dJ0", 0x40433CC523D5CB69, 4}, {"dJ0", 0x40433CC523D5CB6A, 4},  // 38.474766234771614
  {"dJ1", 0x404275637A9619EC, 4}, {"dJ1", 0x404275637A9619EB, 4},  // 36.917098353664045
  {"dY0", 0x3FEC982EB8D417EA, 2},                          // the first zero
  {"dY0", 0x3FE3333333333333, 1}, {"dY0", 0x3FF3333333333333, 0.55},  // 0.6, 1.2
  {"dY0", 0x404273A7B35A7AFF, 4}, {"dY0", 0x404273A7B35A7B00, 4},  // 36.90355531614295
  {"dY1", 0x3FFC51EB851EB852, 2}, {"dY1", 0x3FFC51EB851EB851, 2},  // 1.77
};
// clang-format on

template <typename T>
void check_point(const Point &p, MpfrUnary reference, double floor) {
  const T x = from_bits<T>(p.arg);
  mpfr_t v, y;
  mpfr_inits2(192, v, y, (mpfr_ptr)0);
  mpfr_set_d(v, (double)x, MPFR_RNDN);
  reference(y, v, MPFR_RNDN);
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      T r;
      if (strided)
        strided_kernel<T>(p.function, slot)(1, &x, 3, &r, 2);
      else
        unit_kernel<T>(p.function, slot)(1, &x, &r);
      EXPECT_LE(ulp_error((double)r, y, sizeof(T) == 4 ? Elem::f32 : Elem::f64, floor), p.bound)
          << p.function << " " << kSlotNames[slot] << (strided ? " strided" : "") << " at "
          << std::hexfloat << (double)x << " gives " << (double)r;
    }
  mpfr_clears(v, y, (mpfr_ptr)0);
}

TEST(BesselEdgeValues, ZoneSeamsAndQuotedValues) {
  for (const Point &p : kPoints) {
    const std::string f = p.function + 1;
    const MpfrUnary reference = f == "I0"   ? bessel_i0
                                : f == "I1" ? bessel_i1
                                : f == "J0" ? mpfr_j0
                                : f == "J1" ? mpfr_j1
                                : f == "Y0" ? mpfr_y0
                                            : mpfr_y1;
    // Near a zero: an absolute error in ulps of half the envelope.
    const double x = p.function[0] == 's' ? (double)from_bits<float>(p.arg) : from_bits<double>(p.arg);
    const double floor = f[0] == 'I' ? 0.0 : 0.5 * std::min(1.0, std::sqrt(2.0 / (M_PI * x)));
    if (p.function[0] == 's')
      check_point<float>(p, reference, floor);
    else
      check_point<double>(p, reference, floor);
  }
}

// J0 and I0 are even, J1 and I1 odd, bit for bit.
TEST(BesselEdgeValues, SymmetriesExact) {
  std::vector<float> xs, neg, r1, r2;
  for (float x = 1e-6f; x < 1e6f; x *= 1.37f) xs.push_back(x);
  for (float x : xs) neg.push_back(-x);
  r1.resize(xs.size());
  r2.resize(xs.size());
  const int n = (int)xs.size();
  for (const char *f : {"sJ0", "sJ1", "sI0", "sI1"}) {
    unit_kernel<float>(f, 1)(n, xs.data(), r1.data());
    unit_kernel<float>(f, 1)(n, neg.data(), r2.data());
    const bool odd = f[2] == '1';
    for (int i = 0; i < n; ++i) {
      if (xs[i] < 80 || f[1] == 'J') {
        EXPECT_EQ(bits(odd ? -r1[i] : r1[i]), bits(r2[i])) << f << " " << xs[i];
      }
    }
  }
  std::vector<double> dx, dneg, d1, d2;
  for (double x = 1e-9; x < 1e9; x *= 1.37) dx.push_back(x);
  for (double x : dx) dneg.push_back(-x);
  d1.resize(dx.size());
  d2.resize(dx.size());
  for (const char *f : {"dJ0", "dJ1", "dI0", "dI1"}) {
    unit_kernel<double>(f, 1)((int)dx.size(), dx.data(), d1.data());
    unit_kernel<double>(f, 1)((int)dx.size(), dneg.data(), d2.data());
    const bool odd = f[2] == '1';
    for (size_t i = 0; i < dx.size(); ++i) {
      if (dx[i] < 700 || f[1] == 'J') {
        EXPECT_EQ(bits(odd ? -d1[i] : d1[i]), bits(d2[i])) << f << " " << dx[i];
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test
