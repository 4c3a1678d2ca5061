// Element-wise sum, difference and product ("vsAdd" ... "vdMul"): one IEEE
// operation per element in the element's precision, a always the first
// operand (a NaN a wins over a NaN b), rounded by the kernel's MXCSR.  Nothing is flagged or reported;
// the MXCSR flags of the arithmetic stay raised for the caller.  The strided
// kernels take the elements two at a time.
//
// vsMul and vdAdd have two kernels of the same code in the AVX2 build, one
// for the HA slot and one for LA and EP, whose strided twins hand over to
// their own slot.  In the compatible build one kernel serves every slot, and
// the unit-stride vdSub works in the caller's rounding and flushing.
#include "vecmath/elementwise/elementwise.h"

namespace {

using namespace cvn::xel::elementwise;

struct Plus {
  static constexpr const char *names[2] = {"vsAdd", "vdAdd"};
  template <class L>
  static L apply(L a, L b) {
    return a + b;
  }
};
struct Minus {
  static constexpr const char *names[2] = {"vsSub", "vdSub"};
  template <class L>
  static L apply(L a, L b) {
    return a - b;
  }
};
struct Times {
  static constexpr const char *names[2] = {"vsMul", "vdMul"};
  template <class L>
  static L apply(L a, L b) {
    return a * b;
  }
};

template <typename T, class Op, int W>
struct Arith : Defaults<T> {
  static constexpr const char *name = Op::names[sizeof(T) == 8];
  static constexpr int arguments = 2;
  static constexpr int unit_block = W;
  static constexpr int strided_block = 2;  // pair form
  static constexpr bool strided_by_element = true;
  static constexpr bool flags_lanes = false;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = typename L::M{};
    return nan_of_first(Op::apply(a, b), a);
  }
  static int32_t callout(const T *, const T *, T *) { return XEL_ERRSTATUS_NONE; }
};

using SAdd = Arith<float, Plus, 32>;
using SSub = Arith<float, Minus, 32>;
using SMul = Arith<float, Times, 32>;
// vdAdd takes four vectors a pass in the AVX2 build, as vdSub and vdMul do:
// with two its loop (72 bytes, 15 instructions) put 12 instructions in the
// 64-byte line it starts on and ran a fifth slower there on AMD Zen 3 than
// starting halfway into a line, with the same instructions.  The compatible
// build keeps eight elements a pass.
using DAdd = Arith<double, Plus, CVN_XEL_AVX2 ? 16 : 8>;
using DSub = Arith<double, Minus, 16>;
using DMul = Arith<double, Times, 16>;

struct DSubCaller : DSub {
  static constexpr Env env = Env::caller_rounding;
};

}  // namespace

CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sAdd, SAdd, SAdd)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sSub, SSub, SSub)
CVN_XEL_KERNELS_LAEP_HA_OF(TWO, cvn_xel_kernel_sMul, SMul, SMul, SMul)
CVN_XEL_KERNELS_LAEP_HA_OF(TWO, cvn_xel_kernel_dAdd, DAdd, DAdd, DAdd)
CVN_XEL_KERNELS_K1_OF2(TWO, cvn_xel_kernel_dSub, DSub, DSubCaller, DSub)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dMul, DMul, DMul)
