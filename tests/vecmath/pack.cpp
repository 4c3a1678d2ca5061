// Pack and unpack by increment, mask and index vector, for the four element
// types and both integer widths: elements move bit for bit, in increasing
// order, and nothing else of y is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

// An element of `bytes` bytes; element k of a test vector holds a pattern
// made of k, with special values among them.
struct Element {
  unsigned char b[16];
  bool operator==(const Element &o) const { return std::memcmp(b, o.b, sizeof b) == 0; }
};
Element pattern(int k, int bytes) {
  Element e{};
  for (int i = 0; i < bytes; ++i) e.b[i] = (unsigned char)(k * 37 + i * 11 + 1);
  return e;
}

struct Type {
  const char *letter;
  int bytes;
};
constexpr Type kTypes[] = {{"s", 4}, {"d", 8}, {"c", 8}, {"z", 16}};

// A vector of elements of a type, as raw bytes.
struct Vec {
  int bytes;
  std::vector<unsigned char> data;
  Vec(int bytes, size_t n) : bytes(bytes), data(n * bytes, 0xEE) {}
  void *at(int64_t k) { return data.data() + k * bytes; }
  Element get(int64_t k) const {
    Element e{};
    std::memcpy(e.b, data.data() + k * bytes, bytes);
    return e;
  }
  void set(int64_t k, const Element &e) { std::memcpy(data.data() + k * bytes, e.b, bytes); }
};

// The integers of a call at width w: 32-bit for w = 1, 64-bit otherwise.
struct Integers {
  std::vector<int32_t> i32;
  std::vector<int64_t> i64;
  Integers(std::initializer_list<int64_t> v) {
    for (int64_t x : v) i32.push_back((int32_t)x), i64.push_back(x);
  }
  const void *of(int w) const { return w == 1 ? (const void *)i32.data() : (const void *)i64.data(); }
};

using PackKernel = void (*)(int64_t, const void *, const void *, void *, int);
using PackIKernel = void (*)(int64_t, const void *, int64_t, void *, int);
using UnpackKernel = void (*)(int64_t, const void *, void *, const void *, int);
using UnpackIKernel = void (*)(int64_t, const void *, void *, int64_t, int);

template <typename K>
K kernel(const Type &t, const char *function, int slot = XEL_SLOT_HA) {
  return reinterpret_cast<K>(record(std::string(t.letter) + function, false)->ttab[slot]);
}

Vec source(const Type &t, int n) {
  Vec a(t.bytes, n);
  for (int k = 0; k < n; ++k) a.set(k, pattern(k, t.bytes));
  return a;
}

TEST(Pack, ByIncrementMaskAndIndex) {
  for (const Type &t : kTypes)
    for (int w : {1, 0, 2}) {
      const std::string what = std::string(t.letter) + " width " + std::to_string(w);
      for (int slot = 0; slot < 3; ++slot) {
        const Vec a = source(t, 20);
        const auto P = [&t](int k) { return pattern(k, t.bytes); };
        {  // PackI with increments 3, 0 and -1 (from the last element).
          Vec y(t.bytes, 8);
          kernel<PackIKernel>(t, "PackI", slot)(6, a.data.data(), 3, y.at(0), w);
          for (int k = 0; k < 6; ++k) EXPECT_EQ(y.get(k), P(3 * k)) << what;
          EXPECT_EQ(y.get(6), Vec(t.bytes, 1).get(0)) << what;
          kernel<PackIKernel>(t, "PackI", slot)(4, a.data.data(), 0, y.at(0), w);
          for (int k = 0; k < 4; ++k) EXPECT_EQ(y.get(k), P(0)) << what;
          kernel<PackIKernel>(t, "PackI", slot)(5, a.data.data() + 19 * t.bytes, -1, y.at(0), w);
          for (int k = 0; k < 5; ++k) EXPECT_EQ(y.get(k), P(19 - k)) << what;
        }
        {  // PackM: entries -1 and 2 count as set; nothing past the packed ones.
          const Integers mask = {0, -1, 0, 2, 1, 0, 0, 1};
          Vec y(t.bytes, 8);
          kernel<PackKernel>(t, "PackM", slot)(8, a.data.data(), mask.of(w), y.at(0), w);
          const int want[] = {1, 3, 4, 7};
          for (int k = 0; k < 4; ++k) EXPECT_EQ(y.get(k), P(want[k])) << what;
          for (int k = 4; k < 8; ++k) EXPECT_EQ(y.get(k), Vec(t.bytes, 1).get(0)) << what;
          const Integers zeros = {0, 0, 0};
          Vec z(t.bytes, 3);
          kernel<PackKernel>(t, "PackM", slot)(3, a.data.data(), zeros.of(w), z.at(0), w);
          EXPECT_EQ(z.data, Vec(t.bytes, 3).data) << what;
        }
        {  // PackV, indices repeated and negative (from a base inside a).
          const Integers index = {4, -2, 4, 0, 9};
          Vec y(t.bytes, 5);
          kernel<PackKernel>(t, "PackV", slot)(5, a.data.data() + 5 * t.bytes, index.of(w), y.at(0), w);
          const int want[] = {9, 3, 9, 5, 14};
          for (int k = 0; k < 5; ++k) EXPECT_EQ(y.get(k), P(want[k])) << what;
        }
        {  // UnpackI with increments 2, 0 (the last element stays) and -2.
          Vec y(t.bytes, 12);
          kernel<UnpackIKernel>(t, "UnpackI", slot)(5, a.data.data(), y.at(0), 2, w);
          for (int k = 0; k < 10; ++k)
            EXPECT_EQ(y.get(k), k % 2 ? Vec(t.bytes, 1).get(0) : P(k / 2)) << what;
          kernel<UnpackIKernel>(t, "UnpackI", slot)(5, a.data.data(), y.at(11), 0, w);
          EXPECT_EQ(y.get(11), P(4)) << what;
          Vec z(t.bytes, 7);
          kernel<UnpackIKernel>(t, "UnpackI", slot)(4, a.data.data(), z.at(6), -2, w);
          for (int k = 0; k < 4; ++k) EXPECT_EQ(z.get(6 - 2 * k), P(k)) << what;
        }
        {  // UnpackM consumes a only for set entries and leaves the others.
          const Integers mask = {2, 0, -1, 0, 0, 1};
          Vec y(t.bytes, 6);
          kernel<UnpackKernel>(t, "UnpackM", slot)(6, a.data.data(), y.at(0), mask.of(w), w);
          for (int j = 0; j < 6; ++j)
            EXPECT_EQ(y.get(j), j == 0 ? P(0) : j == 2 ? P(1) : j == 5 ? P(2)
                                                                        : Vec(t.bytes, 1).get(0))
                << what << " " << j;
        }
        {  // UnpackV: a repeated index keeps the element of the largest k.
          const Integers index = {3, 1, 3, -1};
          Vec y(t.bytes, 5);
          kernel<UnpackKernel>(t, "UnpackV", slot)(4, a.data.data(), y.at(1), index.of(w), w);
          EXPECT_EQ(y.get(4), P(2)) << what;
          EXPECT_EQ(y.get(2), P(1)) << what;
          EXPECT_EQ(y.get(0), P(3)) << what;
          EXPECT_EQ(y.get(1), Vec(t.bytes, 1).get(0)) << what;
        }
      }
    }
}

// The complex mask kernels are the double ones (elements of 8 bytes).
TEST(Pack, ComplexMaskTablesHoldTheDoubleKernels) {
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(record("cPackM", false)->ttab[slot], record("dPackM", false)->ttab[slot]);
    EXPECT_EQ(record("cUnpackM", false)->ttab[slot], record("dUnpackM", false)->ttab[slot]);
  }
}

// Counts of zero and less move nothing (at width 1 the count is the low 32
// bits of n), and the kernels leave the floating-point environment and the
// bits of NaNs, negative zeros and subnormals alone, also under flushing.
TEST(Pack, CountsBitsAndEnvironment) {
  GuardedBytes none(64, /*none=*/true);
  void *p = none.data();
  for (const Type &t : kTypes)
    for (int64_t n : {int64_t(0), int64_t(-1), int64_t(-1) << 40, (int64_t(1) << 32) | 0x80000000}) {
      for (int w : {1, 0}) {
        if (w == 0 && n > 0) continue;
        kernel<PackIKernel>(t, "PackI")(n, p, 1, p, w);
        kernel<PackKernel>(t, "PackM")(n, p, p, p, w);
        kernel<PackKernel>(t, "PackV")(n, p, p, p, w);
        kernel<UnpackIKernel>(t, "UnpackI")(n, p, p, 1, w);
        kernel<UnpackKernel>(t, "UnpackM")(n, p, p, p, w);
        kernel<UnpackKernel>(t, "UnpackV")(n, p, p, p, w);
      }
    }
  // Width 1 counts the low 32 bits only: 2^32 + 3 elements are 3.
  {
    const Vec a = source(kTypes[1], 8);
    Vec y(8, 8);
    kernel<PackIKernel>(kTypes[1], "PackI")((int64_t(1) << 32) + 3, a.data.data(), 1, y.at(0), 1);
    EXPECT_EQ(y.get(2), pattern(2, 8));
    EXPECT_EQ(y.get(3), Vec(8, 1).get(0));
  }
  ModeScope flush(XEL_DENORMAL_FLUSH);
  const double specials[4] = {-0.0, 4.9e-324, std::bit_cast<double>(0x7FF0000000000001ull),
                              std::bit_cast<double>(0xFFF8000000001234ull)};
  double out[4] = {};
  const int32_t index[4] = {3, 2, 1, 0};
  ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);
  const FpControl before = fp_control();
  _xeldPackV(4, specials, index, out);
  EXPECT_EQ(fp_control(), before);
  EXPECT_EQ(read_mxcsr() & kMxcsrFlags, 0u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(out[k]), bits(specials[3 - k]));
}

// The exported entry points pass width 1: 32-bit increments, masks and
// indices.
TEST(Pack, EntryPointsUseThirtyTwoBitIntegers) {
  const float a[6] = {1, 2, 3, 4, 5, 6};
  float y[6] = {};
  _xelsPackI(3, a, 2, y);
  EXPECT_EQ(y[2], 5);
  const int mask[6] = {0, 1, 1, 0, 0, 1};
  cvn_xel_complex8 c[6] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}, cy[3] = {};
  _xelcPackM_21(6, c, mask, cy);
  EXPECT_EQ(cy[2].real, 11);
  EXPECT_EQ(cy[2].imag, 12);
  const int index[2] = {1, -1};
  cvn_xel_complex16 z[3] = {{1, 2}, {3, 4}, {5, 6}}, zy[3] = {};
  _xelzUnpackV_26(2, z, zy + 1, index);
  EXPECT_EQ(zy[2].imag, 2);
  EXPECT_EQ(zy[0].real, 3);
}

}  // namespace
}  // namespace cvn::test
