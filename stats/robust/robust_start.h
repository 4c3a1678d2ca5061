// The second stage of the robust covariance: the start mean (into `mean`)
// and the start covariance (into the full p x p array S).
#pragma once

#include <cstdint>

#include "cvn_core.h"

namespace cvn::stats {

template <class T>
int32_t robust_start(int64_t p, int64_t n, int64_t layout, const T *data, int32_t intWidth, T *mean,
                     T *S, const CvnThreadServices *threads);

}  // namespace cvn::stats
