// The estimate instructions as the kernels under test see them.
//
// RCPPS and RSQRTPS (vecmath/estimate.h) are only fixed to a relative error
// of 1.5 2^-12; makers and generations give different values.  The check
// build of the kernel library (<area>_<build>_check programs) routes every
// estimate through a switch, so that a test can run the kernels on any
// estimate the architecture allows; in the shipped build only the
// processor's own exists.  Scalar models of the kernels take their
// estimates from here, so that they see what the kernels see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvn::test {

struct EstimateModel {
  enum Kind : int {
    hardware = 0,  // the processor at hand
    low = 1,       // the lower end of the allowed band: exact (1 - 1.5 2^-12)
    high = 2,      // the upper end: exact (1 + 1.5 2^-12)
    spread = 3,    // exact (1 + e), e spread over the band by a hash of the argument and the seed
    software = 4,  // the exact value rounded to 12 significant bits: the same on every processor
  };
  Kind kind = hardware;
  uint64_t seed = 0;
  std::string name() const;
};

// Whether the kernel library of this program is the check build, with the
// estimate and NaN switches.
bool estimate_switch();

// Runs the kernels (and rcp_estimate, rsqrt_estimate below) on `model`
// from now on.  Without the switch only the processor's model exists.
void use_estimates(const EstimateModel &model);

// The model of the program's environment: CVN_TEST_ESTIMATE=hardware, low,
// high, spread[:seed] or software (the processor's when unset), which the
// test main applies at start.
EstimateModel environment_estimates();

// The models an accuracy measurement runs every kernel under: the
// processor's, and with the switch the two ends of the band and two spreads.
std::vector<EstimateModel> measured_estimates();

// Which NaN an addition, product or fused product of the check build
// returns when several of its operands are NaNs (vecmath/simd.h): as
// compiled, the first as written, the last, or one of them by the site of
// the operation and a seed (as one compiler or another might order them).
// CVN_TEST_NANS=first, last or sites[:seed] sets the program's order at
// start; under sites, each repetition of a --gtest_repeat run takes the next
// seed.  Without the switch only `compiled` exists.
struct NanOrder {
  enum Kind : int { compiled = 0, first = 1, last = 2, sites = 3 };
  Kind kind = compiled;
  uint64_t seed = 0;
};
void use_nan_order(const NanOrder &order);
NanOrder environment_nan_order();

// The estimates of 1/x and 1/sqrt(x) that the kernels see.
float rcp_estimate(float x);
float rsqrt_estimate(float x);

}  // namespace cvn::test
