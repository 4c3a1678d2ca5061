// Read-only tables of the complex logarithm kernels, by bit pattern.  Their
// own: the EP rows of the double kernels (tables.cpp, from
// tools/complex_ln_tables.py).  Shared: the single HA/LA logarithm rows are
// the single power's (powx::slog_la_bits), the double HA/LA rows the double
// logarithm's rare-case rows (explog::ln_callout_bits), the arctangent's the
// 114-row table of vecmath/atan/ and the extended logarithm's those of
// vecmath/explog/lnext.cpp.
#pragma once

#include <cstdint>

namespace cvn::xel::complex_ln {

extern const uint64_t ep_log_bits[257 * 2];  // (ln(1 + j/256), 1/(1 + j/256))

}  // namespace cvn::xel::complex_ln
