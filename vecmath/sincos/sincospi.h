// What the SinCospi kernels of both precisions share: one kernel for every
// slot of both builds, without fused operations (so that both builds give
// the same bits, whatever the width of their lanes), never flagging a lane.
#pragma once

#include "vecmath/kernel_frame.h"

namespace cvn::xel::sincos {

template <typename T>
struct SinCospiBase : Defaults<T> {
  using V = typename simd::lanes_of<T>::wide;
  using StridedV = V;
  static constexpr const char *name = sizeof(T) == 4 ? "vsSinCospi" : "vdSinCospi";
  static constexpr int results = 2;
  static constexpr int unit_block = 64 / sizeof(T);  // 16 floats or 8 doubles a pass
  static constexpr int strided_block = unit_block;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const T *, T *, T *) { return XEL_ERRSTATUS_NONE; }
};

}  // namespace cvn::xel::sincos
