// Special lanes settled by the code: every declared vector function, in
// every slot and form, gives the same bits on special arguments whichever
// NaN an operation returns when several of its operands are NaNs (the NaN
// switch of the check build; vecmath/simd.h).  The shipped programs skip it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "kernel_calls.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

std::vector<double> special_arguments(Elem elem) {
  if (elem == Elem::f64) return special_values<double>();
  const std::vector<float> f = special_values<float>();
  return {f.begin(), f.end()};
}

// The orders a compiler might give the operations: the first NaN as
// written everywhere, the last, and six mixtures by site.
std::vector<NanOrder> orders() {
  std::vector<NanOrder> o = {{NanOrder::first}, {NanOrder::last}};
  for (uint64_t seed = 1; seed <= 6; ++seed) o.push_back({NanOrder::sites, seed});
  return o;
}

std::string hex(const std::vector<double> &v, size_t i, Elem elem) {
  char s[32];
  if (elem == Elem::f32)
    std::snprintf(s, sizeof s, "0x%08X", std::bit_cast<uint32_t>((float)v[i]));
  else
    std::snprintf(s, sizeof s, "0x%016llX", (unsigned long long)std::bit_cast<uint64_t>(v[i]));
  return s;
}

// Runs call(slot, strided, second) under every order and expects the bits
// of the first order from all the others.
template <typename Call, typename Describe>
void expect_same_under_every_order(const std::string &name, Elem elem, Call call,
                                   Describe describe) {
  const std::vector<NanOrder> all = orders();
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      std::vector<double> want, want2;
      for (size_t k = 0; k < all.size(); ++k) {
        use_nan_order(all[k]);
        std::vector<double> second;
        const std::vector<double> got = call(slot, strided, second);
        if (k == 0) {
          want = got, want2 = second;
          continue;
        }
        for (size_t i = 0; i < got.size(); ++i)
          if (std::memcmp(&got[i], &want[i], sizeof(double)) ||
              (!second.empty() && std::memcmp(&second[i], &want2[i], sizeof(double))))
            ADD_FAILURE() << name << " " << "LA\0HA\0EP" + 3 * slot << (strided ? " strided" : "")
                          << ": " << describe(i) << " gives " << hex(want, i, elem) << " or "
                          << hex(got, i, elem) << (second.empty() ? "" : " (or the second result)")
                          << " by the order of NaN operands";
      }
    }
  use_nan_order(environment_nan_order());
}

TEST(NanOrders, SpecialLanesDoNotHangOnTheOrderOfNanOperands) {
  if (!estimate_switch()) GTEST_SKIP() << "needs the check build of the kernel library";
  for (const UnaryFunction &f : registered_unary()) {
    const std::vector<double> args = special_arguments(f.elem);
    expect_same_under_every_order(
        f.name, f.elem,
        [&](int slot, bool strided, std::vector<double> &) { return call_unary(f, slot, strided, args); },
        [&](size_t i) { return "argument " + hex(args, i, f.elem); });
  }
  for (const TwoResultFunction &f : registered_two_result()) {
    const std::vector<double> args = special_arguments(f.elem);
    expect_same_under_every_order(
        f.name, f.elem,
        [&](int slot, bool strided, std::vector<double> &second) {
          return call_two_result(f, slot, strided, args, second);
        },
        [&](size_t i) { return "argument " + hex(args, i, f.elem); });
  }
  for (const BinaryFunction &f : registered_binary()) {
    const std::vector<double> s = special_arguments(f.elem);
    std::vector<double> a, b;
    for (double x : s)
      for (double y : s) a.push_back(x), b.push_back(y);
    expect_same_under_every_order(
        f.name, f.elem,
        [&](int slot, bool strided, std::vector<double> &) { return call_binary(f, slot, strided, a, b); },
        [&](size_t i) { return "arguments " + hex(a, i, f.elem) + ", " + hex(b, i, f.elem); });
  }
}

}  // namespace
}  // namespace cvn::test
