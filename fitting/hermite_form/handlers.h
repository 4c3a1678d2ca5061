// End slopes of the Hermite-form cubic splines (Akima, Bessel, Hermite,
// Hyman): one routine per boundary condition and end, reached through a
// table of each kind and precision indexed by the boundary-condition code.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "fitting/construct.h"

namespace cvn::df::hermite_form {

// The handler tables are indexed by DFBCCode (fitting/construct.h).
using ::cvn::df::DFBCCode;

// An end-slope handler.  The caller has filled its work arrays by position
// (k is the position of the end cell: 0 at the left end; at the right end
// the position of cell nx - 2): widths h (general partition), secants m,
// the kind's further array aux, and the slope t at the inner node of the end
// cell.  A left handler writes t[k] (the slope at x[0]), a right handler
// t[k + 1] (the slope at x[nx - 1]); nothing else is written.  The value of
// function j at node i is y[0][i ny + j] when yHint is DF_STORAGE_COLS and
// y[j][i] otherwise.  With the uniform bit in xHint the handlers read invH,
// never x or h.  `cell` is the end cell's index in the partition.
template <typename T>
using DFCubicBCHandler = void (*)(int64_t nx, int64_t ny, int64_t xHint, int64_t yHint, const T *x,
                                  void *const *y, const T *bc, int64_t j, int64_t k, int64_t cell, T *h,
                                  T invH, T *m, T *aux, T *t);

// A kind's left table (entries 0 ... 7, by code) followed by its right one
// (entries 8 ... 15): the right handler of code c is entry 8 + c.
template <typename T>
using DFCubicBCTable = DFCubicBCHandler<T>[16];

// The tables of the kinds.  Hyman's end slopes are Bessel's (the same
// formulas in the same order); Hermite's differ from Bessel's only in the
// periodic code, where both ends take bc[0]; Akima's hold its own periodic
// handlers and handlers for code 7 (no condition), which the other kinds
// refuse.
enum class BCTables { Akima, Bessel, Hermite };
const DFCubicBCTable<float> &bc_tables(BCTables kind, float);
const DFCubicBCTable<double> &bc_tables(BCTables kind, double);

// The smallest sum of Akima's two weights that takes the weighted mean of
// the neighbouring secants; a smaller sum takes their plain mean.
constexpr double DF_AKIMA_WEIGHT_TOL_DOUBLE = 1e-10;
// Single precision compares its float sum, converted to double, with 1e-6.
constexpr double DF_AKIMA_WEIGHT_TOL_FLOAT = 1e-6;

// The tolerance as the lanes compare it: a sum s takes the mean when s <
// below (the scalar order), the weighted form when s > above (the vector
// order).  No float equals 1e-6, so in single precision `below` is the least
// float above it and `above` the greatest below it: the float comparisons
// decide as the double ones would.
template <typename T>
struct AkimaTolerance;
template <>
struct AkimaTolerance<double> {
  static constexpr double below = DF_AKIMA_WEIGHT_TOL_DOUBLE, above = DF_AKIMA_WEIGHT_TOL_DOUBLE;
};
template <>
struct AkimaTolerance<float> {
  static constexpr float nearest = (float)DF_AKIMA_WEIGHT_TOL_FLOAT;
  static constexpr float next = std::bit_cast<float>(std::bit_cast<uint32_t>(nearest) + 1);
  static constexpr float previous = std::bit_cast<float>(std::bit_cast<uint32_t>(nearest) - 1);
  static_assert((double)nearest != DF_AKIMA_WEIGHT_TOL_FLOAT);
  static constexpr float below = (double)nearest > DF_AKIMA_WEIGHT_TOL_FLOAT ? nearest : next;
  static constexpr float above = (double)nearest > DF_AKIMA_WEIGHT_TOL_FLOAT ? previous : nearest;
};

// Akima's weighted mean q = mean(a, b) = (a ma + b mb) / (a + b), in the
// order a kind forms it, where it is finite.  Weights and secants near the
// square root of the largest number make its products or its sum overflow
// (q infinite, NaN, or 0 from an infinite sum) although the mean lies
// between ma and mb; there, when a, b, ma and mb are finite, the mean is
// formed again from the weights divided by a common power of two, which
// leaves the larger below 1/2.  The quotient does not change under such a
// scale, so these lanes get the bits that the data at a scale where the
// weights are that size would give, scaled; every other lane keeps q, and
// NaNs and infinities in the data reach the slopes as before.
template <class V, class Mean>
inline V akima_mean_in_range(V q, V s, V a, V b, V ma, V mb, Mean &&mean) {
  using T = typename V::elem;
  using I = typename V::I;
  using S = std::conditional_t<sizeof(T) == 8, int64_t, int32_t>;
  const V big(std::numeric_limits<T>::max());
  const auto overflowed = not_le(q, big) | (q < -big) | (s > big);
  if (!movemask(overflowed)) return q;
  const auto within = [&](V v) { return (v <= big) & (v >= -big); };
  // 2^e of the larger weight 2^e (1 + f): its exponent field alone.
  const S exponentField = (S)std::bit_cast<std::make_unsigned_t<S>>(std::numeric_limits<T>::infinity());
  const V larger = select(a < b, b, a);
  const V unit = as_float(as_int(larger) & I(exponentField));
  const V quarter(T(0.25));
  const V rescaled = mean((a / unit) * quarter, (b / unit) * quarter);
  return select(overflowed & within(a) & within(b) & within(ma) & within(mb), rescaled, q);
}

}  // namespace cvn::df::hermite_form
