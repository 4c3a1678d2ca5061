/*
 * Runs a model's kernels over whole sampled vectors, then checks each slot's bits against the
 * scalar model.
 */
#include "slot_models.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace cvn::test {

void compare(const SlotModel &m) {
  uint64_t seed = 11;
  for (const Range &range : m.ranges) {
    const std::vector<double> args = sample(range, Elem::f32, 20000, seed++);
    const int n = (int)args.size();
    // Rounds down to whole blocks, which needs a power of two: n = 100 with blocks of 32 gives 96,
    // so slots 96 to 99 use strided_tail if set.
    const int tail = n & ~(m.strided_block - 1);
    std::vector<float> a(args.begin(), args.end()), r(n), spaced(3 * (size_t)n), rs(2 * (size_t)n);
    for (int i = 0; i < n; ++i) spaced[3 * (size_t)i] = a[i];
    if (m.unit) m.unit(n, a.data(), r.data());
    if (m.strided) m.strided(n, spaced.data(), 3, rs.data(), 2);
    // Comparing bits tells -0 from +0 and lets identical NaNs match.
    const auto u32 = [](float x) { return std::bit_cast<uint32_t>(x); };
    int failures = 0;
    // The cap of five failures restarts with each range.
    for (int i = 0; i < n && failures < 5; ++i) {
      const uint32_t want = u32(m.model(a[i]));
      const uint32_t want_strided = m.strided_tail && i >= tail ? u32(m.strided_tail(a[i])) : want;
      if ((m.unit && u32(r[i]) != want) || (m.strided && u32(rs[2 * (size_t)i]) != want_strided)) {
        ++failures;
        // A null kernel's result prints as zero, since its vector is never written.
        ADD_FAILURE() << m.name << std::hexfloat << ": argument " << a[i] << " gives " << r[i]
                      << " (strided " << rs[2 * (size_t)i] << "), the model "
                      << std::bit_cast<float>(want) << " (strided "
                      << std::bit_cast<float>(want_strided) << ")";
      }
    }
  }
}

}  // namespace cvn::test
