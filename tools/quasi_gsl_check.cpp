// Sobol (40 dimensions) and Niederreiter (12 dimensions) against GSL over a
// long run: every coordinate of points 1 to N, as words and as doubles on
// [0, 1) (see tests/rng/quasi_gsl.cpp for the relation between the two).
//
//   quasi_gsl_check_<build> [N [sobol|niederr]]
//
// N defaults to 2^30 - 1, the last point whose Sobol words GSL's 30 bits
// hold whole; both generators run, one after the other, unless one is named.
// Prints the first disagreement, or one line per generator when all agree.
#include <gsl/gsl_qrng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cvn_rng.h"

namespace {

struct Generator {
  const char *name;
  int id;
  const gsl_qrng_type *type;
  int dims;
  int bits;  // bits GSL keeps of each coordinate
  QstiBRngFunction words;
  QstdBRngFunction doubles;
};

bool run(const Generator &g, int64_t points) {
  gsl_qrng *q = gsl_qrng_alloc(g.type, unsigned(g.dims));
  std::vector<double> x(size_t(g.dims));
  if (g.bits == 31) gsl_qrng_get(q, x.data());  // Niederreiter's point 0
  QstStreamState *ws = nullptr, *ds = nullptr;
  const unsigned seed[1] = {unsigned(g.dims)};
  __qstNewStreamEx(&ws, g.id, 1, seed);
  __qstNewStreamEx(&ds, g.id, 1, seed);
  const int64_t block = 1 << 16;
  std::vector<unsigned> w(size_t(block * g.dims));
  std::vector<double> d(w.size());
  const int shift = 32 - g.bits;
  const double scale = std::ldexp(1.0, g.bits);
  bool ok = true;
  for (int64_t done = 0; done < points && ok; done += block) {
    const int64_t m = std::min(block, points - done);
    g.words(ws, int(m * g.dims), w.data());
    g.doubles(ds, int(m * g.dims), d.data(), 0.0, 1.0);
    for (int64_t i = 0; i < m && ok; ++i) {
      gsl_qrng_get(q, x.data());
      for (int k = 0; k < g.dims; ++k) {
        const size_t at = size_t(i * g.dims + k);
        const bool dropped_bit_zero = g.bits == 30 || CVN_XEL_AVX2 || (w[at] & 1) == 0;
        const double want = dropped_bit_zero ? x[size_t(k)] : x[size_t(k)] + 0x1p-32;
        if (x[size_t(k)] * scale != double(w[at] >> shift) || (g.bits == 30 && (w[at] & 3)) || d[at] != want) {
          std::printf("%s: point %lld, coordinate %d: word %08x, double %.17g; GSL %.17g\n", g.name,
                      (long long)(done + i + 1), k, w[at], d[at], x[size_t(k)]);
          ok = false;
          break;
        }
      }
    }
    if ((done / block) % 1024 == 1023) std::fprintf(stderr, "%s: %lld points\n", g.name, (long long)(done + m));
  }
  if (ok) std::printf("%s, %d dimensions: points 1 to %lld agree with GSL\n", g.name, g.dims, (long long)points);
  __qstDeleteStream(&ws);
  __qstDeleteStream(&ds);
  gsl_qrng_free(q);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  const int64_t points = argc > 1 ? std::atoll(argv[1]) : (int64_t(1) << 30) - 1;
  const std::string only = argc > 2 ? argv[2] : "";
  const Generator generators[] = {
      {"sobol", QST_BRNG_SOBOL, gsl_qrng_sobol, 40, 30, __qstiBRngSobol, __qstdBRngSobol},
      {"niederr", QST_BRNG_NIEDERR, gsl_qrng_niederreiter_2, 12, 31, __qstiBRngNiederr, __qstdBRngNiederr},
  };
  bool ok = true;
  for (const Generator &g : generators)
    if (only.empty() || only == g.name) ok = run(g, points) && ok;
  return ok ? 0 : 1;
}
