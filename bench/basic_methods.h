// The methods of the basic estimates as the statistics benchmarks name them
// in their rows, and their codes.
#pragma once

#include <cstdint>

#include "cvn_stats.h"

namespace cvn::bench {

enum class Method { OnePass, Direct, GivenMean };

inline const char *name(Method m) {
  return m == Method::OnePass ? "one_pass" : m == Method::Direct ? "direct" : "given_mean";
}

inline int64_t code(Method m) {
  return m == Method::OnePass  ? QST_SS_ALG_ONE_PASS
         : m == Method::Direct ? QST_SS_ALG_DIRECT
                               : QST_SS_ALG_DIRECT_GIVEN_MEAN;
}

}  // namespace cvn::bench
