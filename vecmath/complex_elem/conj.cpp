// Complex conjugate: the imaginary part's sign bit inverted, every other bit
// copied, NaNs and signalling NaNs included.
//
// Unit stride: the vectors as lanes of their parts (floats or doubles, two
// to an element), XORed with a mask that holds the sign bit in every
// imaginary lane, in full passes and a tail that touches nothing beyond the
// last element.  Strided: element by element, never handed to the
// unit-stride kernel.  Both keep the caller's precision and rounding,
// masking only the exceptions.
#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::simd::as_float;

// The sign bit of every odd lane (the imaginary parts), as many lanes as the
// widest type holds.
alignas(32) constexpr uint32_t kMask32[8] = {0, 0x80000000, 0, 0x80000000,
                                             0, 0x80000000, 0, 0x80000000};
alignas(32) constexpr uint64_t kMask64[4] = {0, 0x8000000000000000, 0, 0x8000000000000000};

template <typename T>
struct ConjParts : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vcConj" : "vzConj";
  static constexpr Env env = Env::caller_rounding;
  static constexpr bool flags_lanes = false;
  static constexpr int lanes_per_element = 2;
  // Eight elements a pass in 128-bit vectors; in the AVX2 build passes of
  // 32 lanes (eight 256-bit vectors), where four elements of complex double
  // a pass ran a fifth slower than a plain negation loop on a million.
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static int32_t callout(const T *, T *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static L compute(L x, typename L::M &) {
    if constexpr (sizeof(T) == 4)
      return as_float(as_int(x) ^ L::I::load(kMask32));
    else
      return as_float(as_int(x) ^ L::I::load(kMask64));
  }
};

template <typename C>
struct ConjElements : ElementDefaults<C> {
  static constexpr const char *name = sizeof(C) == 8 ? "vcConj" : "vzConj";
  static constexpr bool strided_handover = false;
  static int32_t callout(const C *a, C *r) {
    C v = *a;
    if constexpr (sizeof(C) == 8)
      v.imag = std::bit_cast<float>(std::bit_cast<uint32_t>(v.imag) ^ 0x80000000u);
    else
      v.imag = std::bit_cast<double>(std::bit_cast<uint64_t>(v.imag) ^ 0x8000000000000000u);
    *r = v;
    return XEL_ERRSTATUS_NONE;
  }
};

}  // namespace
}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" void cvn_xel_kernel_cConj(int n, const cvn_xel_complex8 *a, cvn_xel_complex8 *r) {
  cvn::xel::unit<ConjParts<float>>(n, reinterpret_cast<const float *>(a),
                                   reinterpret_cast<float *>(r));
}
extern "C" void cvn_xel_kernel_zConj(int n, const cvn_xel_complex16 *a, cvn_xel_complex16 *r) {
  cvn::xel::unit<ConjParts<double>>(n, reinterpret_cast<const double *>(a),
                                    reinterpret_cast<double *>(r));
}
extern "C" void cvn_xel_kernel_cConjI(int n, const cvn_xel_complex8 *a, int inca,
                                      cvn_xel_complex8 *r, int incr) {
  cvn::xel::strided<ConjElements<cvn_xel_complex8>>(n, a, inca, r, incr, cvn_xel_kernel_cConj_ttab,
                                                    XEL_SLOT_HA);
}
extern "C" void cvn_xel_kernel_zConjI(int n, const cvn_xel_complex16 *a, int inca,
                                      cvn_xel_complex16 *r, int incr) {
  cvn::xel::strided<ConjElements<cvn_xel_complex16>>(n, a, inca, r, incr, cvn_xel_kernel_zConj_ttab,
                                                     XEL_SLOT_HA);
}
