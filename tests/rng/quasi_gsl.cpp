// Sobol and Niederreiter against GSL (gsl_qrng_sobol, gsl_qrng_niederreiter_2)
// over the dimensions GSL has.  GSL's Sobol keeps 30 bits of each coordinate
// and starts at point 1; its Niederreiter keeps 31 bits and starts at point
// 0.  So a GSL value times 2^30 (2^31) is our word shifted right by 2 (1),
// and our doubles on [0, 1) equal GSL's wherever the dropped bits are zero:
// always for Sobol below index 2^30, for even words of Niederreiter (every
// word in the AVX2 build, which drops the lowest bit).  The whole range below
// 2^30 is checked by tools/quasi_gsl_check.
#include <gsl/gsl_qrng.h>

#include <memory>

#include "quasi_support.h"

namespace cvn::test::quasi {
namespace {

struct GslDeleter {
  void operator()(gsl_qrng *q) const { gsl_qrng_free(q); }
};

struct Oracle {
  Family family;
  const gsl_qrng_type *type;
  int max_dims;
  int bits;  // bits GSL keeps
};

const Oracle kOracles[] = {{Family::kSobol, gsl_qrng_sobol, 40, 30},
                           {Family::kNiederr, gsl_qrng_niederreiter_2, 12, 31}};

// points whole points of a dims-dimensional stream against GSL's, in words
// and in doubles on [0, 1).
void compare(const Oracle &o, int dims, int points) {
  SCOPED_TRACE(std::string(name_of(o.family)) + ", " + std::to_string(dims) + " dimensions");
  std::unique_ptr<gsl_qrng, GslDeleter> q(gsl_qrng_alloc(o.type, unsigned(dims)));
  std::vector<double> x(static_cast<size_t>(dims));
  if (o.family == Family::kNiederr) {
    gsl_qrng_get(q.get(), x.data());  // point 0
    for (double v : x) ASSERT_EQ(v, 0.0);
  }
  StreamPtr ws = quasi_stream(o.family, {dims}), ds = quasi_stream(o.family, {dims});
  const int block = 4096;
  std::vector<unsigned> w(size_t(block) * size_t(dims));
  std::vector<double> d(w.size());
  const int shift = 32 - o.bits;
  const double scale = std::ldexp(1.0, o.bits);
  for (int done = 0; done < points; done += block) {
    const int m = std::min(block, points - done);
    ASSERT_EQ(linked(o.family).words(ws.get(), m * dims, w.data()), 0);
    ASSERT_EQ(linked(o.family).doubles(ds.get(), m * dims, d.data(), 0.0, 1.0), 0);
    for (int i = 0; i < m; ++i) {
      gsl_qrng_get(q.get(), x.data());
      for (int k = 0; k < dims; ++k) {
        const size_t at = size_t(i) * size_t(dims) + size_t(k);
        const uint32_t word = w[at];
        ASSERT_EQ(x[size_t(k)] * scale, double(word >> shift)) << "point " << done + i + 1 << ", coordinate " << k;
        if (o.family == Family::kSobol) {
          ASSERT_EQ(word & 3, 0u);
        }
        const bool dropped_bit_zero = o.family == Family::kSobol || CVN_XEL_AVX2 || (word & 1) == 0;
        ASSERT_EQ(d[at], dropped_bit_zero ? x[size_t(k)] : x[size_t(k)] + 0x1p-32)
            << "point " << done + i + 1 << ", coordinate " << k;
      }
    }
  }
}

TEST(QuasiGsl, EveryDimensionCountGslHas) {
  for (const Oracle &o : kOracles)
    for (int dims = 1; dims <= o.max_dims; ++dims) compare(o, dims, 3000);
}

// The largest dimension counts further along: the first coordinates of a
// stream do not depend on how many follow.
TEST(QuasiGsl, LongRuns) {
  for (const Oracle &o : kOracles) compare(o, o.max_dims, 1 << 18);
}

}  // namespace
}  // namespace cvn::test::quasi
