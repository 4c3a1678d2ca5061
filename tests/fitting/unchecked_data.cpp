// Partitions and function values the constructions do not check: a repeated
// point, a NaN or an infinity among the values, descending points, two
// points.  What each kind gives a caller: the status, and which cells hold a
// coefficient that is not finite (the values interpolated there are not
// finite either, the others are).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "spline_support.h"

namespace cvn::test::df {
namespace {

template <typename T>
class UncheckedData : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(UncheckedData, Precisions);

enum class Build { Linear, DefaultCubic, Natural, Hermite, Bessel, Akima, Hyman, Quadratic };

struct KindRow {
  const char *name;
  int64_t order, type, bcType;
  Build build;
};
constexpr int64_t kFirstFirst = DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER;
constexpr int64_t kSecondSecond = DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_SECOND_DER;
const KindRow kLinear{"linear", DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, Build::Linear};
const KindRow kDefault{"default cubic", DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_ZERO_SECOND_DER, Build::DefaultCubic};
const KindRow kNaturalNotAKnot{"natural, not-a-knot", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, DF_BC_THIRD_DER_CONT,
                               Build::Natural};
const KindRow kNaturalFirst{"natural, first derivatives", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, kFirstFirst,
                            Build::Natural};
const KindRow kNaturalSecond{"natural, second derivatives", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, kSecondSecond,
                             Build::Natural};
const KindRow kNaturalZero{"natural, zero second derivatives", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC,
                           DF_BC_ZERO_SECOND_DER, Build::Natural};
const KindRow kHermite{"Hermite", DF_ORDER_CUBIC, DF_TYPE_HERMITE_CUBIC, kFirstFirst, Build::Hermite};
const KindRow kHermiteThird{"Hermite, third derivative", DF_ORDER_CUBIC, DF_TYPE_HERMITE_CUBIC, DF_BC_THIRD_DER_CONT,
                            Build::Hermite};
const KindRow kBessel{"Bessel", DF_ORDER_CUBIC, DF_TYPE_BESSEL_CUBIC, DF_BC_THIRD_DER_CONT, Build::Bessel};
const KindRow kAkima{"Akima", DF_ORDER_CUBIC, DF_TYPE_AKIMA_CUBIC, DF_BC_NONE, Build::Akima};
const KindRow kAkimaFirst{"Akima, first derivatives", DF_ORDER_CUBIC, DF_TYPE_AKIMA_CUBIC, kFirstFirst,
                          Build::Akima};
const KindRow kHyman{"Hyman", DF_ORDER_CUBIC, DF_TYPE_HYMAN_CUBIC, kFirstFirst, Build::Hyman};
const KindRow kHymanZero{"Hyman, zero second derivatives", DF_ORDER_CUBIC, DF_TYPE_HYMAN_CUBIC,
                         DF_BC_ZERO_SECOND_DER, Build::Hyman};
const KindRow kQuadPoints{"quadratic, knots at the points", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS,
                          DF_BC_QUADRATIC_START, Build::Quadratic};
const KindRow kQuadMid{"quadratic, knots between the points", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS,
                       kFirstFirst, Build::Quadratic};
const KindRow kPolynomialKinds[] = {kLinear,     kDefault,     kNaturalNotAKnot, kNaturalFirst, kNaturalSecond,
                                    kHermite,    kHermiteThird, kBessel,         kAkima,        kAkimaFirst,
                                    kHyman,      kHymanZero,    kQuadPoints,     kQuadMid};

// A spline of one kind through (x, y): the construction's status and the
// coefficients (marked -777 where not written).
template <typename T>
struct Built {
  std::unique_ptr<Spline<T>> s;
  DFStatus status;
  int64_t pieces, order;
  Built(const KindRow &k, const std::vector<T> &x, const std::vector<T> &y)
      : pieces(k.type == DF_TYPE_QUADRATIC_MID_KNOTS && k.order == DF_ORDER_QUADRATIC ? (int64_t)x.size()
                                                                                       : (int64_t)x.size() - 1),
        order(k.order) {
    const int64_t nx = (int64_t)x.size();
    s = std::make_unique<Spline<T>>(x, nx, y, 1);
    const bool slopes = k.build == Build::Hermite, seconds = k.build == Build::DefaultCubic;
    const int64_t icType = slopes ? DF_IC_FIRST_DER : seconds ? DF_IC_SECOND_DER : DF_IC_NONE;
    const std::vector<T> ic(icType == DF_IC_NONE ? 0 : std::max<int64_t>(nx - 2, 1), (T)0.25);
    EXPECT_EQ(s->set(k.order, k.type, k.bcType, {(T)0.5, (T)-0.5}, icType, ic, order * pieces), 0);
    if (k.type == DF_TYPE_QUADRATIC_MID_KNOTS && k.order == DF_ORDER_QUADRATIC) {  // the midpoints
      EXPECT_EQ(cvn_df_kernel_iEditVal(s->task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS), 0);
    }
    using A = SplineApi<T>;
    const auto build = k.build == Build::Linear         ? A::Linear
                       : k.build == Build::DefaultCubic ? A::DefaultCubic
                       : k.build == Build::Natural      ? A::Natural
                       : k.build == Build::Hermite      ? A::Hermite
                       : k.build == Build::Bessel       ? A::Bessel
                       : k.build == Build::Akima        ? A::Akima
                       : k.build == Build::Hyman        ? A::Hyman
                                                        : A::Quadratic;
    status = build(s->task, 0, 0, host_threads());
  }
  bool finite(int64_t piece) const {
    const T *c = s->coeffs.data() + order * piece;
    return std::all_of(c, c + order, [](T v) { return std::isfinite(v); });
  }
  std::vector<T> values(const std::vector<T> &sites) const {
    std::vector<T> r(sites.size());
    EXPECT_EQ(SplineApi<T>::Interpolate(s->task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(),
                                        DF_SITE_HINT_NONE, 1, kValueOrder, nullptr, r.data(), DF_STORAGE_ROWS, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        host_threads()),
              0);
    return r;
  }
  static constexpr int32_t kValueOrder[1] = {1};
};

// 12 points 0 ... 11 and values that are not collinear anywhere.
template <typename T>
void points_and_values(std::vector<T> &x, std::vector<T> &y, int64_t nx = 12) {
  x.resize(nx), y.resize(nx);
  for (int64_t i = 0; i < nx; ++i) x[i] = (T)i, y[i] = (T)(std::sin(0.7 * (double)i) + 0.1 * (double)i);
}

enum class Fault { RepeatedPoint, NaNValue, InfiniteValue };

// Status 0; the cells first ... last, and only they, hold a coefficient that
// is not finite.  The fault is at point k: x[k + 1] = x[k] (cell k has no
// width) or y[k].  An interior point; near the ends the ranges stop at the
// partition and DF_BC_THIRD_DER_CONT, whose end slope comes from the three
// end points, can take the end cell too.
TYPED_TEST(UncheckedData, CellsThatAreNotFinite) {
  using T = TypeParam;
  constexpr int64_t kAll = -1, kToTheEnd = -2;
  struct Case {
    KindRow kind;
    Fault fault;
    int64_t k, first, last;
  } cases[] = {
      {kLinear, Fault::RepeatedPoint, 5, 5, 5},          {kLinear, Fault::NaNValue, 5, 4, 5},
      {kLinear, Fault::InfiniteValue, 5, 4, 5},          {kDefault, Fault::RepeatedPoint, 5, 5, 5},
      {kDefault, Fault::NaNValue, 5, 4, 5},              {kDefault, Fault::InfiniteValue, 5, 4, 5},
      {kHermite, Fault::RepeatedPoint, 5, 5, 5},         {kHermite, Fault::NaNValue, 5, 4, 5},
      {kHermite, Fault::InfiniteValue, 5, 4, 5},         {kHermiteThird, Fault::NaNValue, 2, 0, 2},
      {kBessel, Fault::RepeatedPoint, 5, 4, 6},          {kBessel, Fault::NaNValue, 5, 3, 6},
      {kBessel, Fault::InfiniteValue, 5, 3, 6},          {kAkima, Fault::RepeatedPoint, 5, 3, 7},
      {kAkima, Fault::NaNValue, 5, 2, 7},                {kAkimaFirst, Fault::InfiniteValue, 5, 2, 7},
      {kHyman, Fault::RepeatedPoint, 5, 5, 5},           {kHyman, Fault::NaNValue, 5, 3, 6},
      {kHymanZero, Fault::InfiniteValue, 5, 4, 5},       {kQuadPoints, Fault::RepeatedPoint, 5, 5, kToTheEnd},
      {kQuadPoints, Fault::NaNValue, 5, 4, kToTheEnd},   {kQuadPoints, Fault::InfiniteValue, 6, 5, kToTheEnd},
      {kQuadMid, Fault::RepeatedPoint, 5, kAll, kAll},   {kQuadMid, Fault::NaNValue, 3, kAll, kAll},
      {kQuadMid, Fault::InfiniteValue, 8, kAll, kAll},   {kNaturalNotAKnot, Fault::RepeatedPoint, 5, kAll, kAll},
      {kNaturalFirst, Fault::NaNValue, 5, kAll, kAll},   {kNaturalSecond, Fault::InfiniteValue, 2, kAll, kAll},
      {kNaturalSecond, Fault::RepeatedPoint, 9, kAll, kAll},
  };
  for (const Case &c : cases) {
    std::vector<T> x, y;
    points_and_values(x, y);
    if (c.fault == Fault::RepeatedPoint) x[c.k + 1] = x[c.k];
    if (c.fault == Fault::NaNValue) y[c.k] = std::numeric_limits<T>::quiet_NaN();
    if (c.fault == Fault::InfiniteValue) y[c.k] = std::numeric_limits<T>::infinity();
    const Built<T> b(c.kind, x, y);
    SCOPED_TRACE(::testing::Message() << c.kind.name << ", fault " << (int)c.fault << " at " << c.k);
    ASSERT_EQ(b.status, 0);
    const int64_t first = c.first == kAll ? 0 : c.first;
    const int64_t last = c.last < 0 ? b.pieces - 1 : c.last;
    std::vector<int64_t> bad, want;
    for (int64_t p = 0; p < b.pieces; ++p) {
      if (!b.finite(p)) bad.push_back(p);
      if (p >= first && p <= last) want.push_back(p);
    }
    EXPECT_EQ(bad, want);
    // Sites between the points: a value that is not finite exactly where
    // the cell is not (every cell on the knots between the points).
    std::vector<T> sites;
    std::vector<int64_t> cells;
    for (int64_t p = 0; p + 1 < (int64_t)x.size(); ++p)
      if (x[p] < x[p + 1]) sites.push_back((x[p] + x[p + 1]) / 2), cells.push_back(p);
    const auto v = b.values(sites);
    for (size_t i = 0; i < sites.size(); ++i) {
      const bool spoilt = c.kind.type == DF_TYPE_QUADRATIC_MID_KNOTS ? true : !b.finite(cells[i]);
      EXPECT_EQ(!std::isfinite(v[i]), spoilt) << "cell " << cells[i];
    }
  }
  // A repeated second or last-but-one pair of points makes the not-a-knot
  // system singular.
  for (int64_t k : {1, 9}) {
    std::vector<T> x, y;
    points_and_values(x, y);
    x[k + 1] = x[k];
    EXPECT_EQ(Built<T>(kNaturalNotAKnot, x, y).status, DF_ERR_TRIDIAG_SOLVE) << k;
  }
}

// Two points: refused by the kinds that need a third (DF_ERR_PARTITION_SIZE,
// nothing written), one cell through both points from the others.
TYPED_TEST(UncheckedData, TwoPoints) {
  using T = TypeParam;
  struct Case {
    KindRow kind;
    DFStatus status;
  } cases[] = {
      {kLinear, 0},          {kNaturalFirst, 0},   {kNaturalSecond, 0},
      {kNaturalZero, 0},     {kQuadPoints, 0},     {kDefault, DF_ERR_PARTITION_SIZE},
      {kNaturalNotAKnot, DF_ERR_PARTITION_SIZE},   {kHermite, DF_ERR_PARTITION_SIZE},
      {kBessel, DF_ERR_PARTITION_SIZE},            {kAkima, DF_ERR_PARTITION_SIZE},
      {kHyman, DF_ERR_PARTITION_SIZE},             {kQuadMid, DF_ERR_PARTITION_SIZE},
  };
  for (const Case &c : cases) {
    std::vector<T> x, y;
    points_and_values(x, y, 2);
    const Built<T> b(c.kind, x, y);
    EXPECT_EQ(b.status, c.status) << c.kind.name;
    if (c.status != 0) {
      EXPECT_TRUE(std::all_of(b.s->coeffs.begin(), b.s->coeffs.end(), [](T v) { return v == (T)-777; }))
          << c.kind.name;
      continue;
    }
    const auto v = b.values(x);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(v[i], y[i], 4 * kEps<T>) << c.kind.name << " point " << i;
  }
}

// Descending points: status 0 and finite coefficients, but the search
// counts the points not greater than a site, so the values at the points
// are not their y.  The look-up refuses the sites (DF_ERR_LOOKUP_SITE).
TYPED_TEST(UncheckedData, DescendingPoints) {
  using T = TypeParam;
  std::vector<T> x, y;
  points_and_values(x, y);
  std::reverse(x.begin(), x.end());
  for (const KindRow &k : kPolynomialKinds) {
    const Built<T> b(k, x, y);
    ASSERT_EQ(b.status, 0) << k.name;
    for (int64_t p = 0; p < b.pieces; ++p) EXPECT_TRUE(b.finite(p)) << k.name << " cell " << p;
    const auto v = b.values(x);
    int64_t off = 0;
    for (size_t i = 0; i < x.size(); ++i) off += std::fabs(v[i] - y[i]) > (T)0.01;
    EXPECT_GT(off, 0) << k.name;
  }
  Spline<T> lookup(x, 12, y, 1);
  ASSERT_EQ(lookup.set(DF_ORDER_NO_POLYNOMIAL, DF_TYPE_LOOKUP, 0, {}, 0, {}, 0), 0);
  std::vector<T> r(x.size());
  EXPECT_EQ(SplineApi<T>::Interpolate(lookup.task, DF_CALC_VALUES, 0, 12, x.data(), DF_SITE_HINT_NONE, 1,
                                      Built<T>::kValueOrder, nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, host_threads()),
            DF_ERR_LOOKUP_SITE);
}

// The step and look-up kinds read the values as they are: a NaN at point k
// shows only where y[k] is the answer, and at a repeated point the later
// value is the answer.
TYPED_TEST(UncheckedData, StepsAndLookUp) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  for (int64_t type : {DF_TYPE_STEP_LEFT, DF_TYPE_STEP_RIGHT, DF_TYPE_LOOKUP})
    for (bool repeated : {false, true}) {
      std::vector<T> x, y;
      points_and_values(x, y);
      if (repeated)
        x[6] = x[5];
      else
        y[5] = nan;
      Spline<T> s(x, 12, y, 1);
      ASSERT_EQ(s.set(DF_ORDER_NO_POLYNOMIAL, type, 0, {}, 0, {}, 0), 0);
      std::vector<T> sites;  // the points, and (but for the look-up) the midpoints
      for (int64_t i = 0; i < 12; ++i) {
        sites.push_back(x[i]);
        if (type != DF_TYPE_LOOKUP && i < 11) sites.push_back((T)i + (T)0.5);
      }
      std::vector<T> r(sites.size());
      ASSERT_EQ(SplineApi<T>::Interpolate(s.task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(),
                                          DF_SITE_HINT_NONE, 1, Built<T>::kValueOrder, nullptr, r.data(),
                                          DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, host_threads()),
                0);
      for (size_t i = 0; i < sites.size(); ++i) {
        const T site = sites[i];
        SCOPED_TRACE(::testing::Message() << "type " << type << (repeated ? ", repeated" : ", NaN") << ", site "
                                          << site);
        if (repeated) {
          if (site == x[5]) {
            EXPECT_EQ(r[i], y[6]);
          }
          continue;
        }
        const bool want_nan = site == (T)5 || (type == DF_TYPE_STEP_LEFT && site == (T)5.5) ||
                              (type == DF_TYPE_STEP_RIGHT && site == (T)4.5);
        EXPECT_EQ(std::isnan(r[i]), want_nan);
      }
    }
}

}  // namespace
}  // namespace cvn::test::df
