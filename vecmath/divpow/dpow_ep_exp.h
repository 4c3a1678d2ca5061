// The exponential table of the double-precision EP power (Pow, Powr and
// Powx): row j = 1, then RN(RN(2^(j/2048)) gamma) with gamma =
// 0x3FEFFFFFFC27DD9E (1 - 7.16e-9, which centres the error of a linear step
// over each row's interval on zero), row 1242 one unit in the last place
// above its rule.  Generated into vecmath/divpow/tables.cpp by
// tools/divpow_tables.py.
#pragma once

#include <cstdint>

namespace cvn::xel::divpow {

extern const uint64_t dpow_ep_exp_bits[2048];

}  // namespace cvn::xel::divpow
