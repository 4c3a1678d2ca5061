// The Hankel asymptotic form of the Bessel functions of order 0 and 1 for
// large arguments, shared by J0, J1, Y0 and Y1 of both precisions:
//   J(a) = sqrt(2/(pi a)) (P cos(chi) - z Q sin(chi)),
//   Y(a) = sqrt(2/(pi a)) (P sin(chi) + z Q cos(chi)),
// chi = a - pi/4 (order 0) or a - 3pi/4 (order 1), z = 16/a (single
// precision, P and Q of degree 5 in z^2) or 36/a (double precision, degree
// 9, P's constant term exactly 1).
#pragma once

#include "vecmath/special/bessel_sincos.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

struct Asymptotic {
  double A, z, Pw, Qw, s, c;
};

// The pieces of the form for a >= 16 (order 0 or 1), each rounded as the
// plain form rounds them, or with fused Horner steps.
template <Form form, bool single>
Asymptotic asymptotic(double a, int order) {
  const BesselAsymptoticSets &S = cvn_xel_kernel_BesselAsymptotic;
  Asymptotic r;
  const double y = 1.0 / a;
  r.A = __builtin_sqrt(from_bits(S.two_over_pi) * y);
  r.z = (single ? 16.0 : 36.0) * y;
  const double w = r.z * r.z;
  auto step = [](double p, double v, double c) {
    if constexpr (form == Form::fused)
      return simd::mul_add(p, v, c);
    else
      return p * v + c;
  };
  if constexpr (single) {
    const double *P = doubles(S.single_p[order]), *Q = doubles(S.single_q[order]);  // degree 5 .. 0
    r.Pw = P[0];
    r.Qw = Q[0];
    for (int i = 1; i < 6; ++i) {
      r.Pw = step(r.Pw, w, P[i]);
      r.Qw = step(r.Qw, w, Q[i]);
    }
  } else {
    const double *P = doubles(S.double_p[order]), *Q = doubles(S.double_q[order]);  // degree 9 .. 1, 9 .. 0
    double p = P[0];
    for (int i = 1; i < 9; ++i) p = step(p, w, P[i]);
    r.Pw = 1.0 + w * p;
    r.Qw = Q[0];
    for (int i = 1; i < 10; ++i) r.Qw = step(r.Qw, w, Q[i]);
  }
  bessel_sincos<form>(a, order == 0 ? -1 : -3, &r.s, &r.c);
  return r;
}

}  // namespace cvn::xel::special
