// a b + c on plain scalars: one rounding in the AVX2 build, a rounded
// product and a rounded sum in the compatible build (which has no fused
// multiply-add).  Written on scalars rather than lane types so that the
// compiler can vectorise the loops over a row that use it.
#pragma once

namespace cvn::stats {

template <class T>
[[gnu::always_inline]] inline T fused(T a, T b, T c) {
#if CVN_XEL_AVX2
  if constexpr (sizeof(T) == 8)
    return __builtin_fma(a, b, c);
  else
    return __builtin_fmaf(a, b, c);
#else
  return a * b + c;
#endif
}

}  // namespace cvn::stats
