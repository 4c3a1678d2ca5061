// Odd and even functions bit for bit: f(-x) is -f(x) (or f(x)) in every slot
// and both stride forms, over arguments spread across the bit patterns of
// (lo, hi) and the points that the kernels treat differently.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "kernel_calls.h"

namespace cvn::test {

struct Symmetric {
  const char *function;
  double hi;  // arguments in (-hi, hi), spread over their bit patterns
  bool even;
};

template <typename T, size_t N>
void check_symmetries(const Symmetric (&functions)[N], double lo, std::initializer_list<double> points) {
  const Bits<T> sign = Bits<T>(1) << (8 * sizeof(T) - 1);
  for (const Symmetric &f : functions) {
    std::vector<double> args = sample({lo, f.hi}, sizeof(T) == 4 ? Elem::f32 : Elem::f64, 3000, 5);
    for (double x : points)
      if (x < f.hi) args.push_back(x);
    const int n = (int)args.size();
    for (int slot = 0; slot < 3; ++slot)
      for (bool strided : {false, true}) {
        const int inca = strided ? 2 : 1, incr = strided ? 3 : 1;
        std::vector<T> a((size_t)n * inca), na((size_t)n * inca), r((size_t)n * incr),
            nr((size_t)n * incr);
        for (int i = 0; i < n; ++i) a[(size_t)i * inca] = (T)args[i], na[(size_t)i * inca] = -(T)args[i];
        if (strided) {
          strided_kernel<T>(f.function, slot)(n, a.data(), inca, r.data(), incr);
          strided_kernel<T>(f.function, slot)(n, na.data(), inca, nr.data(), incr);
        } else {
          unit_kernel<T>(f.function, slot)(n, a.data(), r.data());
          unit_kernel<T>(f.function, slot)(n, na.data(), nr.data());
        }
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(nr[(size_t)i * incr]), bits(r[(size_t)i * incr]) ^ (f.even ? Bits<T>(0) : sign))
              << f.function << " " << kSlotNames[slot] << (strided ? " strided" : "") << " at "
              << args[i];
      }
  }
}

}  // namespace cvn::test
