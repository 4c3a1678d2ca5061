// The end-slope handlers of the Hermite-form splines through their tables:
// each writes its one slope and nothing else, slot 7 of the kinds that
// refuse no condition writes nothing, and the given derivatives are copied
// bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "cvn_df.h"
#include "fitting/hermite_form/handlers.h"

namespace cvn::test::df {
namespace {

using cvn::df::hermite_form::BCTables;
using cvn::df::hermite_form::bc_tables;

template <typename T>
class HermiteFormHandlers : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(HermiteFormHandlers, Precisions);

// Work arrays of 13 positions filled with a marker, a partition and values
// of 9 points, each handler called as a driver calls it.
template <typename T>
struct Call {
  static constexpr int kPositions = 13;
  T marker = (T)-123.25;
  std::vector<T> h, m, aux, t, x, y;
  T bc[2] = {(T)0.5, (T)-2};
  std::vector<void *> ys;
  Call() : h(kPositions), m(kPositions), aux(kPositions), t(kPositions, marker), x(9), y(9) {
    for (int p = 0; p < kPositions; ++p) h[p] = (T)(0.5 + 0.125 * p), m[p] = (T)(1 - 0.25 * p), aux[p] = (T)(0.1 * p);
    for (int i = 0; i < 9; ++i) x[i] = (T)(i + 0.0625 * i * i), y[i] = (T)(1.5 - i + 0.25 * i * i);
    ys = {y.data()};
  }
  // The handler of `code` at one end with the end cell at position k; the
  // slope at the end cell's inner node is set first.
  void operator()(BCTables kind, int code, bool right, int64_t k, int64_t xHint) {
    t[right ? k : k + 1] = (T)0.75;
    bc_tables(kind, T())[(right ? 8 : 0) + code](9, 1, xHint, DF_STORAGE_ROWS, x.data(), ys.data(), bc, 0, k,
                                                 right ? 7 : 0, h.data(), (T)4, m.data(), aux.data(), t.data());
  }
};

TYPED_TEST(HermiteFormHandlers, WriteOneSlope) {
  using T = TypeParam;
  const BCTables kinds[3] = {BCTables::Akima, BCTables::Bessel, BCTables::Hermite};
  for (BCTables kind : kinds)
    for (int code = 0; code < 8; ++code)
      for (bool right : {false, true})
        for (int64_t xHint : {DF_PARTITION_HINT_NONE, DF_PARTITION_HINT_UNIFORM}) {
          Call<T> c;
          const int64_t k = right ? (kind == BCTables::Akima ? 3 : 1) : 0;
          const auto h = c.h, m = c.m, aux = c.aux;
          c(kind, code, right, k, xHint);
          EXPECT_EQ(c.h, h);
          EXPECT_EQ(c.m, m);
          EXPECT_EQ(c.aux, aux);
          const int64_t written = right ? k + 1 : k, inner = right ? k : k + 1;
          const bool none = code == 7 && kind != BCTables::Akima;
          for (int p = 0; p < Call<T>::kPositions; ++p) {
            if (p == inner) continue;
            if (p == written && !none)
              EXPECT_NE(c.t[p], c.marker) << int(kind) << " code " << code << " right " << right;
            else
              EXPECT_EQ(c.t[p], c.marker) << int(kind) << " code " << code << " right " << right << " position " << p;
          }
        }
}

// A given first derivative, and Hermite's periodic ends (bc[0] at both),
// are the condition's bits: NaN payloads, signed zeros, infinities,
// subnormals.
TYPED_TEST(HermiteFormHandlers, CopyBitForBit) {
  using T = TypeParam;
  using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  const U patterns[] = {sizeof(T) == 8 ? U(0x7ff4000000000abcull) : U(0x7fa00abcu),   // signalling NaN
                        sizeof(T) == 8 ? U(0xfff8000000001234ull) : U(0xffc01234u),   // negative quiet NaN
                        sizeof(T) == 8 ? U(0x8000000000000000ull) : U(0x80000000u),   // -0
                        sizeof(T) == 8 ? U(0x7ff0000000000000ull) : U(0x7f800000u),   // +inf
                        U(1)};                                                        // least subnormal
  for (U bits : patterns)
    for (int64_t xHint : {DF_PARTITION_HINT_NONE, DF_PARTITION_HINT_UNIFORM}) {
      struct Copy {
        BCTables kind;
        int code;
        bool right;
        int from;
      } copies[] = {{BCTables::Akima, 2, false, 0},  {BCTables::Akima, 2, true, 1},
                    {BCTables::Akima, 3, false, 0},  {BCTables::Akima, 4, true, 1},
                    {BCTables::Bessel, 2, false, 0}, {BCTables::Bessel, 2, true, 1},
                    {BCTables::Hermite, 6, false, 0}, {BCTables::Hermite, 6, true, 0}};
      for (const Copy &copy : copies) {
        Call<T> c;
        std::memcpy(&c.bc[copy.from], &bits, sizeof(T));
        std::memcpy(&c.bc[1 - copy.from], &c.marker, sizeof(T));
        const int64_t k = copy.right ? 1 : 0;
        c(copy.kind, copy.code, copy.right, k, xHint);
        U got;
        std::memcpy(&got, &c.t[copy.right ? k + 1 : k], sizeof(T));
        EXPECT_EQ(got, bits) << int(copy.kind) << " code " << copy.code << " right " << copy.right;
      }
    }
}

// Periodic ends on a uniform partition: Bessel's (and Hyman's) two ends get
// the same bits.
TYPED_TEST(HermiteFormHandlers, UniformPeriodicEndsAgree) {
  using T = TypeParam;
  Call<T> c;
  c.y[8] = c.y[0];
  c(BCTables::Bessel, 6, false, 0, DF_PARTITION_HINT_UNIFORM);
  c(BCTables::Bessel, 6, true, 1, DF_PARTITION_HINT_UNIFORM);
  EXPECT_EQ(std::memcmp(&c.t[0], &c.t[2], sizeof(T)), 0) << c.t[0] << " " << c.t[2];
}

}  // namespace
}  // namespace cvn::test::df
