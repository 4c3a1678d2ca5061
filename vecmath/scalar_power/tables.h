// Read-only tables of the scalar-exponent power kernels, by bit pattern.
// Their own: the powers 2^(j/128) as (hi, lo), lo rounded toward zero,
// and the logarithm rows of the single LA path (tables.cpp, from
// tools/powx_tables.py).  Shared with the power kernels
// (vecmath/divpow/tables.h): the three reduction stages of the rare-case
// routine (dpow_stage1..3_bits), and the reciprocals and logarithms of the
// double vector path (dpow_ha_rcp_bits, dpow_ha_log2_bits); the single HA
// path reads the dLn table and the single Pow HA powers.
#pragma once

#include <cstdint>

namespace cvn::xel::powx {

extern const uint64_t exp2_bits[128 * 2];
extern const uint32_t slog_la_bits[65 * 3];

}  // namespace cvn::xel::powx
