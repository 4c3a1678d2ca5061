// The zeros of ln|Gamma| on the negative axis and the largest errors of
// sLGamma and dLGamma around them, written as the accuracy data's list of
// hard arguments there.
//
//   lgamma_zeros_<build> [--threads=N] [--out=FILE]
//
// Between -n - 1 and -n (n >= 2) ln|Gamma| falls from +inf to its least
// value, where the digamma function vanishes, and rises to +inf again; the
// least value is negative, so there are two zeros, one on either side, about
// 1/(n + 1)! after -n - 1 and 1/n! before -n.  Each is found by bisection in
// MPFR and rounded to the element type (a zero that rounds to an end of its
// interval is taken at the value next to that end, inside); the scan ends
// with the first interval both of whose zeros round to its ends, past which
// the function comes near zero at no value of the type.  Around each zero
// every slot and stride form is measured against MPFR (support/ulp.h) at
// the 1000 values nearest it and, for each k from 10 to 40, at the values
// 2^k away on either side and 2000 values spread within 2^k of it, then as
// densely around the worst of those for k from 0 to 30, all inside the
// zero's interval.  The worst argument of each zero goes to FILE
// (default tests/accuracy_data/lgamma_zeros.h), with its error on this
// build; the figures go to the standard output.
#include <mpfr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ulp.h"

namespace {

using namespace cvn::test;

constexpr mpfr_prec_t kPrecision = 256;

// The point of (lo, hi) where `rises` changes from false to true, by
// bisection to the working precision.
template <typename Rises>
void bisect(mpfr_t lo, mpfr_t hi, mpfr_t out, Rises rises) {
  mpfr_t mid;
  mpfr_init2(mid, kPrecision);
  for (int i = 0; i < kPrecision; ++i) {
    mpfr_add(mid, lo, hi, MPFR_RNDN);
    mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
    if (rises(mid))
      mpfr_set(hi, mid, MPFR_RNDN);
    else
      mpfr_set(lo, mid, MPFR_RNDN);
  }
  mpfr_set(out, lo, MPFR_RNDN);
  mpfr_clear(mid);
}

// The two zeros of ln|Gamma| in (-n - 1, -n), exact to kPrecision bits.
void zeros(long n, mpfr_t left, mpfr_t right) {
  mpfr_t lo, hi, least, v;
  mpfr_inits2(kPrecision, lo, hi, least, v, (mpfr_ptr)nullptr);
  int sign;
  auto below_zero = [&](mpfr_srcptr x) {
    mpfr_lgamma(v, &sign, x, MPFR_RNDN);
    return mpfr_sgn(v) < 0;
  };
  // The least value: the digamma function rises from -inf to +inf.
  mpfr_set_si(lo, -n - 1, MPFR_RNDN);
  mpfr_set_si(hi, -n, MPFR_RNDN);
  bisect(lo, hi, least, [&](mpfr_srcptr x) {
    mpfr_digamma(v, x, MPFR_RNDN);
    return mpfr_sgn(v) > 0;
  });
  mpfr_set_si(lo, -n - 1, MPFR_RNDN);
  mpfr_set(hi, least, MPFR_RNDN);
  bisect(lo, hi, left, below_zero);
  mpfr_set(lo, least, MPFR_RNDN);
  mpfr_set_si(hi, -n, MPFR_RNDN);
  bisect(lo, hi, right, [&](mpfr_srcptr x) { return !below_zero(x); });
  mpfr_clears(lo, hi, least, v, (mpfr_ptr)nullptr);
}

// The arguments around `centre` inside (lo, hi) (ordered values): the 1000
// nearest, and for each k from `widest` - 30 to `widest` the two 2^k away and
// 2000 spread within 2^k.
std::vector<double> around(double centre, int64_t lo, int64_t hi, Elem e, int widest, uint64_t seed) {
  const int64_t c = ordered(centre, e);
  std::mt19937_64 random(seed);
  std::vector<double> out;
  auto take = [&](int64_t offset) {
    if (c + offset > lo && c + offset < hi) out.push_back(from_ordered(c + offset, e));
  };
  for (int64_t k = -500; k < 500; ++k) take(k);
  for (int k = widest - 30; k <= widest; ++k) {
    const int64_t w = int64_t(1) << k;
    take(-w);
    take(w);
    for (int i = 0; i < 2000; ++i) take((int64_t)(random() % (uint64_t)(2 * w + 1)) - w);
  }
  return out;
}

struct Found {
  long n;            // the zero lies in (-n - 1, -n)
  double zero;       // rounded to the element type, inside the interval
  SweepStats worst;  // over every slot and form
};

// Every slot and form of f over `args`, in `threads` parts.
SweepStats measure_all(const UnaryFunction &f, const std::vector<double> &args, unsigned threads) {
  std::vector<SweepStats> part(threads);
  std::vector<std::thread> pool;
  const size_t step = (args.size() + threads - 1) / threads;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      const size_t from = std::min(args.size(), t * step), to = std::min(args.size(), from + step);
      if (from == to) return;
      const std::vector<double> mine(args.begin() + (long)from, args.begin() + (long)to);
      const SlotStats s = measure_unary(f, mine, References(f, mine));
      for (const auto &slot : s)
        for (const SweepStats &form : slot) part[t].merge(form);
    });
  for (std::thread &th : pool) th.join();
  SweepStats all;
  for (const SweepStats &s : part) all.merge(s);
  return all;
}

std::vector<Found> scan(const UnaryFunction &f, unsigned threads) {
  std::vector<Found> out;
  mpfr_t z[2];
  mpfr_inits2(kPrecision, z[0], z[1], (mpfr_ptr)nullptr);
  bool inside = true;
  for (long n = 2; inside; ++n) {
    zeros(n, z[0], z[1]);
    const double lo = (double)(-n - 1), hi = (double)-n;
    const int64_t olo = ordered(lo, f.elem), ohi = ordered(hi, f.elem);
    inside = false;
    for (int side = 0; side < 2; ++side) {
      const double r = f.elem == Elem::f32 ? (double)mpfr_get_flt(z[side], MPFR_RNDN) : mpfr_get_d(z[side], MPFR_RNDN);
      inside |= r > lo && r < hi;
      const double centre = from_ordered(std::clamp(ordered(r, f.elem), olo + 1, ohi - 1), f.elem);
      const uint64_t seed = (uint64_t)(2 * n + side);
      std::vector<double> args = around(centre, olo, ohi, f.elem, 40, seed);
      SweepStats worst = measure_all(f, args, threads);
      const std::vector<double> second = around(worst.worst_arg, olo, ohi, f.elem, 30, seed + 1000);
      worst.merge(measure_all(f, second, threads));
      args.insert(args.end(), second.begin(), second.end());
      out.push_back({n, centre, worst});
      const Found &last = out.back();
      std::printf("%s  (%ld, %ld) %-5s zero %-24a worst %.4f ulp at %a (%zu arguments)\n", f.name.c_str(), -n - 1,
                  -n, side ? "right" : "left", last.zero, last.worst.max_ulp, last.worst.worst_arg, args.size());
      std::fflush(stdout);
    }
  }
  mpfr_clears(z[0], z[1], (mpfr_ptr)nullptr);
  return out;
}

const UnaryFunction &function(const char *name) {
  for (const UnaryFunction &f : registered_unary())
    if (f.name == name) return f;
  std::fprintf(stderr, "%s is not declared\n", name);
  std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
  unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  std::string out_path = "tests/accuracy_data/lgamma_zeros.h";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--threads=", 10) == 0) {
      threads = (unsigned)std::max(1, std::atoi(argv[i] + 10));
    } else if (std::strncmp(argv[i], "--out=", 6) == 0) {
      out_path = argv[i] + 6;
    } else {
      std::fprintf(stderr, "usage: %s [--threads=N] [--out=FILE]\n", argv[0]);
      return 2;
    }
  }
  std::string text =
      "// The worst arguments of sLGamma and dLGamma around the zeros of ln|Gamma|\n"
      "// on the negative axis, one a zero, with the largest error there (ulp), its\n"
      "// interval and the zero rounded to the element type (or the value next to\n"
      "// the end it rounds to).  Generated by tools/lgamma_zeros\n"
      "// (lgamma_zeros_" CVN_TOOL_BUILD "); do not edit.\n"
      "#pragma once\n\n#include <vector>\n\nnamespace cvn::test {\n";
  for (const char *name : {"sLGamma", "dLGamma"}) {
    const UnaryFunction &f = function(name);
    text += std::string("\ninline const std::vector<double> k") + name + "ZeroWorst = {\n";
    for (const Found &z : scan(f, threads)) {
      char line[160];
      char arg[40];
      std::snprintf(arg, sizeof arg, "%a,", z.worst.worst_arg);
      std::snprintf(line, sizeof line, "    %-26s // %.3f, (%ld, %ld), zero %a\n", arg, z.worst.max_ulp, -z.n - 1, -z.n, z.zero);
      text += line;
    }
    text += "};\n";
  }
  text += "\n}  // namespace cvn::test\n";
  std::FILE *out = std::fopen(out_path.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", out_path.c_str());
    return 2;
  }
  std::fputs(text.c_str(), out);
  std::fclose(out);
  return 0;
}
