#include "complex_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

template <typename T>
std::vector<Cx> call(const std::string &name, int slot, bool strided, const std::vector<Cx> &a,
                     const std::vector<Cx> &b) {
  const int n = (int)a.size();
  const int inc[3] = {strided ? 3 : 1, strided ? 2 : 1, strided ? 5 : 1};
  std::vector<T> v[3];
  for (int j = 0; j < 3; ++j) v[j].assign((size_t)2 * n * inc[j], T(0));
  for (int i = 0; i < n; ++i) {
    v[0][(size_t)2 * i * inc[0]] = (T)a[i].re, v[0][(size_t)2 * i * inc[0] + 1] = (T)a[i].im;
    v[1][(size_t)2 * i * inc[1]] = (T)b[i].re, v[1][(size_t)2 * i * inc[1] + 1] = (T)b[i].im;
  }
  if (strided)
    kernel_of<TwoArgumentStridedKernel<T>>(name, true, slot)(n, v[0].data(), inc[0], v[1].data(),
                                                             inc[1], v[2].data(), inc[2]);
  else
    kernel_of<TwoArgumentUnitKernel<T>>(name, false, slot)(n, v[0].data(), v[1].data(),
                                                           v[2].data());
  std::vector<Cx> r(n);
  for (int i = 0; i < n; ++i)
    r[i] = {(double)v[2][(size_t)2 * i * inc[2]], (double)v[2][(size_t)2 * i * inc[2] + 1]};
  return r;
}

}  // namespace

std::vector<Cx> call_complex(const std::string &name, int slot, bool strided,
                             const std::vector<Cx> &a, const std::vector<Cx> &b) {
  return name[0] == 'c' ? call<float>(name, slot, strided, a, b)
                        : call<double>(name, slot, strided, a, b);
}

namespace {

bool same(double got, double want, bool single) {
  if (std::isnan(want)) return std::isnan(got);
  return single ? bits((float)got) == bits((float)want) : bits(got) == bits(want);
}

void run_case(const CxCase &c, int slot, bool strided, int n, int at) {
  std::vector<Cx> a(n, Cx{1.5, -0.5}), b(n, Cx{0.75, 2.0});
  a[at] = c.a, b[at] = c.b;
  Reports reports;
  ModeScope mode(c.mode ? c.mode : XEL_DENORMAL_KEEP);
  const std::vector<Cx> r = call_complex(c.function, slot, strided, a, b);
  char what[240];
  std::snprintf(what, sizeof what, "%s %s %s (%a, %a) by (%a, %a), n %d at %d", c.function,
                kSlotNames[slot], strided ? "strided" : "unit", c.a.re, c.a.im, c.b.re, c.b.im, n,
                at);
  const bool single = c.function[0] == 'c';
  EXPECT_TRUE(same(r[at].re, c.r.re, single)) << what << std::hexfloat << ": real part " << r[at].re
                                              << ", want " << c.r.re;
  EXPECT_TRUE(same(r[at].im, c.r.im, single)) << what << std::hexfloat << ": imaginary part "
                                              << r[at].im << ", want " << c.r.im;
  if (c.status == 0) {
    EXPECT_TRUE(reports.list().empty()) << what;
    return;
  }
  ASSERT_EQ(reports.list().size(), 1u) << what;
  const Reports::Report &rep = reports.list()[0];
  EXPECT_EQ(rep.status, c.status) << what;
  EXPECT_EQ(rep.index, at) << what;
  EXPECT_EQ(rep.name, report_name(c.function, strided)) << what;
  EXPECT_EQ(_xelGetErrStatus(), c.status) << what;
  // The context holds both parts of the arguments and of the result.
  EXPECT_TRUE(same(rep.arg, c.a.re, single) && same(rep.arg_im, c.a.im, single)) << what;
  EXPECT_TRUE(same(rep.second_arg, c.b.re, single) && same(rep.second_arg_im, c.b.im, single))
      << what;
  EXPECT_TRUE(same(rep.res, c.r.re, single) && same(rep.res_im, c.r.im, single)) << what;
}

}  // namespace

void run_complex_cases(const CxCase *begin, const CxCase *end) {
  const unsigned build = CVN_XEL_AVX2 ? AVX2 : CMPT;
  for (const CxCase *c = begin; c != end; ++c) {
    if (!(c->builds & build)) continue;
    const auto &k = record(c->function, false)->ttab;
    const bool one_kernel = k[0] == k[1] && k[1] == k[2];
    for (int slot = 0; slot < 3; ++slot) {
      if (one_kernel ? !(c->slots & HA) : !(c->slots & (1u << slot))) continue;
      for (bool strided : {false, true}) {
        if (!(c->forms & (strided ? STRIDED : UNIT))) continue;
        for (auto [n, at] : {std::pair{1, 0}, std::pair{19, 5}, std::pair{19, 18}})
          run_case(*c, slot, strided, n, at);
      }
    }
  }
}

}  // namespace cvn::test
