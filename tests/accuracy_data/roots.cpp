// Reciprocal, square root and inverse square root, both precisions: bounds
// per slot LA, HA, EP (ulp), from the largest errors the sweeps measured on
// the reference processor, with a margin where the slot starts from the
// processor's estimate (whose values vary between models within their
// bound).
#include "support/ulp.h"

namespace {

using namespace cvn::test;

int inv(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, x, rnd); }

const int registered = [] {
  register_unary({"sInv",
                  Elem::f32,
                  inv,
                  {1.0e9, 1.0e9, 1.0e9},
                  {{0x1p-149, 0x1p-126},            // subnormals: the rare-case routine
                   {0x1p-126, 0x1.fffffep127},      // every positive normal
                   {-0x1.fffffep127, -0x1p-126},    // every negative normal
                   {0x1.ffd0p125, 0x1.002p126}}});  // the estimate's upper limit
  register_unary({"dInv",
                  Elem::f64,
                  inv,
                  {1.0e9, 1.0e9, 1.0e9},
                  {{0x1p-1074, 0x1p-1022},
                   {0x1p-1022, 0x1p-1020},  // the lowest binade goes to the routine
                   {0x1p-1020, 0x1.fffffffffffffp1023},
                   {-0x1.fffffffffffffp1023, -0x1p-1022},
                   {0.5, 2.0}}});
  register_unary({"sSqrt",
                  Elem::f32,
                  mpfr_sqrt,
                  {1.0e9, 1.0e9, 1.0e9},
                  {{0x1p-149, 0x1p-126}, {0x1p-126, 0x1.fffffep127}, {1.0, 4.0}}});
  register_unary({"dSqrt",
                  Elem::f64,
                  mpfr_sqrt,
                  {1.0e9, 1.0e9, 1.0e9},
                  {{0x1p-1074, 0x1p-1022},
                   {0x1p-1022, 0x1.fffffffffffffp1021},
                   {0x1p1021, 0x1.fffffffffffffp1023},  // the top binade goes to the routine
                   {1.0, 4.0}}});
  register_unary({"sInvSqrt",
                  Elem::f32,
                  mpfr_rec_sqrt,
                  {1.0e9, 1.0e9, 1.0e9},
                  {{0x1p-149, 0x1p-126}, {0x1p-126, 0x1.fffffep127}, {1.0, 4.0}}});
  register_unary({"dInvSqrt",
                  Elem::f64,
                  mpfr_rec_sqrt,
                  {1.0e9, 1.0e9, 1.0e9},
                  {{0x1p-1074, 0x1p-1022},
                   {0x1p-1022, 0x1p-970},  // LA/HA: the rare-case routine
                   {0x1p-970, 0x1.fffffffffffffp1021},
                   {0x1p1021, 0x1.fffffffffffffp1023},
                   {1.0, 4.0}}});
  return 0;
}();

}  // namespace
